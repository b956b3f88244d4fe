// The author name written into every KX file of a run. Both the full-screen
// program and `kinetor compile` take it from the environment, so that a
// user sets it once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kinetor {

inline constexpr std::string_view kAuthorVariable = "KINETOR_AUTHOR";
inline constexpr std::size_t kAuthorLength = 20;  // the KX head's author field

// The name cut to what the KX head holds.
std::string cutAuthorName(std::string_view name);

// KINETOR_AUTHOR, cut to 20 characters; empty when unset or empty.
std::string authorFromEnvironment();

}  // namespace kinetor
