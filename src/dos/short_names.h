// DOS 8.3 names for host directory entries. A host name that is already a
// valid 8.3 name shows as itself in upper case; every other one gets an alias
// in the form DOS gives long names: WALKIN~1.KXS for walking_man.kxs.
//
// The assignment is a function of the set of names alone, never of the order
// the host returns them in, so every listing of an unchanged directory gives
// the same names. Aliases are numbered in byte order of the host names that
// share their first six characters and extension: a file that appears later
// in that order leaves every existing alias as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kinetor::dos {

// One to eight characters, optionally a dot and one to three more, each a
// letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool isValidShortName(std::string_view name);

// The DOS name of each host name, index for index. Names equal once upper-
// cased keep the plain name for the first in byte order (the all-upper-case
// one when present, which is what an exact match opens) and aliases for the
// rest. No alias equals another entry's plain name.
std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames);

}  // namespace kinetor::dos
