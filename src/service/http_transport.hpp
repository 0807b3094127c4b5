#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <chrono>
#include <cstddef>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

struct CurlDeleter {
  void operator()(CURL* p) const { curl_easy_cleanup(p); }
};
struct CurlListDeleter {
  void operator()(curl_slist* p) const { curl_slist_free_all(p); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Called once the headers of a 2xx reply are in, before its body is read: from then on the
// service has acted on the request.
using ReplyArriving = std::function<void()>;

struct HttpReply {
  long status = 0;
  Bytes body; // at most the limit given to Post; the rest is left unread
};

// Settings that only tests change.
struct TransportOptions {
  // "HOST:PORT:CONNECT-HOST:CONNECT-PORT" entries, as libcurl's CURLOPT_CONNECT_TO: a request
  // to HOST:PORT keeps that name for the proxy rules, the Host header and the certificate check,
  // but its connection (or a proxy's tunnel) goes to CONNECT-HOST:CONNECT-PORT.
  std::vector<std::string> ConnectTo{};
};

// "post "URL": ", the URL quoted (Quote) like any text from outside in a message: how every
// failure of a request to `url` begins.
std::string PostFailurePrefix(std::string_view url);

// One libcurl easy handle, so that connections are reused between requests. Speaks only
// http and https, and TLS 1.2 or later; follows up to nine redirects of status 301, 302, 303,
// 307 and 308 but never from https to http; asks for gzip-compressed replies and decodes them;
// keeps no cookies; takes proxies from the environment (loopback is always reached directly);
// and trusts the system's roots or the file/folder named by SSL_CERT_FILE / SSL_CERT_DIR.
class HttpTransport {
public:
  // Fails only when libcurl cannot be set up.
  [[nodiscard]] static Result<HttpTransport> Create(const TransportOptions& options = {});

  // POSTs `body` to `url` (http or https only; no scheme is guessed) with exactly `headers`
  // ("Name: value", the name written as "X-Lumivane-Pow") besides those HTTP itself needs. A
  // transport failure (no reply from the service: a proxy's refusal of a tunnel included, a
  // refused redirect, the tenth redirect) is an error whose message names the URL; any HTTP
  // status of the service is a reply. Once the final reply's headers are in, a failure only
  // ends its body: the bytes read until then are returned. Each request goes out once: a reused
  // connection that dies before the reply is a transport failure ("connection closed before
  // the reply ..."), never a cue to send it again. `onSuccess`, when given, hears of a 2xx reply.
  [[nodiscard]] Result<HttpReply> Post(const std::string& url, BytesView body,
                                       const std::vector<std::string>& headers,
                                       std::chrono::milliseconds timeout, std::size_t maxBody,
                                       const ReplyArriving& onSuccess = {});

private:
  HttpTransport(CurlHandle handle, CurlList connectTo, std::string noProxy)
      : handle_(std::move(handle)), connectTo_(std::move(connectTo)), noProxy_(std::move(noProxy)) {
  }

  // The no_proxy list for a request to `url`.
  const char* noProxyFor(const std::string& url) const;

  CurlHandle handle_;
  CurlList connectTo_;  // read by the handle at each transfer
  std::string noProxy_; // from the environment
};

} // namespace lumivane
