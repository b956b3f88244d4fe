// The result of every operation that can fail: 0, or the code of the first
// fault. Shared by every layer, so it lives at the bottom of the stack.
#pragma once

#include <cstdint>

namespace kinetor {

enum MessageCode : std::uint8_t {
  NoMessage = 0,
  NotEnoughMemory = 1,
  CannotCreateOutput = 2,
  OutputWriteError = 3,
  ImageReadError = 4,
  FileNotFound = 5,
  InvalidTitle = 6,
  // 7 is never produced.
  InvalidFormat = 8,
  ImageNamesError = 9,
  InvalidSequenceCharacter = 10,
  InvalidSequence = 11,
  // 12 is never produced.
  DiskError = 13,
  DeviceError = 14,
  InvalidCharacter = 15,
  InvalidDrive = 16,
};

}  // namespace kinetor
