#include "dos/short_names.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kinetor::dos {

namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr std::size_t kAliasStemLength = 6;  // room for "~1"

bool isShortNameCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

char upper(unsigned char c) { return static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c); }

// The length of a well-formed UTF-8 sequence starting at text[at], else 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Valid characters in upper case, blanks and dots left out, anything else
// (refused punctuation, a control byte, one non-ASCII character or one stray
// byte) as "_".
std::string aliasCharacters(std::string_view text, std::size_t limit) {
  std::string result;
  for (std::size_t at = 0; at < text.size() && result.size() < limit;) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == ' ' || c == '.') {
      ++at;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t length = utf8SequenceLength(text, at);
      at += length == 0 ? 1 : length;
      result += '_';
      continue;
    }
    result += isShortNameCharacter(c) ? upper(c) : '_';
    ++at;
  }
  return result;
}

struct AliasParts {
  std::string stem;       // up to six characters
  std::string extension;  // up to three
};

AliasParts aliasParts(std::string_view name) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::size_t dot = name.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  AliasParts parts{aliasCharacters(base, kAliasStemLength), aliasCharacters(extension, kExtensionLength)};
  if (parts.stem.empty()) parts.stem.push_back('_');
  return parts;
}

}  // namespace

bool isValidShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseLength) return false;
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > kExtensionLength) return false;
    if (!std::all_of(extension.begin(), extension.end(),
                     [](char c) { return isShortNameCharacter(static_cast<unsigned char>(c)); })) {
      return false;
    }
  }
  return std::all_of(base.begin(), base.end(),
                     [](char c) { return isShortNameCharacter(static_cast<unsigned char>(c)); });
}

std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames) {
  std::vector<std::string> result(hostNames.size());
  std::vector<std::uint32_t> needAlias;
  std::unordered_map<std::string, std::uint32_t> plainOwner;
  plainOwner.reserve(hostNames.size());
  for (std::uint32_t i = 0; i < hostNames.size(); ++i) {
    const std::string& name = hostNames[i];
    if (!isValidShortName(name)) {
      needAlias.push_back(i);
      continue;
    }
    std::string plain = name;
    for (char& c : plain) c = upper(static_cast<unsigned char>(c));
    const auto [it, inserted] = plainOwner.try_emplace(std::move(plain), i);
    if (inserted) continue;
    if (name < hostNames[it->second]) {
      needAlias.push_back(it->second);
      it->second = i;
    } else {
      needAlias.push_back(i);
    }
  }
  std::unordered_set<std::string> taken;
  taken.reserve(hostNames.size());
  for (const auto& [plain, owner] : plainOwner) {
    result[owner] = plain;
    taken.insert(plain);
  }

  std::sort(needAlias.begin(), needAlias.end(),
            [&](std::uint32_t a, std::uint32_t b) { return hostNames[a] < hostNames[b]; });
  // The next number to try for each stem and extension, so a long run of
  // names sharing a prefix (frame_00001 ...) costs one step each.
  std::unordered_map<std::string, std::uint32_t> nextNumber;
  for (const std::uint32_t i : needAlias) {
    const AliasParts parts = aliasParts(hostNames[i]);
    std::uint32_t& number = nextNumber.try_emplace(parts.stem + '.' + parts.extension, 1).first->second;
    for (;;) {
      const std::string suffix = '~' + std::to_string(number++);
      std::string alias = parts.stem.substr(0, kBaseLength - std::min(suffix.size(), kBaseLength)) + suffix;
      if (!parts.extension.empty()) alias += '.' + parts.extension;
      if (taken.insert(alias).second) {
        result[i] = std::move(alias);
        break;
      }
    }
  }
  return result;
}

}  // namespace kinetor::dos
