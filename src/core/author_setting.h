// The author name written into every KX file of a run. Both the full-screen
// program and `kinetor compile` take it from the environment, so that a
// user sets it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kinetor {

inline constexpr std::string_view kAuthorVariable = "KINETOR_AUTHOR";
inline constexpr std::size_t kAuthorLength = 20;  // the KX head's author field

// How the user's locale writes text. A plain ASCII locale counts as UTF-8,
// which its terminal most likely sends anyway.
enum class LocaleEncoding : std::uint8_t { Utf8, Latin1, Latin9 };

// The name in the locale's encoding as the KX head holds it: code page 437,
// the first 20 characters, each whole; a character code page 437 lacks, or a
// byte that is no character, becomes "?". `characters`, when given, gets how
// many characters the whole name has, so that a cut can be told.
std::string cutAuthorName(std::string_view name, LocaleEncoding encoding, std::size_t* characters = nullptr);

// The same, asking `encoding` only for a name with a byte past ASCII, which
// reads alike in all three: finding the locale's encoding loads its tables,
// which a compile has no other use for.
std::string cutAuthorName(std::string_view name, LocaleEncoding (*encoding)(), std::size_t* characters = nullptr);

}  // namespace kinetor
