#pragma once

#include "client/bytes.hpp"
#include "client/error.hpp"

#include <chrono>
#include <cstddef>
#include <curl/curl.h>
#include <memory>
#include <string>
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

struct HttpReply {
  long status = 0;
  Bytes body; // at most the limit given to Post; the rest is left unread
};

// One libcurl easy handle, so that connections are reused between requests. Speaks only
// http and https, follows up to nine redirects, asks for compressed replies and decodes them,
// keeps no cookies, takes proxies from the environment (loopback is always reached directly),
// and trusts the system's roots or the file/folder named by SSL_CERT_FILE / SSL_CERT_DIR.
class HttpTransport {
public:
  // Fails only when libcurl cannot be set up.
  [[nodiscard]] static Result<HttpTransport> Create();

  // POSTs `body` to `url` (http or https only; no scheme is guessed) with exactly `headers`
  // ("Name: value", the name written as "X-Lumivane-Pow") besides those HTTP itself needs. A
  // transport failure (no reply) is an error whose message names the URL; any HTTP status is a
  // reply. Once the final reply's headers are in, a failure only ends its body: the bytes read
  // until then are returned.
  [[nodiscard]] Result<HttpReply> Post(const std::string& url, BytesView body,
                                       const std::vector<std::string>& headers,
                                       std::chrono::milliseconds timeout, std::size_t maxBody);

private:
  explicit HttpTransport(CurlHandle handle) : handle_(std::move(handle)) {}

  CurlHandle handle_;
};

} // namespace lumivane
