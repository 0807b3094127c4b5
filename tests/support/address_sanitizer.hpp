#pragma once
// Whether this build runs under AddressSanitizer. GCC defines __SANITIZE_ADDRESS__; clang 16
// tells only through __has_feature.

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace lumivane::test {

#if defined(LUMIVANE_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

} // namespace lumivane::test
