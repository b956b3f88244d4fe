#include "dos/short_names.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/utf8.h"
#include "dos/dos_path.h"

namespace kinetor::dos {

namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr std::size_t kAliasStemLength = 6;  // room for "~1"


// The letters code page 437 has beyond ASCII, either case, and the byte DOS
// shows them as in a name: upper case where code page 437 has it, with its
// accent (é as É), else the plain letter (ë as E).
struct DosLetter {
  char32_t lower, upper;
  std::uint8_t dos;
};
constexpr DosLetter kDosLetters[] = {
    {U'ç', U'Ç', 0x80}, {U'ü', U'Ü', 0x9A}, {U'é', U'É', 0x90}, {U'â', U'Â', 'A'},  {U'ä', U'Ä', 0x8E},
    {U'à', U'À', 'A'},  {U'å', U'Å', 0x8F}, {U'ê', U'Ê', 'E'},  {U'ë', U'Ë', 'E'},  {U'è', U'È', 'E'},
    {U'ï', U'Ï', 'I'},  {U'î', U'Î', 'I'},  {U'ì', U'Ì', 'I'},  {U'æ', U'Æ', 0x92}, {U'ô', U'Ô', 'O'},
    {U'ö', U'Ö', 0x99}, {U'ò', U'Ò', 'O'},  {U'û', U'Û', 'U'},  {U'ù', U'Ù', 'U'},  {U'ÿ', U'Ÿ', 'Y'},
    {U'á', U'Á', 'A'},  {U'í', U'Í', 'I'},  {U'ó', U'Ó', 'O'},  {U'ú', U'Ú', 'U'},  {U'ñ', U'Ñ', 0xA5},
    {U'ß', U'ß', 0xE1},
};

std::optional<char> dosLetter(char32_t codePoint) {
  for (const DosLetter& letter : kDosLetters) {
    if (letter.lower == codePoint || letter.upper == codePoint) return static_cast<char>(letter.dos);
  }
  return std::nullopt;
}

// Valid characters in upper case, blanks and dots left out, code page 437's
// letters as DOS shows them, anything else (refused punctuation, a control
// byte, one other non-ASCII character or one stray byte) as "_". `whole`
// tells whether every character found a place: none left out, none beyond
// the limit.
std::string aliasCharacters(std::string_view text, std::size_t limit, bool* whole = nullptr) {
  std::string result;
  if (whole) *whole = true;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (result.size() == limit || c == ' ' || c == '.') {
      if (whole) *whole = false;
      if (result.size() == limit) break;
      ++at;
      continue;
    }
    if (c >= 0x80) {
      const utf8::Character character = utf8::decode(text.substr(at));
      const std::optional<char> letter = character.length == 0 ? std::nullopt : dosLetter(character.point);
      at += character.length == 0 ? 1 : character.length;
      result += letter.value_or('_');
      continue;
    }
    result += isShortNameCharacter(c) ? upperAscii(static_cast<char>(c)) : '_';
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
  bool wholeExtension = true;
  AliasParts parts{aliasCharacters(base, kAliasStemLength),
                   aliasCharacters(extension, kExtensionLength, &wholeExtension)};
  if (parts.stem.empty()) parts.stem.push_back('_');
  // An extension that had to be cut or lose blanks ends in "~": the alias
  // never passes for an extension the file does not have (walk.kxs~ is no
  // script, x.scix no screen file).
  if (!wholeExtension && !parts.extension.empty()) parts.extension.back() = '~';
  return parts;
}

}  // namespace

bool isShortNameCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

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

// One listing's assignment against the directory's memory.
class ShortNameAssignment {
 public:
  ShortNameAssignment(const std::vector<std::string>& hostNames, AliasMemory& memory, HeldPlainName heldPlainName)
      : hostNames_(hostNames), memory_(memory), heldPlainName_(std::move(heldPlainName)), result_(hostNames.size()) {}

  std::vector<std::string> run() {
    assignPlainNames();
    heldPlainName_ = nullptr;
    keepRememberedAliases();
    assignNewAliases();
    return std::move(result_);
  }

 private:
  const std::string* remembered(std::uint32_t i) const {
    if (memory_.dosNameOf_.empty()) return nullptr;
    const auto it = memory_.dosNameOf_.find(hostNames_[i]);
    return it == memory_.dosNameOf_.end() ? nullptr : &it->second;
  }

  // A valid 8.3 name shows as itself unless another entry equal to it once
  // upper-cased has the better claim, or it was shown under an alias before.
  void assignPlainNames() {
    struct Group {
      std::vector<std::uint32_t> members;
    };
    std::unordered_map<std::string, std::uint32_t> firstOf;  // plain name -> first member
    std::unordered_map<std::string, Group> shared;           // plain names wanted by several
    firstOf.reserve(hostNames_.size());
    taken_.reserve(hostNames_.size());
    for (std::uint32_t i = 0; i < hostNames_.size(); ++i) {
      const std::string& name = hostNames_[i];
      if (!isValidShortName(name)) {
        needAlias_.push_back(i);
        // An alias can hold code page 437 letters, bytes from 0x80: never
        // those of a name the host holds raw, which an exact match opens.
        if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
          taken_.insert(name);
        }
        continue;
      }
      std::string plain = upperAscii(name);
      const auto [it, inserted] = firstOf.try_emplace(plain, i);
      if (inserted) continue;
      Group& group = shared[plain];
      if (group.members.empty()) group.members.push_back(it->second);
      group.members.push_back(i);
    }
    for (auto& [plain, first] : firstOf) {
      const auto group = shared.find(plain);
      if (group == shared.end()) {
        const std::string* dosName = remembered(first);
        if (dosName && *dosName != plain && hostNames_[first] != plain) {
          needAlias_.push_back(first);
        } else {
          result_[first] = plain;
        }
      } else {
        settleSharedPlainName(plain, group->second.members);
      }
      taken_.insert(plain);
    }
  }

  // The all-upper-case name, which an exact match opens; else the one that
  // held the plain name; else the first in byte order of those not already
  // shown under an alias. The owner is remembered, so the group stays as it
  // is when its listing is no longer cached.
  void settleSharedPlainName(const std::string& plain, const std::vector<std::uint32_t>& members) {
    const auto earlier = [&](std::uint32_t i, const std::optional<std::uint32_t>& than) {
      return !than || hostNames_[i] < hostNames_[*than];
    };
    std::optional<std::uint32_t> owner;
    std::optional<std::uint32_t> rememberedOwner;  // a file that left and came back may hold it too
    std::optional<std::uint32_t> held;
    std::optional<std::uint32_t> firstFree;
    for (const std::uint32_t i : members) {
      const std::string& name = hostNames_[i];
      if (name == plain) owner = i;
      const std::string* dosName = remembered(i);
      if (dosName && *dosName == plain && earlier(i, rememberedOwner)) rememberedOwner = i;
      if (!dosName && heldPlainName_ && earlier(i, held) && heldPlainName_(name)) held = i;
      if (!dosName && earlier(i, firstFree)) firstFree = i;
    }
    if (!owner) owner = rememberedOwner ? rememberedOwner : held ? held : firstFree;
    for (const std::uint32_t i : members) {
      if (owner && i == *owner) continue;
      needAlias_.push_back(i);
    }
    if (!owner) return;
    result_[*owner] = plain;
    memory_.dosNameOf_.insert_or_assign(hostNames_[*owner], plain);
  }

  void keepRememberedAliases() {
    std::vector<std::uint32_t> fresh;
    for (const std::uint32_t i : needAlias_) {
      const std::string* dosName = remembered(i);
      if (dosName && !equalsIgnoringCase(*dosName, hostNames_[i]) && !taken_.contains(*dosName)) {
        result_[i] = *dosName;
      } else {
        fresh.push_back(i);
      }
    }
    needAlias_ = std::move(fresh);
  }

  // In byte order of the host names, each from the next number of its series
  // that is neither an entry's plain name nor an alias given before.
  void assignNewAliases() {
    std::sort(needAlias_.begin(), needAlias_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return hostNames_[a] < hostNames_[b]; });
    memory_.dosNameOf_.reserve(memory_.dosNameOf_.size() + needAlias_.size());
    memory_.issued_.reserve(memory_.issued_.size() + needAlias_.size());
    for (const std::uint32_t i : needAlias_) {
      const AliasParts parts = aliasParts(hostNames_[i]);
      std::uint32_t& number = memory_.nextNumber_.try_emplace(parts.stem + '.' + parts.extension, 1).first->second;
      for (;;) {
        const std::string suffix = '~' + std::to_string(number++);
        std::string alias = parts.stem.substr(0, kBaseLength - std::min(suffix.size(), kBaseLength)) + suffix;
        if (!parts.extension.empty()) alias += '.' + parts.extension;
        if (taken_.contains(alias) || !memory_.issued_.insert(alias).second) continue;
        memory_.dosNameOf_.insert_or_assign(hostNames_[i], alias);
        result_[i] = std::move(alias);
        break;
      }
    }
  }

  const std::vector<std::string>& hostNames_;
  AliasMemory& memory_;
  HeldPlainName heldPlainName_;
  std::vector<std::string> result_;
  std::vector<std::uint32_t> needAlias_;
  // The plain names of valid 8.3 entries, and the host names with bytes
  // from 0x80.
  std::unordered_set<std::string> taken_;
};

std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames, AliasMemory& memory,
                                          HeldPlainName heldPlainName) {
  return ShortNameAssignment(hostNames, memory, std::move(heldPlainName)).run();
}

bool AliasMemory::remembersAnyCaseOf(std::string_view name) const {
  if (dosNameOf_.empty()) return false;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upperAscii(name[i]) != kinetor::lowerAscii(name[i])) letters.push_back(i);
  }
  // Few names remembered: looked through; else each variant looked up.
  if (letters.size() >= 20 || dosNameOf_.size() < (std::size_t{1} << letters.size())) {
    for (const auto& [hostName, dosName] : dosNameOf_) {
      if (equalsIgnoringCase(hostName, name)) return true;
    }
    return false;
  }
  std::string variant(name);
  for (std::uint32_t v = 0; v < (1u << letters.size()); ++v) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      variant[letters[k]] = (v >> k) & 1 ? kinetor::lowerAscii(name[letters[k]]) : upperAscii(name[letters[k]]);
    }
    if (dosNameOf_.contains(variant)) return true;
  }
  return false;
}

std::string shownExtension(std::string_view hostName) {
  if (isValidShortName(hostName)) {
    const std::size_t dot = hostName.find('.');
    return dot == std::string_view::npos ? std::string() : upperAscii(hostName.substr(dot + 1));
  }
  return aliasParts(hostName).extension;
}

std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames) {
  AliasMemory memory;
  return assignShortNames(hostNames, memory);
}

}  // namespace kinetor::dos
