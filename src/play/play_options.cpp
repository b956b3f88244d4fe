/*
 * Turns the arguments of `play` into one PlayCommandOptions record. The table of options feeds the
 * command description, and parsePlayArguments hands that description both to the general parser
 * and to the reader of the shared play options. The graphics choice, the frame number, the file
 * names and the rules between them are settled here. A failure ends the reading at once with one
 * message, so the record may then be half filled.
 */
#include "play/play_options.h"

#include <charconv>
#include <string_view>

#include "cmdline/play_arguments.h"

namespace kinetor::play {
namespace {

constexpr cmdline::Option kPlayOptions[] = {
    {.name = "fps", .value = "N", .help = "frames a second, {range}: a frame word shows for 1000/N ms\n(10, 100 ms)",
     .lowest = 1, .highest = kx::kFastestFps},
    {.name = "tick", .value = "MS", .help = "the tick of D in milliseconds, {range} (10)", .lowest = 1,
     .highest = kx::kLongestTickMs},
    {"loop", 0, "", "play each file again from the start when it ends"},
    {"exit-at-end", 0, "", "go on to the next file, or quit, at the end without a key"},
    {"graphics", 0, "auto|symbols|sixel|kitty",
     "sixel or kitty images, or Unicode block symbols; auto picks\nwhat the terminal announces", true},
    {.name = "scale", .value = "fit|N",
     .help = "fit the terminal (the default), or N terminal pixels for\neach image pixel across, {range}", .lowest = 1,
     .highest = kMaxScale},
    {"frame", 0, "N", "print the Nth frame shown (from 1) and exit; in a pipe it is\ndrawn with symbols"},
};

// Takes `text` as a decimal number from `low` to `high`, both included. `value` is written on
// success alone, so a caller's default survives a failure.
template <typename Number>
bool readNumber(std::string_view text, Number low, Number high, Number& value) {
  Number parsed{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Parsing has to stop at the very end of the text: "12x" is refused although from_chars reads 12
  // from it. Empty text and a number too big for the type come back as an error.
  if (error != std::errc{} || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

}  // namespace

constinit const cmdline::CommandDescription kPlayCommand{
    .name = "play",
    .operands = "FILE.KX|FILE.KXS...",
    .summary = "play KX animations in the terminal",
    .about = "Plays KX animations in the terminal, one after another, at the speed of\n"
             "the play sequence, with the best graphics the terminal has. A script\n"
             "(.KXS) is compiled first, in memory: no KX file is written.\n"
             "\n"
             "Keys: q or Esc quit, Space pauses, Left and Right step while paused,\n"
             "+ and - double and halve the speed, l turns looping on or off, r\n"
             "restarts, n and p go to the next and the previous file, Ctrl-Z suspends.",
    .options = kPlayOptions,
    .epilogue = "The exit status is 0 after playing, 1 when a file cannot be played or\n"
                "there is no terminal, 64 for a usage error. A script that does not\n"
                "compile is reported as compile reports it (FILE:LINE:COLUMN), with\n"
                "compile's exit status for its fault.",
};

bool parsePlayArguments(std::span<char* const> args, PlayCommandOptions& options, std::string& error) {
  const cmdline::ParsedArguments parsed = cmdline::parseArguments(kPlayCommand, args);
  if (!parsed.error.empty()) {
    error = parsed.error;
    return false;
  }
  const cmdline::Arguments& arguments = parsed.arguments;
  options.help = arguments.help;
  // Help wins over the checks below, so asking for it without naming a file is no usage error; the
  // other fields keep what they had.
  if (options.help) return true;
  options.exitAtEnd = arguments.given("exit-at-end");
  // The message is assigned first and tested after, so `error` is empty once the shared options
  // have been read without a fault.
  if (error = cmdline::readPlayOptions(kPlayCommand, arguments, options); !error.empty()) return false;
  if (const auto graphics = arguments.value("graphics")) options.graphics = *parseGraphicsRequest(*graphics);
  if (const auto frame = arguments.value("frame")) {
    std::uint64_t number = 0;
    if (!readNumber<std::uint64_t>(*frame, 1, UINT64_MAX, number)) {
      error = "--frame takes a frame number from 1";
      return false;
    }
    options.frame = number;
  }
  options.files = arguments.operands;
  if (options.files.empty()) {
    error = "no KX file named";
    return false;
  }
  // The list is not empty by now, so this refuses two files or more.
  if (options.frame && options.files.size() != 1) {
    error = "--frame takes one KX file";
    return false;
  }
  return true;
}

}  // namespace kinetor::play
