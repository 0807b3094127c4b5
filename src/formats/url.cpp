#include "formats/url.hpp"

#include "formats/quote.hpp"

#include <optional>

namespace lumivane {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

int hexValue(char c) {
  if (isDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool isHostChar(char c) {
  if (isAlpha(c) || isDigit(c) || static_cast<unsigned char>(c) >= 0x80) {
    return true;
  }
  return std::string_view("-._~!$&'()*+,;=:[]%").find(c) != std::string_view::npos;
}

// Why a part of the URL is refused; the caller adds which URL.
using Refusal = std::optional<std::string>;

// The byte that the escape "%XY" at text[at] stands for, or -1 when two hex digits do not
// follow the "%".
int escapedByte(std::string_view text, std::size_t at) {
  const int high = at + 1 < text.size() ? hexValue(text[at + 1]) : -1;
  const int low = at + 2 < text.size() ? hexValue(text[at + 2]) : -1;
  return high < 0 || low < 0 ? -1 : high << 4 | low;
}

std::string invalidEscape(std::string_view text, std::size_t at) {
  return "invalid URL escape " + Quote(text.substr(at, 3));
}

Refusal percentDecode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int byte = escapedByte(text, i);
    if (byte < 0) {
      return invalidEscape(text, i);
    }
    out += static_cast<char>(byte);
    i += 2;
  }
  return std::nullopt;
}

bool validOptionalPort(std::string_view colonPort) {
  if (colonPort.empty()) {
    return true;
  }
  if (colonPort[0] != ':') {
    return false;
  }
  for (char c : colonPort.substr(1)) {
    if (!isDigit(c)) {
      return false;
    }
  }
  return true;
}

// The host is kept as written, and libcurl, which makes the requests, decodes its escapes. One
// of an ASCII byte would let the host shown differ from the host reached ("h%41" is "hA") or
// hide a delimiter ("%40" is "@"), so only the bytes of an international name may be escaped,
// and in an IPv6 literal only the "%" before a zone (RFC 6874), as "%25".
bool allowedHostEscape(int byte, bool inLiteral) {
  return inLiteral ? byte == '%' : byte >= 0x80;
}

Refusal checkHost(std::string_view host) {
  std::string_view colonPort;
  std::size_t literalEnd = 0;
  if (host.starts_with('[')) {
    // An IPv6 literal: its colons are not a port.
    const auto close = host.rfind(']');
    if (close == std::string_view::npos) {
      return "missing ']' in host";
    }
    literalEnd = close;
    colonPort = host.substr(close + 1);
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    colonPort = host.substr(colon);
  }
  if (!validOptionalPort(colonPort)) {
    return "invalid port " + Quote(colonPort) + " after host";
  }
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (!isHostChar(host[i])) {
      return "invalid character " + Quote(host.substr(i, 1)) + " in host name";
    }
    if (host[i] == '%') {
      const int byte = escapedByte(host, i);
      if (byte < 0 || !allowedHostEscape(byte, i < literalEnd)) {
        return invalidEscape(host, i);
      }
    }
  }
  return std::nullopt;
}

// The scheme before the first ":" and the rest after it, or no scheme and the whole text.
Refusal splitScheme(std::string_view text, std::string& scheme, std::string_view& rest) {
  rest = text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isAlpha(c)) {
      continue;
    }
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) {
        return std::nullopt;
      }
      continue;
    }
    if (c == ':') {
      if (i == 0) {
        return "missing protocol scheme";
      }
      for (char s : text.substr(0, i)) {
        scheme += static_cast<char>(s >= 'A' && s <= 'Z' ? s - 'A' + 'a' : s);
      }
      rest = text.substr(i + 1);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

Refusal split(std::string_view text, Url& url) {
  for (char c : text) {
    if (isControl(c)) {
      return "invalid control character in URL";
    }
  }
  std::string_view rest = text;
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    rest = text.substr(0, hash);
    if (auto refusal = percentDecode(text.substr(hash + 1), url.fragment)) {
      return refusal;
    }
  }
  if (auto refusal = splitScheme(rest, url.scheme, rest)) {
    return refusal;
  }
  rest = rest.substr(0, rest.find('?'));
  if (!rest.starts_with('/')) {
    if (!url.scheme.empty()) {
      return std::nullopt; // opaque: nothing a link needs
    }
    // "host:80/x" without a scheme would read as a relative path with a colon in it.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return "first path segment in URL cannot contain colon";
    }
  }
  if (rest.starts_with("//") && (!url.scheme.empty() || !rest.starts_with("///"))) {
    std::string_view authority = rest.substr(2);
    const auto slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    if (auto refusal = checkHost(authority)) {
      return refusal;
    }
    url.host = authority;
  }
  return percentDecode(rest, url.path);
}

} // namespace

Result<Url> ParseUrl(std::string_view text) {
  Url url;
  if (auto refusal = split(text, url)) {
    return Fail("parse " + Quote(WithoutUserInfo(text.substr(0, text.find('#')))) + ": " +
                *refusal);
  }
  return url;
}

std::string WithoutUserInfo(std::string_view url) {
  const std::size_t start = url.find("://");
  // "://" must follow the scheme, before any part that could hold it.
  if (start == std::string_view::npos || url.find_first_of("/?#") < start) {
    return std::string(url);
  }
  const std::size_t host = start + 3;
  const std::string_view authority = url.substr(host, url.find_first_of("/?#", host) - host);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return std::string(url);
  }
  return std::string(url.substr(0, host)) + std::string(url.substr(host + at + 1));
}

} // namespace lumivane
