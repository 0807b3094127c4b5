#pragma once

// A client talking to a stand-in service over loopback, and what the tests check of the
// requests that reach it.

#include "service/exchange.hpp"
#include "support/pow_challenges.hpp"
#include "support/stand_in_service.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::test {

inline Client NewClient(std::string_view base, const TransportOptions& options = {}) {
  auto client = Client::New(base, options);
  if (!client) {
    throw std::runtime_error(client.error().message());
  }
  return std::move(*client);
}

struct Loopback {
  explicit Loopback(StandInOptions options = {})
      : service(options), client(NewClient(service.origin())) {}

  StandInService service;
  Client client;
  Deadline deadline = Deadline::After(std::chrono::seconds(30));
};

// The message of a failed result, or "" on success.
template <class R> std::string ErrorText(const R& result) {
  return result ? std::string() : result.error().message();
}

// What the client must send over HTTP/1.1 and nothing else, names spelt the usual way: the
// headers of the exchange, those HTTP itself needs, and the request for compressed replies.
// Neither "Accept" nor "Expect".
inline void ExpectExactHeaders(const RecordedRequest& request, std::string_view origin,
                               const std::string& powAnswer = {}) {
  std::vector<std::string> names;
  for (const auto& header : request.Headers) {
    names.push_back(header.first);
  }
  std::vector<std::string> expected = {"Accept-Encoding", "Content-Length", "Content-Type", "Host",
                                       "User-Agent"};
  if (!powAnswer.empty()) {
    expected.push_back("X-Lumivane-Pow");
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Header("Content-Type"), "application/json");
  EXPECT_EQ(request.Header("User-Agent"), "lumivane-cli");
  EXPECT_EQ(request.Header("Content-Length"), std::to_string(request.Body.size()));
  EXPECT_EQ(request.Header("Host"), origin.substr(origin.find("://") + 3));
  EXPECT_EQ(request.Header("Accept-Encoding"), "gzip");
  if (!powAnswer.empty()) {
    EXPECT_EQ(request.Header(kPowHeader), powAnswer);
  }
}

// The proof-of-work answer worked out without the client's SHA-256 core.
inline std::string FirstAnswer(const std::string& challenge, int bits) {
  for (long counter = 0;; ++counter) {
    std::string answer = challenge + "." + std::to_string(counter);
    if (LeadingZeroBits(answer) >= bits) {
      return answer;
    }
  }
}

// Sets an environment variable for one scope and then puts the old value back.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

} // namespace lumivane::test
