#pragma once

#include "formats/deadline.hpp"
#include "formats/error.hpp"
#include "formats/json_read.hpp"
#include "formats/json_write.hpp"
#include "service/http_transport.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lumivane {

inline constexpr std::size_t MaxResponseBytes = 1 << 20;
inline constexpr std::chrono::seconds kRequestTimeout{60};
inline constexpr std::string_view kPowHeader = "X-LumiVane-PoW";

struct Link;
struct SendOptions;
struct SendResult;
struct GetResult;

// Reads a 2xx reply body into a caller's record.
using ReplyReader = std::function<Status(std::string_view body)>;

// The outcome of one exchange: the HTTP status of the last reply (0 when there was none) and
// whether it succeeded (`if (!posted.outcome)`: it failed, with outcome.error()). The status
// is kept beside an error so that callers can tell 404 and 409.
struct PostResult {
  long status = 0;
  Status outcome;
};

// A service origin and the HTTP client that talks to it.
class Client {
public:
  // The origin with every trailing "/" removed. Fails only when the HTTP client cannot be set up.
  [[nodiscard]] static Result<Client> New(std::string_view base,
                                          const TransportOptions& options = {});

  const std::string& BaseURL() const { return baseURL_; }

  // POSTs `body` as compact JSON to BaseURL + path, answering at most one proof-of-work demand
  // (428) with the same body bytes. A 2xx body is read with `out` when given ("server: bad
  // response: ..."); a status of 300 or more gives "server: TEXT (HTTP N)". A challenge holding
  // a control character other than a tab is not answered: status 0, "post \"URL\": invalid
  // header field value for \"X-Lumivane-Pow\"". `onSuccess` as for HttpTransport::Post.
  [[nodiscard]] PostResult post(const Deadline& deadline, std::string_view path,
                                const JsonRequest& body, const ReplyReader& out,
                                const ReplyArriving& onSuccess = {});

  // The service operations (operations.hpp). Get reads the secret named by the link (one
  // view used) and opens it; a reply without salt is ErrDecrypt for a ".p" link. Get calls
  // `viewSpent`, when given, as soon as a successful reply begins to arrive.
  [[nodiscard]] Result<SendResult> Send(const Deadline& deadline, BytesView content,
                                        const SendOptions& options);
  [[nodiscard]] GetResult Get(const Deadline& deadline, BytesView passphrase, const Link& link,
                              const ReplyArriving& viewSpent = {});
  [[nodiscard]] Result<JsonMap> Status(const Deadline& deadline, std::string_view statusLink,
                                       bool burn);

private:
  Client(std::string baseURL, HttpTransport http)
      : baseURL_(std::move(baseURL)), http_(std::move(http)) {}

  std::string baseURL_;
  HttpTransport http_;
};

} // namespace lumivane
