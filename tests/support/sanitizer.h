// Whether the tests run under AddressSanitizer, whose shadow memory and own
// handles some limits leave no room for. GCC says so by a macro, clang by
// __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KINETOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KINETOR_ASAN 1
#endif
#endif

namespace kinetor::test {

#ifdef KINETOR_ASAN
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace kinetor::test
