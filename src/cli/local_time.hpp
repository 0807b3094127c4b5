#pragma once

#include <chrono>
#include <string>

namespace lumivane::cli {

// `t` in the local time zone, RFC 1123 style: "Mon, 02 Jan 2006 15:04:05 MST". The year has at
// least four digits; a zone without an abbreviation is written as its offset ("+0530").
std::string FormatRfc1123Local(std::chrono::sys_seconds t);

} // namespace lumivane::cli
