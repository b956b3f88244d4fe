// DOS 8.3 names for host directory entries. A host name that is already a
// valid 8.3 name shows as itself in upper case; every other one gets an alias
// in the form DOS gives long names: WALKIN~1.KXS for walking_man.kxs.
//
// The assignment never depends on the order the host returns names in. On a
// directory's first listing in a run it is a function of the set of names
// alone: aliases are numbered in byte order of the host names that share
// their first six characters and extension, so every process listing an
// unchanged directory shows the same names. Within a run the directory's
// AliasMemory keeps each file on the alias it was shown under, whatever
// appears or goes beside it: a new name takes the lowest number its series
// has not used yet in this run, so a number once shown never names another
// file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kinetor::dos {

// One to eight characters, optionally a dot and one to three more, each a
// letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool isValidShortName(std::string_view name);
// One character of those: a letter, a digit or the punctuation above.
bool isShortNameCharacter(unsigned char c);

// What one directory's names were within this run. Holds only the names that
// were given an alias or won a plain name others also wanted; nothing is
// forgotten, so a file removed and made again gets its alias back.
class AliasMemory {
 public:
  bool empty() const { return dosNameOf_.empty(); }
  std::size_t size() const { return dosNameOf_.size(); }
  // Whether a host name equal to `name` ignoring the case of its letters is
  // remembered: then this run, not a first listing's rules, says which of
  // them shows the plain name.
  bool remembersAnyCaseOf(std::string_view name) const;

 private:
  friend class ShortNameAssignment;
  std::unordered_map<std::string, std::string> dosNameOf_;   // host name -> DOS name
  std::unordered_set<std::string> issued_;                   // every alias handed out
  std::unordered_map<std::string, std::uint32_t> nextNumber_;  // per "STEM.EXT" series
};

// Whether a host name showed as its plain name at the directory's last
// listing; asked only about names that are equal to another once upper-cased,
// and let go of before the aliases are made, so whatever it holds on to (the
// last listing) can be freed early.
using HeldPlainName = std::function<bool(const std::string& hostName)>;

// The extension a host name shows under, valid 8.3 name or alias: names
// that differ in it never bear on each other's DOS names, so a listing of
// some extensions needs only the names that show them.
std::string shownExtension(std::string_view hostName);

// The DOS name of each host name, index for index, as on a first listing.
// Names equal once upper-cased keep the plain name for the first in byte
// order (the all-upper-case one when present, which is what an exact match
// opens) and aliases for the rest. No alias equals another entry's plain name.
std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames);

// The same, remembering and keeping the directory's earlier aliases: a name
// keeps the DOS name `memory` holds for it unless that is now another
// entry's plain name; of names equal once upper-cased, the one that held the
// plain name keeps it unless the all-upper-case name has appeared.
std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames, AliasMemory& memory,
                                          HeldPlainName heldPlainName = {});

}  // namespace kinetor::dos
