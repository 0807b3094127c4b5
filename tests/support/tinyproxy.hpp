#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumivane::test {

struct TinyproxyOptions {
  std::string BasicAuth{};                   // "USER PASSWORD": requests without them get 407
  std::vector<std::uint16_t> ConnectPorts{}; // when given, a tunnel to any other port gets 403
};

// Debian's tinyproxy as a forward proxy on 127.0.0.1 (a free port), run as a child process
// that the destructor ends and that ends by itself when the test program does. It reaches
// whatever the request names, CONNECT included. The constructor throws std::runtime_error
// when tinyproxy cannot be started.
class Tinyproxy {
public:
  explicit Tinyproxy(const TinyproxyOptions& options = {});
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  // "http://127.0.0.1:PORT", or with "USER:PASSWORD@" when `credentials` is given as that.
  std::string origin(const std::string& credentials = "") const;

private:
  bool start(const TinyproxyOptions& options);
  void stop();

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

} // namespace lumivane::test
