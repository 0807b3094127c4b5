#include "client/http_transport.hpp"

#include "client/trust_roots.hpp"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <strings.h>

namespace lumivane {
namespace {

constexpr long kMaxRedirects = 9; // the tenth redirect in a row is a failure
constexpr const char* kProtocols = "http,https";
constexpr const char* kLoopbackHosts = "localhost,127.0.0.0/8,::1";

// Paid only by commands that reach the network.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  Bytes* body;
  std::size_t limit;
  // Set once the headers of the reply that is not followed any further are in: from then on
  // a failure only ends the body early, and what arrived is the reply.
  bool inFinalBody = false;
  long blockStatus = 0; // of the header block being read
  bool blockHasLocation = false;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::size_t room = sink->limit - sink->body->size();
  if (n > room) {
    sink->body->append(data, room);
    return 0; // stops the transfer; the bytes kept so far are the reply
  }
  sink->body->append(data, n);
  return n;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Called for every header line of every reply, redirects and interim replies included.
std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (startsWithNoCase(line, "HTTP/")) {
    const std::size_t space = line.find(' ');
    sink->blockStatus = space == std::string_view::npos ? 0 : std::atol(data + space + 1);
    sink->blockHasLocation = false;
  } else if (startsWithNoCase(line, "Location:")) {
    sink->blockHasLocation = true;
  } else if (line == "\r\n" || line == "\n") {
    // libcurl follows every 3xx that names a location; 1xx replies are interim.
    const bool followed =
        sink->blockStatus >= 300 && sink->blockStatus < 400 && sink->blockHasLocation;
    sink->inFinalBody = sink->blockStatus >= 200 && !followed;
  }
  return n;
}

// The scheme before "://", or "" when the URL has none.
std::string_view schemeOf(std::string_view url) {
  const std::size_t end = url.find("://");
  return end == std::string_view::npos ? std::string_view() : url.substr(0, end);
}

bool isWebScheme(std::string_view scheme) {
  return (scheme.size() == 4 || scheme.size() == 5) && startsWithNoCase("https", scheme);
}

const char* envOrNull(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// "x-lumivane-POW: v" -> "X-Lumivane-Pow: v": the usual HTTP/1.1 spelling of a header name,
// each hyphen-separated word capitalised (HTTP/2 lower-cases names on its own).
std::string canonicalName(std::string header) {
  bool wordStart = true;
  for (char& c : header) {
    if (c == ':') {
      break;
    }
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
    wordStart = c == '-';
  }
  return header;
}

// The hosts reached without a proxy: those of no_proxy (or NO_PROXY), and loopback.
std::string noProxyList() {
  const char* env = envOrNull("no_proxy");
  if (env == nullptr) {
    env = envOrNull("NO_PROXY");
  }
  const std::string listed = env == nullptr ? "" : env;
  if (listed == "*") {
    return listed; // libcurl knows "*" only as the whole list
  }
  return listed + (listed.empty() ? "" : ",") + kLoopbackHosts;
}

} // namespace

Result<HttpTransport> HttpTransport::Create() {
  globalInit();
  CurlHandle handle(curl_easy_init());
  if (!handle) {
    return Fail("http: cannot create a client");
  }
  CURL* h = handle.get();
  const bool ok = curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, readHeader) == CURLE_OK;
  if (!ok) {
    return Fail("http: cannot configure the client");
  }
  if (!SetTrustedRoots(h)) {
    return Fail("http: cannot configure the client");
  }
  // libcurl takes proxies from the environment but would send even loopback requests through
  // them; the usual rule, which the loopback service of local trials relies on, is that
  // loopback is always reached directly.
  const std::string noProxy = noProxyList();
  if (curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str()) != CURLE_OK) {
    return Fail("http: cannot configure the client");
  }
  return HttpTransport(std::move(handle));
}

Result<HttpReply> HttpTransport::Post(const std::string& url, BytesView body,
                                      const std::vector<std::string>& headers,
                                      std::chrono::milliseconds timeout, std::size_t maxBody) {
  CURL* h = handle_.get();
  const std::string where = "post \"" + url + "\": ";
  // libcurl reads "no timeout" into 0, and would read stdin for a null body.
  // libcurl would guess a scheme for a URL without one; only an explicit http or https goes.
  if (const std::string_view scheme = schemeOf(url); !isWebScheme(scheme)) {
    return Fail(where + "unsupported protocol scheme \"" + std::string(scheme) + "\"");
  }
  if (timeout <= std::chrono::milliseconds::zero()) {
    return Fail(where + "deadline exceeded");
  }
  const char* bodyBytes = body.empty() ? "" : body.data();

  // libcurl would add "Accept: */*" and "Expect: 100-continue" of its own.
  CurlList list;
  for (const std::string& header : {std::string("Accept:"), std::string("Expect:")}) {
    list.reset(curl_slist_append(list.release(), header.c_str()));
  }
  for (const std::string& header : headers) {
    list.reset(curl_slist_append(list.release(), canonicalName(header).c_str()));
  }

  HttpReply reply;
  Sink sink{&reply.body, maxBody};
  char errors[CURL_ERROR_SIZE] = {};
  const bool ok =
      list && curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) ==
          CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, bodyBytes) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors) == CURLE_OK;
  if (!ok) {
    return Fail(where + "cannot build the request");
  }

  const CURLcode rc = curl_easy_perform(h);
  // The handle outlives this call; it must not keep pointers into this frame.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);

  // A failure while the body is read (the cut at maxBody, a connection that drops, the
  // timeout) is not reported: the bytes read until then are the reply.
  if (rc != CURLE_OK && !sink.inFinalBody) {
    return Fail(where + (errors[0] != '\0' ? errors : curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

} // namespace lumivane
