#include "core/author_setting.h"

#include <cstdlib>
#include <string>

namespace kinetor {

std::string cutAuthorName(std::string_view name) { return std::string(name.substr(0, kAuthorLength)); }

std::string authorFromEnvironment() {
  const char* value = std::getenv(std::string(kAuthorVariable).c_str());
  return value ? cutAuthorName(value) : std::string();
}

}  // namespace kinetor
