// The details a compile diagnostic gives behind the message's own text, in
// both languages. A detail is DOS-side text like the script it quotes: the
// Italian letters are code page 437 bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/message_catalogue.h"

namespace kinetor::compiler {

enum class Detail : std::uint8_t {
  NotUsableName,
  Missing,
  Directory,
  ReadOnly,
  TooShort,           // {size} {needed}
  CannotBeOpened,
  CannotBeCreated,
  CannotBePositioned,
  CannotBeRead,
  NoTitleLine,
  NoFormatLine,
  EmptyLine,
  NotAFormat,         // {line}
  LostLastCharacter,
  NoImageListEnd,
  TooManyScreenFiles,  // {limit}
  ScreenNameTooLong,   // {length} {limit}
  NoSequenceEnd,
  DelayRange,          // {min} {max}
  EndStandsAlone,
  LoopStartStandsAlone,
  LoopAlreadyOpen,
  NoLoopOpen,
  LoopCountZero,
  LoopEndNeedsCount,
  FramesStartAtOne,
  NoFramesWithoutScreens,
  FrameBeyondLimit,    // {limit}
  NotAFrameOrCommand,
  SequenceTooLong,     // {limit}
  NoScreenBuffer,
  CannotBePutInPlace,
  WriteFailedAt,       // {offset}
  NoSuchFile,
  NotRegularFile,
  TooManyOpenFiles,
  SameAsScript,      // {name}
  SameAsScreenFile,  // {name}
  PermissionDenied,
  WriteFailedBecause,  // {offset} {why}
  DiskFull,
  FileTooLarge,
  // Warnings
  PartlyRead,          // {token} {read}
  MorePartlyRead,      // {count}
  LoopNeverClosed,
  TitleCut,            // {length} {limit} {kept}
  AuthorCut,           // {length} {limit} {kept}
  NulEndsText,
  NulHidesBytes,       // {count}
  NulTakesLastCharacter,
  PaletteDiffers,      // {screen file} {first screen file}
  // Hints
  WithoutExtension,
  CapitalCommands,
  WriteJoined,         // {token}
  ImagesThereAre,      // {frame limit} {screens} {format} {per screen}
  ImagesThereAreOne,   // {frame limit} {format} {per screen}: one screen file
  WarningsAreErrors,   // {KX file}: the last
};

// The detail with each "{}" of its text replaced by the next of `values`.
std::string detailText(Language language, Detail detail, std::initializer_list<std::string_view> values = {});

}  // namespace kinetor::compiler
