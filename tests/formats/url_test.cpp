#include "formats/url.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

TEST(ParseUrl, SplitsTheParts) {
  struct Case {
    std::string text;
    Url want;
  } cases[] = {
      {"https://lumivane.app/s#abc", {"https", "lumivane.app", "/s", "abc"}},
      // Scheme folded, host kept as written with its port, path and fragment decoded, query
      // dropped.
      {"HTTPS://Example.COM:8443/a%2Fb%20c?q=%zz#x%2Ey",
       {"https", "Example.COM:8443", "/a/b c", "x.y"}},
      {"https://user:pw@host/p", {"https", "host", "/p", ""}},
      {"https://a@b@host/", {"https", "host", "/", ""}}, // the last "@" ends user info
      {"http://[::1]:8080/x", {"http", "[::1]:8080", "/x", ""}},
      {"https://host:/", {"https", "host:", "/", ""}}, // an empty port is allowed
      // Digits, "+", "-" and "." may follow the scheme's first letter.
      {"Svn+SSH.v2-x://h/p", {"svn+ssh.v2-x", "h", "/p", ""}},
      {"https://host", {"https", "host", "", ""}},
      {"https://host#", {"https", "host", "", ""}},
      {"https://host?x#k", {"https", "host", "", "k"}},
      {"https://host/a#b#c", {"https", "host", "/a", "b#c"}}, // only the first "#" splits
      {"https://h\xc3\xa9/", {"https", "h\xc3\xa9", "/", ""}},
      // A host's escapes are checked, not decoded: those of an international name, and the
      // "%25" before an IPv6 zone.
      {"http://h%C3%A9:8/p", {"http", "h%C3%A9:8", "/p", ""}},
      {"http://[fe80::1%25eth0]:8/p", {"http", "[fe80::1%25eth0]:8", "/p", ""}},
      {"https:///p", {"https", "", "/p", ""}},
      {"https:/st#k", {"https", "", "/st", "k"}},
      {"mailto:x@y", {"mailto", "", "", ""}}, // opaque
      {"//host/p", {"", "host", "/p", ""}},
      {"///p", {"", "", "///p", ""}},
      {"lumivane.app/s#k", {"", "", "lumivane.app/s", "k"}}, // "/" cannot be in a scheme
      {"/s#%00", {"", "", "/s", std::string(1, '\0')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = ParseUrl(c.text);
    ASSERT_TRUE(url) << url.error().message();
    EXPECT_EQ(url->scheme, c.want.scheme);
    EXPECT_EQ(url->host, c.want.host);
    EXPECT_EQ(url->path, c.want.path);
    EXPECT_EQ(url->fragment, c.want.fragment);
  }
}

TEST(ParseUrl, RefusesMalformedText) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"https://host/\x7f", R"(parse "https://host/\x7f": invalid control character in URL)"},
      {"https://host/p\n", R"(parse "https://host/p\n": invalid control character in URL)"},
      // A control character in the fragment is refused too, but the fragment is not quoted.
      {"https://host/#key\tkey", R"(parse "https://host/": invalid control character in URL)"},
      {"https://host/%zz", R"(parse "https://host/%zz": invalid URL escape "%zz")"},
      {"https://host/a%4", R"(parse "https://host/a%4": invalid URL escape "%4")"},
      {"https://host/a%", R"(parse "https://host/a%": invalid URL escape "%")"},
      {"https://host/#secret%g1secret", R"(parse "https://host/": invalid URL escape "%g1")"},
      {"http://h%zz/s", R"(parse "http://h%zz/s": invalid URL escape "%zz")"},
      {"http://h%4/s", R"(parse "http://h%4/s": invalid URL escape "%4")"},
      {"http://h%", R"(parse "http://h%": invalid URL escape "%")"},
      // libcurl would connect to "hA", or refuse a host with an "@" in it.
      {"http://h%41/s", R"(parse "http://h%41/s": invalid URL escape "%41")"},
      {"http://host%40evil.example/s",
       R"(parse "http://host%40evil.example/s": invalid URL escape "%40")"},
      {"http://[::1%41]/", R"(parse "http://[::1%41]/": invalid URL escape "%41")"},
      {"http://a%25b/", R"(parse "http://a%25b/": invalid URL escape "%25")"}, // not a zone
      {"https://host:80a/", R"(parse "https://host:80a/": invalid port ":80a" after host)"},
      {"https://host:-1/", R"(parse "https://host:-1/": invalid port ":-1" after host)"},
      {"https://[::1/", R"(parse "https://[::1/": missing ']' in host)"},
      {"https://[::1]x/", R"(parse "https://[::1]x/": invalid port "x" after host)"},
      {"https://ho st/", R"(parse "https://ho st/": invalid character " " in host name)"},
      {"https://ho<st/", R"(parse "https://ho<st/": invalid character "<" in host name)"},
      {"https://ho\"st/", R"(parse "https://ho\"st/": invalid character "\"" in host name)"},
      {":foo", R"(parse ":foo": missing protocol scheme)"},
      // Without a scheme a colon in the first segment would be a misread scheme; this is also
      // why a status link with a blank before it is refused.
      {" https://host/st#k",
       R"(parse " https://host/st": first path segment in URL cannot contain colon)"},
      {"1a:b/c", R"(parse "1a:b/c": first path segment in URL cannot contain colon)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = ParseUrl(c.text);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message(), c.message);
  }
}

TEST(WithoutUserInfo, DropsOnlyTheUserInformationOfTheAuthority) {
  struct Case {
    std::string url, want;
  } cases[] = {
      {"http://deploy:S3cretPw@host", "http://host"},
      {"HTTPS://Deploy@Host:8443/prefix", "HTTPS://Host:8443/prefix"},
      {"https://a@b@host/x", "https://host/x"}, // the last "@" ends user info
      {"https://:@host", "https://host"},
      {"https://u:p@[::1]:8080", "https://[::1]:8080"},
      // An "@" after the authority is not user information.
      {"https://host/a@b", "https://host/a@b"},
      {"https://host?a@b", "https://host?a@b"},
      {"https://host#a@b", "https://host#a@b"},
      {"https://host", "https://host"},
      {"mailto:a@b", "mailto:a@b"}, // no authority
      {"host@x", "host@x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(WithoutUserInfo(c.url), c.want);
  }
}

} // namespace
} // namespace lumivane
