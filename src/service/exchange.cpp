#include "service/exchange.hpp"

#include "formats/quote.hpp"
#include "service/reason_phrase.hpp"
#include "service/replies.hpp"
#include "service/solve.hpp"

#include <algorithm>
#include <optional>

namespace lumivane {
namespace {

constexpr long kPowRequired = 428;
constexpr long kFirstErrorStatus = 300;
// The proof-of-work header's name as it goes on the wire over HTTP/1.1.
constexpr std::string_view kPowHeaderOnWire = "X-Lumivane-Pow";

// A header value may hold a tab but no other control character (RFC 9110 section 5.5): a CR
// or LF would end the line, so that a hostile challenge could add headers to the repeat or
// smuggle a second request behind it.
bool validHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

std::vector<std::string> headersFor(const std::optional<std::string>& answer) {
  std::vector<std::string> headers = {"Content-Type: application/json", "User-Agent: lumivane-cli"};
  if (answer) {
    headers.push_back(std::string(kPowHeader) + ": " + *answer);
  }
  return headers;
}

// The challenge of a 428 reply, when it can be answered: the body reads as the record without
// any error and names a challenge.
std::optional<PowChallenge> challengeOf(std::string_view body) {
  PowChallenge challenge;
  if (!ReadPowChallenge(body, challenge) || challenge.Challenge.empty()) {
    return std::nullopt;
  }
  return challenge;
}

Error errorReply(long status, std::string_view body) {
  // The service's own words end up on a terminal: no line breaks or escape sequences.
  std::string message = EscapeControls(ReadErrorText(body));
  if (message.empty()) {
    message = ReasonPhrase(status);
  }
  return Error("server: " + message + " (HTTP " + std::to_string(status) + ")");
}

} // namespace

Result<Client> Client::New(std::string_view base, const TransportOptions& options) {
  while (base.ends_with('/')) {
    base.remove_suffix(1);
  }
  auto http = HttpTransport::Create(options);
  if (!http) {
    return std::unexpected(http.error());
  }
  return Client(std::string(base), std::move(*http));
}

PostResult Client::post(const Deadline& deadline, std::string_view path, const JsonRequest& body,
                        const ReplyReader& out, const ReplyArriving& onSuccess) {
  // Encoded once: a repeat after a proof of work carries the same bytes.
  const std::string encoded = WriteJsonRequest(body);
  const std::string url = baseURL_ + std::string(path);
  std::optional<std::string> answer;
  for (;;) {
    const auto timeout = std::min<Deadline::Clock::duration>(kRequestTimeout, deadline.Left());
    auto reply = http_.Post(url, encoded, headersFor(answer),
                            std::chrono::duration_cast<std::chrono::milliseconds>(timeout),
                            MaxResponseBytes, onSuccess);
    if (!reply) {
      return {0, std::unexpected(reply.error())};
    }
    if (reply->status == kPowRequired && !answer) {
      if (auto challenge = challengeOf(reply->body)) {
        // The answer begins with the challenge: refused before any work is spent on it.
        if (!validHeaderValue(challenge->Challenge)) {
          return {0, Fail(PostFailurePrefix(url) + "invalid header field value for \"" +
                          std::string(kPowHeaderOnWire) + "\"")};
        }
        answer = Solve(challenge->Challenge, challenge->Bits, deadline);
        if (!answer) {
          return {0, Fail(PostFailurePrefix(url) +
                          "deadline exceeded while solving the proof of work")};
        }
        continue;
      }
    }
    if (reply->status >= kFirstErrorStatus) {
      return {reply->status, std::unexpected(errorReply(reply->status, reply->body))};
    }
    if (out) {
      if (lumivane::Status read = out(reply->body); !read) {
        return {reply->status,
                std::unexpected(Error::Wrap("server: bad response: ", read.error()))};
      }
    }
    return {reply->status, {}};
  }
}

} // namespace lumivane
