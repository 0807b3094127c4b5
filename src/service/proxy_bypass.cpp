#include "service/proxy_bypass.hpp"

#include <arpa/inet.h>
#include <cctype>
#include <curl/curl.h>
#include <memory>
#include <netinet/in.h>
#include <string_view>

namespace lumivane {
namespace {

constexpr unsigned char kLoopbackNet = 127; // 127.0.0.0/8
constexpr std::size_t kMappedIPv4At = 12;   // ::ffff:a.b.c.d keeps a.b.c.d in its last 4 bytes
constexpr std::string_view kLocalhost = "localhost";

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};

// The host as libcurl connects to it: IPv4 forms such as "127.1" written out, IPv6 in brackets.
std::string hostOf(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  char* raw = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK) {
    return {};
  }
  // Owns libcurl's string, so it is freed once the return value has been copied from it.
  const std::unique_ptr<char, CurlFree> host(raw);
  return host.get();
}

bool isLoopbackIPv6(std::string_view bracketed) {
  // The caller has checked both brackets, so the size is at least 2 and the subtraction cannot
  // wrap.
  std::string address(bracketed.substr(1, bracketed.size() - 2));
  address = address.substr(0, address.find('%')); // a zone does not change the address
  in6_addr ip{};
  if (inet_pton(AF_INET6, address.c_str(), &ip) != 1) {
    return false;
  }
  return IN6_IS_ADDR_LOOPBACK(&ip) ||
         (IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[kMappedIPv4At] == kLoopbackNet);
}

bool isLoopbackName(std::string name) {
  if (name.ends_with('.')) {
    name.pop_back(); // the absolute form names the same host
  }
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The dot check accepts "a.localhost" (index 11 - 9 - 1 = 1) but not "mylocalhost".
  return name == kLocalhost || (name.size() > kLocalhost.size() && name.ends_with(kLocalhost) &&
                                name[name.size() - kLocalhost.size() - 1] == '.');
}

} // namespace

bool IsLoopbackDestination(const std::string& url) {
  const std::string host = hostOf(url);
  if (host.empty()) {
    return false;
  }
  if (host.front() == '[' && host.back() == ']') {
    return isLoopbackIPv6(host);
  }
  in_addr ip{};
  if (inet_pton(AF_INET, host.c_str(), &ip) == 1) {
    // s_addr is in network order, so byte 0 is the first octet on any machine.
    return reinterpret_cast<const unsigned char*>(&ip.s_addr)[0] == kLoopbackNet;
  }
  return isLoopbackName(host);
}

} // namespace lumivane
