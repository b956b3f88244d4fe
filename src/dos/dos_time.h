// A file's time as DOS keeps it: the local time packed as hhhhhmmmmmmsssss
// (seconds halved), the date as yyyyyyymmmmddddd from 1980. Times before
// 1980 and after 2107 are clamped to the first and last DOS can hold, and a
// time a port cannot read is taken as the first.
#pragma once

#include <cstdint>

namespace kinetor::dos {

struct DosTimestamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};

// 1 January 1980, midnight.
inline constexpr DosTimestamp kEarliestDosTimestamp{(1 << 5) | 1, 0};
// 31 December 2107, 23:59:58.
inline constexpr DosTimestamp kLatestDosTimestamp{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};

// From a local time: `month` 1 to 12, `day` 1 to 31.
constexpr DosTimestamp dosTimestamp(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return kEarliestDosTimestamp;
  if (year > 2107) return kLatestDosTimestamp;
  return {static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day),
          static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2))};
}

}  // namespace kinetor::dos
