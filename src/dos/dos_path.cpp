/*
 * Splits DOS paths into drive, root flag and components, and matches names against search
 * patterns. To match, pattern and name are both laid out as blank-padded fields of 8 and 3
 * characters in upper case, then compared position by position. Nothing here touches a disk, so a
 * path that parses need not exist.
 */
#include "dos/dos_path.h"

#include <array>

namespace kinetor::dos {

namespace {


bool isSeparator(char c) { return c == '\\' || c == '/'; }

// One field of the 11-character search template: '?' for each position a '*'
// covers, spaces beyond the field's text.
template <std::size_t Width>
std::optional<std::array<char, Width>> templateField(std::string_view text, bool pattern) {
  std::array<char, Width> field;
  field.fill(' ');
  std::size_t at = 0;
  for (const char c : text) {
    if (pattern && c == '*') {
      for (; at < Width; ++at) field[at] = '?';
      break;
    }
    // A pattern's extra characters are ignored, but a name too long for its field has no template
    // and so matches no pattern, not even "*.*".
    if (at == Width) return pattern ? std::optional(field) : std::nullopt;
    field[at++] = upperAscii(c);
  }
  return field;
}

struct NameTemplate {
  std::array<char, 8> base;
  std::array<char, 3> extension;
};

std::optional<NameTemplate> nameTemplate(std::string_view name, bool pattern) {
  // The last dot divides, so "A.B.C" becomes "A.B" and "C". Without a dot the extension is blank,
  // which is why "*" finds "README" but not "A.TXT".
  const std::size_t dot = name.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  auto b = templateField<8>(base, pattern);
  auto e = templateField<3>(extension, pattern);
  if (!b || !e) return std::nullopt;
  return NameTemplate{*b, *e};
}

template <std::size_t Width>
bool fieldMatches(const std::array<char, Width>& pattern, const std::array<char, Width>& name) {
  for (std::size_t i = 0; i < Width; ++i) {
    // Padding takes part too: "A?.TXT" matches "A.TXT", the "?" falling on a blank.
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<DosPath> parseDosPath(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  DosPath result;
  // The root test comes after the drive is cut off: "C:FILE" gives drive 2 but does not start from
  // the root.
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = upperAscii(path[0]);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    result.drive = static_cast<std::uint8_t>(letter - 'A');
    path.remove_prefix(2);
  }
  if (!path.empty() && isSeparator(path.front())) result.fromRoot = true;
  std::size_t start = 0;
  // An empty stretch between separators adds nothing, so "\A\\B" gives "A" and "B".
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end > start) result.components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

std::optional<DosPath> parseFilePath(std::string_view path) {
  auto parsed = parseDosPath(path);
  // A bare drive or root, such as "C:\", parses but names no file.
  if (!parsed || parsed->components.empty()) return std::nullopt;
  const std::string& leaf = parsed->components.back();
  if (leaf == "." || leaf == ".." || leaf.find_first_of("*?") != std::string::npos) return std::nullopt;
  return parsed;
}

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
  const auto p = nameTemplate(pattern, true);
  if (!p) return false;
  std::optional<NameTemplate> n;
  if (name == "." || name == "..") {
    // The dot entries are stored as a name of dots with a blank extension.
    n = NameTemplate{*templateField<8>(name, false), {' ', ' ', ' '}};
  } else {
    n = nameTemplate(name, false);
  }
  return n && fieldMatches(p->base, n->base) && fieldMatches(p->extension, n->extension);
}

}  // namespace kinetor::dos
