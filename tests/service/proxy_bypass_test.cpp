#include "service/proxy_bypass.hpp"

#include <gtest/gtest.h>
#include <string>

namespace lumivane {
namespace {

TEST(IsLoopbackDestination, KnowsLoopbackInEveryForm) {
  struct Case {
    std::string url;
    bool loopback;
  } cases[] = {
      {"http://localhost:8080/x", true},
      {"https://LocalHost./x", true},   // the absolute form, in any case
      {"http://api.localhost/x", true}, // a name below localhost is loopback too
      {"http://127.0.0.1:1/x", true},
      {"http://127.255.0.9/x", true}, // all of 127.0.0.0/8
      {"http://127.1/x", true},       // the short IPv4 form libcurl connects to as 127.0.0.1
      {"http://[::1]:1/x", true},
      {"http://[0:0:0:0:0:0:0:1]/x", true},
      {"http://[::ffff:127.0.0.1]:1/x", true}, // IPv4-mapped
      {"http://[::FFFF:7f00:2]/x", true},      // the same, written in hex
      // Not loopback.
      {"http://localhost.example/x", false}, // a name that merely starts with localhost
      {"http://mylocalhost/x", false},
      {"http://128.0.0.1/x", false},
      {"http://[::ffff:10.0.0.1]/x", false}, // mapped, but not loopback
      {"http://[::2]/x", false},
      {"http://[::127.0.0.1]/x", false}, // IPv4-compatible, not mapped
      {"http://service.test/x", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsLoopbackDestination(c.url), c.loopback);
  }
}

} // namespace
} // namespace lumivane
