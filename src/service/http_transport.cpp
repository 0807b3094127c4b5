#include "service/http_transport.hpp"

#include "formats/quote.hpp"
#include "formats/url.hpp"
#include "service/proxy_bypass.hpp"
#include "service/trust_roots.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <strings.h>

namespace lumivane {
namespace {

constexpr long kMaxRedirects = 9; // the tenth redirect in a row is a failure
constexpr const char* kProtocols = "http,https";
constexpr const char* kNoProxyAtAll = "*";
// Only gzip, as the platform the program was first written for asks; libcurl would offer
// every encoding it was built with.
constexpr const char* kAcceptEncoding = "gzip";
constexpr std::string_view kReplyLost =
    "connection closed before the reply (not sent again: the service may have acted on it)";

// Paid only by commands that reach the network.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  Bytes* body;
  std::size_t limit;
  // Set once the headers of a reply (not an interim 1xx) are in: from then on a failure only
  // ends the body early, and what arrived is the reply.
  bool inBody = false;
  long blockStatus = 0; // of the header block being read
  const ReplyArriving* onSuccess;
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

// Counts the requests libcurl starts within one transfer. When a reused connection dies
// before any byte of the reply, libcurl sends the same request again on a fresh one, with no
// option to stop it; but the service may have acted on the first, and a repeated create stores
// the secret twice. Every start after the first is refused here instead.
extern "C" int startRequest(void* user, char* /*remoteIp*/, char* /*localIp*/, int /*remotePort*/,
                            int /*localPort*/) {
  auto* started = static_cast<int*>(user);
  return ++*started == 1 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Called for every header line of the server's replies, interim ones included; a proxy's
// answer to CONNECT never comes here (CURLOPT_SUPPRESS_CONNECT_HEADERS).
std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (startsWithNoCase(line, "HTTP/")) {
    const std::size_t space = line.find(' ');
    sink->blockStatus = space == std::string_view::npos ? 0 : std::atol(data + space + 1);
  } else if (line == "\r\n" || line == "\n") {
    sink->inBody = sink->blockStatus >= 200;
    if (sink->blockStatus >= 200 && sink->blockStatus < 300 && *sink->onSuccess) {
      (*sink->onSuccess)();
    }
  }
  return n;
}

// The redirects that are followed; any other status, 3xx or not, is the reply itself.
bool isFollowed(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// After 307 and 308 the same request goes on; after 301, 302 and 303 a GET without body.
bool keepsMethod(long status) {
  return status == 307 || status == 308;
}

std::string_view withoutFragment(std::string_view url) {
  return url.substr(0, url.find('#'));
}

// The scheme before "://", or "" when the URL has none.
std::string_view schemeOf(std::string_view url) {
  const std::size_t end = url.find("://");
  return end == std::string_view::npos ? std::string_view() : url.substr(0, end);
}

bool isWebScheme(std::string_view scheme) {
  return (scheme.size() == 4 || scheme.size() == 5) && startsWithNoCase("https", scheme);
}

bool isScheme(std::string_view url, std::string_view scheme) {
  const std::string_view actual = schemeOf(url);
  return actual.size() == scheme.size() && startsWithNoCase(actual, scheme);
}

// A redirect from https to plain http would send the identifiers and the ciphertext in the
// clear, for anyone on the path to use up or burn the secret.
bool dropsTls(std::string_view from, std::string_view to) {
  return isScheme(from, "https") && isScheme(to, "http");
}

bool setMethod(CURL* h, bool post, BytesView body) {
  if (!post) {
    return curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  // libcurl would read stdin for a null body.
  const char* bodyBytes = body.empty() ? "" : body.data();
  return curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) ==
             CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_POSTFIELDS, bodyBytes) == CURLE_OK;
}

// The handle outlives a request; it must not keep pointers into the request's frame.
class Unhook {
public:
  explicit Unhook(CURL* h) : h_(h) {}
  ~Unhook() {
    for (CURLoption option : {CURLOPT_ERRORBUFFER, CURLOPT_HTTPHEADER, CURLOPT_POSTFIELDS,
                              CURLOPT_WRITEDATA, CURLOPT_HEADERDATA, CURLOPT_PREREQDATA}) {
      curl_easy_setopt(h_, option, nullptr);
    }
  }
  Unhook(const Unhook&) = delete;
  Unhook& operator=(const Unhook&) = delete;

private:
  CURL* h_;
};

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

// The hosts that the environment says to reach without a proxy: no_proxy (or NO_PROXY).
std::string noProxyList() {
  const char* env = envOrNull("no_proxy");
  if (env == nullptr) {
    env = envOrNull("NO_PROXY");
  }
  return env == nullptr ? "" : env;
}

} // namespace

std::string PostFailurePrefix(std::string_view url) {
  // Error lines end up in logs and tickets: the service's login stays out of them.
  return "post " + Quote(WithoutUserInfo(url)) + ": ";
}

Result<HttpTransport> HttpTransport::Create(const TransportOptions& options) {
  globalInit();
  CurlHandle handle(curl_easy_init());
  if (!handle) {
    return Fail("http: cannot create a client");
  }
  CURL* h = handle.get();
  // Redirects are followed by Post itself: libcurl would follow every 3xx with a Location, and
  // from https to http as well.
  const bool ok = curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, kAcceptEncoding) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, readHeader) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, startRequest) == CURLE_OK;
  if (!ok) {
    return Fail("http: cannot configure the client");
  }
  if (!SetTrustedRoots(h)) {
    return Fail("http: cannot configure the client");
  }
  CurlList connectTo;
  for (const std::string& entry : options.ConnectTo) {
    connectTo.reset(curl_slist_append(connectTo.release(), entry.c_str()));
    if (!connectTo) {
      return Fail("http: cannot configure the client");
    }
  }
  if (connectTo && curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get()) != CURLE_OK) {
    return Fail("http: cannot configure the client");
  }
  return HttpTransport(std::move(handle), std::move(connectTo), noProxyList());
}

// libcurl takes proxies from the environment but would send even loopback requests through
// them, and its no_proxy rules miss loopback written as IPv4-mapped IPv6. The usual rule, which
// the loopback service of local trials relies on, is that loopback is always reached directly;
// each redirect target is judged anew.
const char* HttpTransport::noProxyFor(const std::string& url) const {
  return IsLoopbackDestination(url) ? kNoProxyAtAll : noProxy_.c_str();
}

Result<HttpReply> HttpTransport::Post(const std::string& url, BytesView body,
                                      const std::vector<std::string>& headers,
                                      std::chrono::milliseconds timeout, std::size_t maxBody,
                                      const ReplyArriving& onSuccess) {
  CURL* h = handle_.get();
  const std::string where = PostFailurePrefix(url);
  // libcurl would guess a scheme for a URL without one; only an explicit http or https goes.
  if (const std::string_view scheme = schemeOf(url); !isWebScheme(scheme)) {
    return Fail(where + "unsupported protocol scheme " + Quote(scheme));
  }
  // libcurl reads "no timeout" into 0.
  if (timeout <= std::chrono::milliseconds::zero()) {
    return Fail(where + "deadline exceeded");
  }
  const auto giveUp = std::chrono::steady_clock::now() + timeout;

  // libcurl would add "Accept: */*" and "Expect: 100-continue" of its own.
  CurlList list;
  for (const std::string& header : {std::string("Accept:"), std::string("Expect:")}) {
    list.reset(curl_slist_append(list.release(), header.c_str()));
  }
  for (const std::string& header : headers) {
    list.reset(curl_slist_append(list.release(), canonicalName(header).c_str()));
  }

  char errors[CURL_ERROR_SIZE] = {};
  const Unhook unhook(h);
  std::string target = url;
  bool post = true;
  for (long redirects = 0;; ++redirects) {
    HttpReply reply;
    Sink sink{&reply.body, maxBody, false, 0, &onSuccess};
    int started = 0;
    // The timeout covers the whole request, redirects included; past it, libcurl's own
    // message says so.
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   giveUp - std::chrono::steady_clock::now()),
                               std::chrono::milliseconds(1));
    errors[0] = '\0';
    const bool ok =
        list && curl_easy_setopt(h, CURLOPT_URL, target.c_str()) == CURLE_OK &&
        setMethod(h, post, body) &&
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOPROXY, noProxyFor(target)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &started) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors) == CURLE_OK;
    if (!ok) {
      return Fail(where + "cannot build the request");
    }

    const CURLcode rc = curl_easy_perform(h);
    // A failure while the body is read (the cut at maxBody, a connection that drops, the
    // timeout) is not reported: the bytes read until then are the reply.
    if (rc != CURLE_OK && !sink.inBody) {
      if (started > 1) {
        return Fail(where + std::string(kReplyLost));
      }
      // libcurl's words may echo a host, a proxy setting or a reply of the server as it came.
      return Fail(where + EscapeControls(errors[0] != '\0' ? errors : curl_easy_strerror(rc)));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    char* next = nullptr;
    if (!isFollowed(reply.status) ||
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) {
      return reply;
    }
    if (redirects == kMaxRedirects) {
      return Fail(where + "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
    }
    if (dropsTls(target, next)) {
      // libcurl hands back a Location that it cannot parse as the server sent it.
      return Fail(where + "redirect from " + Quote(WithoutUserInfo(withoutFragment(target))) +
                  " to " + Quote(WithoutUserInfo(withoutFragment(next))) +
                  " refused: it would drop https");
    }
    target = next;
    post = post && keepsMethod(reply.status);
  }
}

} // namespace lumivane
