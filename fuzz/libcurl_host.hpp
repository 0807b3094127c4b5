#pragma once

#include "fuzz_check.hpp"

#include <arpa/inet.h>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <string>
#include <string_view>

namespace lumivane::fuzz {

namespace detail {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part of `url` as libcurl gives it, or "" when it has none.
inline std::string part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) {
    return {};
  }
  std::string copy(text);
  curl_free(text);
  return copy;
}

inline bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// `name` with its escapes of bytes above 0x7f decoded: those stand for the bytes of an
// international name, which both parsers read alike. Every other byte stays as written.
inline std::string decodeHighEscapes(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const int high = name[i] == '%' && i + 2 < name.size() ? hexDigit(name[i + 1]) : -1;
    const int low = high >= 8 ? hexDigit(name[i + 2]) : -1;
    if (low < 0) {
      out += name[i];
      continue;
    }
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

// Two spellings of one IPv4 address ("127.1" and "127.0.0.1") or one IPv6 literal.
inline bool sameAddress(const std::string& ours, const std::string& theirs) {
  in_addr a{}, b{};
  if (inet_aton(ours.c_str(), &a) == 1 && inet_pton(AF_INET, theirs.c_str(), &b) == 1) {
    return a.s_addr == b.s_addr;
  }
  in6_addr a6{}, b6{};
  const auto inside = [](const std::string& literal) {
    return literal.size() > 2 && literal.front() == '[' && literal.back() == ']'
               ? literal.substr(1, literal.size() - 2)
               : std::string();
  };
  return inet_pton(AF_INET6, inside(ours).c_str(), &a6) == 1 &&
         inet_pton(AF_INET6, inside(theirs).c_str(), &b6) == 1 &&
         std::memcmp(&a6, &b6, sizeof a6) == 0;
}

inline std::string_view withoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') {
    digits.remove_prefix(1);
  }
  return digits;
}

} // namespace detail

// The requests go to `scheme`://`host` through libcurl: where libcurl takes that origin at all,
// it must read the same host and port as ours, or a link would name one server and reach
// another. Where libcurl refuses it, nothing is sent. `host` is ours: as written, with its
// port.
inline void RequireLibcurlReadsTheSameHost(std::string_view scheme, std::string_view host) {
  if ((scheme != "http" && scheme != "https") || host.empty()) {
    return;
  }
  const std::unique_ptr<CURLU, detail::UrlFree> url(curl_url());
  Require(url != nullptr, "curl_url");
  const std::string text = std::string(scheme) + "://" + std::string(host) + "/";
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return;
  }
  // Ours: an IPv6 literal's colons are not its port.
  const std::size_t close = host.starts_with('[') ? host.rfind(']') : 0;
  const std::size_t colon = host.find(':', close);
  const std::string name(host.substr(0, colon));
  const std::string_view port =
      colon == std::string_view::npos ? std::string_view() : host.substr(colon + 1);

  const std::string theirs = detail::part(url.get(), CURLUPART_HOST);
  // An IPv6 literal is compared by its address: its zone, which libcurl gives apart, only
  // picks the interface for a link-local address.
  const std::size_t zone = name.starts_with('[') ? name.find('%') : std::string::npos;
  const std::string ours = zone != std::string::npos ? name.substr(0, zone) + "]"
                           : name.starts_with('[')   ? name
                                                     : detail::decodeHighEscapes(name);
  Require(detail::sameIgnoringCase(ours, theirs) || detail::sameAddress(ours, theirs),
          "libcurl reads another host");
  Require(detail::withoutLeadingZeros(port) == detail::part(url.get(), CURLUPART_PORT),
          "libcurl reads another port");
}

} // namespace lumivane::fuzz
