// Terminal input bytes and the time they arrived, to KeyCodes. Pure: the
// caller reads the terminal and passes the clock, so every case is a table
// test.
//
// An escape sequence is framed by its ECMA-48 shape, parsed into its parts
// and looked up by prefix, number and final byte (builtinKeySequences, the
// terminfo entry's strings over them), so an unknown sequence is swallowed
// whole instead of being typed as text. A lone ESC is the Esc key once no
// further byte has come within the escape delay.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"
#include "terminal/console.h"
#include "terminal/key_sequences.h"

namespace kinetor::terminal {

using Milliseconds = std::chrono::milliseconds;

inline constexpr int kDefaultEscDelayMs = 50;
inline constexpr int kMaxEscDelayMs = 1000;

// ESCDELAY as curses reads it (milliseconds); unset or not a number gives the
// default, and a huge value is cut to kMaxEscDelayMs.
int escDelayFromEnvironment(const char* value);

// How bytes 0x80-0xFF arrive: UTF-8, or one byte per character in an
// ISO 8859 locale. Characters that code page 437 has become its byte; others
// are dropped.
enum class InputCharset : std::uint8_t { Utf8, Latin1, Latin9 };

class KeyDecoder {
 public:
  explicit KeyDecoder(int escDelayMs = kDefaultEscDelayMs,
                      InputCharset charset = InputCharset::Utf8);

  // A sequence from the terminfo entry; it wins over a built-in one. Strings
  // that do not start with ESC are ignored (single bytes are decoded as such);
  // one of no key's shape is matched byte for byte.
  void addSequence(std::string_view bytes, KeyCode key);

  // The keys completed by these bytes, which arrived at `now` (a monotonic
  // clock). Call with no bytes once deadline() has passed to resolve a
  // pending lone Esc or an unfinished sequence.
  std::vector<KeyCode> feed(std::string_view bytes, Milliseconds now);

  // When feed must be called again without bytes, if something is pending.
  std::optional<Milliseconds> deadline() const;
  // The same as a poll() timeout: -1 for none, else milliseconds from now.
  int pollTimeout(Milliseconds now) const;

 private:
  void take(std::uint8_t byte, std::vector<KeyCode>& keys);
  void takePlain(std::uint8_t byte, std::vector<KeyCode>& keys);
  void takeUtf8(std::uint8_t byte, std::vector<KeyCode>& keys);
  void takeInString(std::uint8_t byte, std::vector<KeyCode>& keys);
  void advanceEscape(std::vector<KeyCode>& keys);
  void finishSequence(std::string_view sequence, std::vector<KeyCode>& keys);
  void resolveTimeout(std::vector<KeyCode>& keys);
  bool pending() const;
  std::optional<KeyCode> lookup(std::string_view sequence) const;
  std::optional<KeyCode> lookupOdd(std::string_view sequence) const;
  bool isProperPrefixOfOdd(std::string_view bytes) const;

  int escDelayMs_;
  InputCharset charset_;
  std::map<SequenceKey, KeyCode> table_;
  std::map<std::string, KeyCode, std::less<>> oddSequences_;  // terminfo strings of no key's shape

  std::string escape_;  // an escape sequence still arriving, from its ESC on
  bool inString_ = false;   // inside an OSC, DCS, SOS, PM or APC string
  bool stringEsc_ = false;  // the string's last byte was ESC
  bool skippingCsi_ = false;  // an overlong CSI, dropped up to its end
  bool afterCr_ = false;
  utf8::Reader utf8_;
  Milliseconds lastByteAt_{0};
};

}  // namespace kinetor::terminal
