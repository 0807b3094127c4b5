#include "client/http_transport.hpp"

#include <cstdlib>
#include <mutex>

namespace lumivane {
namespace {

constexpr long kMaxRedirects = 9; // the tenth redirect in a row is a failure
constexpr const char* kProtocols = "http,https";

// Paid only by commands that reach the network.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  Bytes* body;
  std::size_t limit;
  bool cut = false;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::size_t room = sink->limit - sink->body->size();
  if (n > room) {
    sink->body->append(data, room);
    sink->cut = true;
    return 0; // stops the transfer; the bytes kept so far are the reply
  }
  sink->body->append(data, n);
  return n;
}

const char* envOrNull(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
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
                  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK;
  if (!ok) {
    return Fail("http: cannot configure the client");
  }
  // The Unix convention for replacing the trusted roots; libcurl does not read it itself.
  if (const char* file = envOrNull("SSL_CERT_FILE")) {
    curl_easy_setopt(h, CURLOPT_CAINFO, file);
  }
  if (const char* dir = envOrNull("SSL_CERT_DIR")) {
    curl_easy_setopt(h, CURLOPT_CAPATH, dir);
  }
  return HttpTransport(std::move(handle));
}

Result<HttpReply> HttpTransport::Post(const std::string& url, BytesView body,
                                      const std::vector<std::string>& headers,
                                      std::chrono::milliseconds timeout, std::size_t maxBody) {
  CURL* h = handle_.get();
  const std::string where = "post \"" + url + "\": ";
  // libcurl reads "no timeout" into 0, and would read stdin for a null body.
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
    list.reset(curl_slist_append(list.release(), header.c_str()));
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

  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.cut)) {
    return Fail(where + (errors[0] != '\0' ? errors : curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

} // namespace lumivane
