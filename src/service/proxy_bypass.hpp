#pragma once

#include <string>

namespace lumivane {

// True when the host of `url` (an absolute http or https URL) is a loopback destination, which
// is reached without the environment's proxy: the name "localhost" or a name below it, an IPv4
// address in 127.0.0.0/8, the IPv6 address ::1, or an address of 127.0.0.0/8 mapped into IPv6
// ("[::ffff:127.0.0.1]"). The host is read as libcurl reads it; a URL it cannot parse is not
// loopback.
[[nodiscard]] bool IsLoopbackDestination(const std::string& url);

} // namespace lumivane
