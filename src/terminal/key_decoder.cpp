#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "core/cp437.h"
#include "terminal/key_sequences.h"

namespace kinetor::terminal {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::size_t kMaxControlSequence = 64;

// PC keyboard scan codes of the letter keys, 'A' to 'Z'.
constexpr std::array<std::uint8_t, 26> kLetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The PC reports Ctrl-@ (Ctrl-2) as ASCII 0 with scan code 3.
constexpr KeyCode kKeyCtrlAt = 256 + 0x03;

// A typed character as the PC keyboard gives it: its code page 437 byte. The
// code points that CP437 shows in its control range (☺, ♥) are not typed.
std::optional<std::uint8_t> typedCp437(char32_t codePoint) {
  const auto code = cp437FromUnicode(codePoint);
  if (!code || *code < 0x80) return std::nullopt;
  return code;
}

bool isLetter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

KeyCode altLetter(std::uint8_t letter) {
  const int index = (letter >= 'a' ? letter - 'a' : letter - 'A');
  return static_cast<KeyCode>(256 + kLetterScanCodes[static_cast<std::size_t>(index)]);
}

bool isFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool isParameterOrIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

// rxvt ends shifted editing keys with $ (ESC [ 8 $), which ECMA-48 counts as
// an intermediate byte; after a bare number nothing else uses it.
bool isRxvtShiftEnd(std::string_view sequence) {
  if (sequence.size() < 4 || sequence.back() != '$') return false;
  const std::string_view number = sequence.substr(2, sequence.size() - 3);
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether more bytes may still belong to this sequence: ESC [ or ESC O and
// parameters so far, or the Linux console's ESC [ [.
bool isOpenControlSequence(std::string_view sequence) {
  if (sequence.size() < 3) return sequence.size() < 2 || sequence[1] == '[' || sequence[1] == 'O';
  const auto last = static_cast<std::uint8_t>(sequence.back());
  if (sequence[1] == 'O') return last >= '0' && last <= ';';
  if (sequence[1] != '[') return false;
  if (sequence.size() == 3 && last == '[') return true;
  return sequence[2] != '[' && isParameterOrIntermediate(last) && !isRxvtShiftEnd(sequence);
}

}  // namespace

int escDelayFromEnvironment(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultEscDelayMs;
  long delay = 0;
  const char* end = value + std::strlen(value);
  const auto [rest, error] = std::from_chars(value, end, delay);
  if (error == std::errc::result_out_of_range && rest != value) return kMaxEscDelayMs;
  if (error != std::errc{} || rest != end || delay < 0) return kDefaultEscDelayMs;
  return static_cast<int>(std::min<long>(delay, kMaxEscDelayMs));
}

KeyDecoder::KeyDecoder(int escDelayMs, InputCharset charset)
    : escDelayMs_(std::clamp(escDelayMs, 0, kMaxEscDelayMs)), charset_(charset) {
  for (const KeySequence& row : builtinKeySequences()) table_.emplace(row.sequence, row.key);
}

void KeyDecoder::addSequence(std::string_view bytes, KeyCode key) {
  if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != kEsc) return;
  const auto parsed = parseEscapeSequence(bytes);
  if (parsed && parsed->modifier == 0) {
    table_.insert_or_assign(SequenceKey{parsed->prefix, parsed->number, parsed->final}, key);
  } else {
    oddSequences_.insert_or_assign(std::string(bytes), key);
  }
}

bool KeyDecoder::pending() const { return !escape_.empty() || inString_ || skippingCsi_; }

std::optional<Milliseconds> KeyDecoder::deadline() const {
  if (!pending()) return std::nullopt;
  return lastByteAt_ + Milliseconds(escDelayMs_);
}

int KeyDecoder::pollTimeout(Milliseconds now) const {
  const auto due = deadline();
  if (!due) return -1;
  return static_cast<int>(std::max<Milliseconds::rep>(0, (*due - now).count()));
}

std::vector<KeyCode> KeyDecoder::feed(std::string_view bytes, Milliseconds now) {
  std::vector<KeyCode> keys;
  // Bytes that come after the delay are not part of what was pending.
  if (const auto due = deadline(); due && now >= *due) resolveTimeout(keys);
  if (!bytes.empty()) lastByteAt_ = now;
  for (const char ch : bytes) take(static_cast<std::uint8_t>(ch), keys);
  return keys;
}

void KeyDecoder::take(std::uint8_t byte, std::vector<KeyCode>& keys) {
  if (inString_) {
    takeInString(byte, keys);
    return;
  }
  if (skippingCsi_) {
    if (isParameterOrIntermediate(byte)) return;
    skippingCsi_ = false;
    if (isFinalByte(byte)) return;
  }
  if (!escape_.empty()) {
    escape_.push_back(static_cast<char>(byte));
    advanceEscape(keys);
    return;
  }
  if (byte == kEsc) {
    utf8_.reset();
    afterCr_ = false;
    escape_.assign(1, static_cast<char>(kEsc));
    return;
  }
  takePlain(byte, keys);
}

void KeyDecoder::takePlain(std::uint8_t byte, std::vector<KeyCode>& keys) {
  const bool afterCr = afterCr_;
  afterCr_ = false;
  if (byte >= 0x80) {
    switch (charset_) {
      case InputCharset::Utf8:
        takeUtf8(byte, keys);
        return;
      case InputCharset::Latin9:
        // None of the characters ISO 8859-15 put there is in code page 437.
        if (isLatin9Replacement(byte)) return;
        [[fallthrough]];
      case InputCharset::Latin1:
        if (const auto cp437 = typedCp437(byte)) keys.push_back(*cp437);
        return;
    }
    return;
  }
  utf8_.reset();  // an unfinished UTF-8 character is dropped
  switch (byte) {
    case '\r':
      keys.push_back(kKeyEnter);
      afterCr_ = true;
      break;
    case '\n':
      // A terminal in newline mode sends CR LF for one press of Enter.
      if (!afterCr) keys.push_back(kKeyEnter);
      break;
    case 0x7F:
      keys.push_back(8);  // the PC's Backspace
      break;
    case 0x00:
      keys.push_back(kKeyCtrlAt);
      break;
    default:
      keys.push_back(byte);
      break;
  }
}

void KeyDecoder::takeUtf8(std::uint8_t byte, std::vector<KeyCode>& keys) {
  const utf8::Reader::Result read = utf8_.take(byte);
  if (!read.complete) return;
  if (const auto cp437 = typedCp437(read.point)) keys.push_back(*cp437);
}

void KeyDecoder::takeInString(std::uint8_t byte, std::vector<KeyCode>& keys) {
  if (stringEsc_) {
    stringEsc_ = false;
    inString_ = false;
    if (byte == '\\') return;  // ST ends the string
    // Any other ESC ends the string too and starts a sequence of its own.
    escape_.assign(1, static_cast<char>(kEsc));
    take(byte, keys);
    return;
  }
  if (byte == kEsc) {
    stringEsc_ = true;
  } else if (byte == kBel || byte == 0x18 || byte == 0x1A) {
    inString_ = false;  // BEL ends an OSC in xterm's form; CAN and SUB cancel
  }
}

void KeyDecoder::advanceEscape(std::vector<KeyCode>& keys) {
  const std::string_view sequence = escape_;
  const auto second = static_cast<std::uint8_t>(sequence[1]);
  const auto last = static_cast<std::uint8_t>(sequence.back());

  if (second == kEsc) {
    // Esc Esc: the first one is the Esc key at once.
    keys.push_back(kKeyEsc);
    escape_.assign(1, static_cast<char>(kEsc));
    return;
  }
  // A terminfo string of no key's shape is matched as it stands, once no
  // longer one or open control sequence can still follow.
  if (isProperPrefixOfOdd(sequence)) return;
  if (!isOpenControlSequence(sequence)) {
    if (const auto key = lookupOdd(sequence)) {
      keys.push_back(*key);
      escape_.clear();
      return;
    }
  }

  if (sequence.size() == 2) {
    switch (second) {
      case '[':
        return;  // a control sequence follows
      case ']':
      case '^':
      case '_':
        inString_ = true;  // OSC, PM, APC
        escape_.clear();
        return;
      case 'O':
      case 'P':
      case 'X':
        // SS3, DCS or SOS when more follows at once; Alt+O, P or X when
        // nothing follows within the delay.
        return;
      default:
        escape_.clear();
        if (isLetter(second)) {
          keys.push_back(altLetter(second));
        } else {
          // Esc, then the other key typed quickly after it.
          keys.push_back(kKeyEsc);
          take(second, keys);
        }
        return;
    }
  }

  switch (second) {
    case 'P':
    case 'X':
      escape_.clear();
      inString_ = true;
      takeInString(last, keys);
      return;
    case 'O':
      if (isFinalByte(last)) {
        finishSequence(sequence, keys);
      } else if (last >= '0' && last <= ';' && sequence.size() < kMaxControlSequence) {
        return;  // a modifier, as in ESC O 5 P
      } else {
        // Not a sequence: ESC O was Alt+O after all if nothing else came;
        // otherwise the broken sequence is dropped. The byte counts anew.
        const bool altO = sequence.size() == 3;
        escape_.clear();
        if (altO) keys.push_back(altLetter('O'));
        take(last, keys);
      }
      return;
    case '[':
      if (sequence.size() == 3 && last == '[') return;  // the Linux console's ESC [ [ x
      if (sequence.size() == 4 && sequence[2] == '[') {
        finishSequence(sequence, keys);
        return;
      }
      if (isFinalByte(last) || isRxvtShiftEnd(sequence)) {
        finishSequence(sequence, keys);
      } else if (isParameterOrIntermediate(last)) {
        if (sequence.size() >= kMaxControlSequence) {
          escape_.clear();
          skippingCsi_ = true;
        }
      } else {
        // A control byte, ESC or a high byte cannot be inside a control
        // sequence: what came so far is dropped and the byte counts anew.
        escape_.clear();
        take(last, keys);
      }
      return;
    default:
      return;  // not reached: two-byte forms are settled above
  }
}

void KeyDecoder::finishSequence(std::string_view sequence, std::vector<KeyCode>& keys) {
  if (const auto key = lookup(sequence)) keys.push_back(*key);
  escape_.clear();
}

void KeyDecoder::resolveTimeout(std::vector<KeyCode>& keys) {
  // An unterminated string or an overlong sequence ends here.
  inString_ = false;
  stringEsc_ = false;
  skippingCsi_ = false;
  if (escape_.empty()) return;
  const std::string_view sequence = escape_;
  if (sequence.size() == 1) {
    keys.push_back(kKeyEsc);
  } else if (const auto key = lookupOdd(sequence)) {
    keys.push_back(*key);  // a terminfo string that a longer sequence could have continued
  } else if (sequence.size() == 2 && isLetter(static_cast<std::uint8_t>(sequence[1]))) {
    keys.push_back(altLetter(static_cast<std::uint8_t>(sequence[1])));
  }
  // Anything else is a sequence cut short: dropped, never typed.
  escape_.clear();
}

std::optional<KeyCode> KeyDecoder::lookupOdd(std::string_view sequence) const {
  const auto found = oddSequences_.find(sequence);
  if (found == oddSequences_.end()) return std::nullopt;
  return found->second;
}

bool KeyDecoder::isProperPrefixOfOdd(std::string_view bytes) const {
  auto next = oddSequences_.upper_bound(bytes);
  return next != oddSequences_.end() && next->first.size() > bytes.size() &&
         std::string_view(next->first).starts_with(bytes);
}

std::optional<KeyCode> KeyDecoder::lookup(std::string_view sequence) const {
  if (auto key = lookupOdd(sequence)) return key;
  const auto parsed = parseEscapeSequence(sequence);
  if (!parsed) return std::nullopt;
  const auto find = [&](EscapePrefix prefix, int number) -> std::optional<KeyCode> {
    const auto found = table_.find(SequenceKey{prefix, number, parsed->final});
    if (found == table_.end()) return std::nullopt;
    return found->second;
  };
  if (auto key = find(parsed->prefix, parsed->number)) return key;
  // xterm gives a modified key that has no number a 1 to carry the modifier:
  // ESC [ 1 ; 5 A for ESC [ A, ESC [ 1 ; 2 P for F1's ESC O P (ctlseqs,
  // "PC-Style Function Keys"). Only a modified key: a bare ESC [ M or
  // ESC [ p is no key, least of all keypad Enter or 0.
  if (parsed->prefix == EscapePrefix::Csi && parsed->modifier != 0 &&
      (parsed->number == kNoNumber || parsed->number == 1)) {
    if (auto key = find(EscapePrefix::Csi, kNoNumber)) return key;
    if (auto key = find(EscapePrefix::Ss3, kNoNumber)) return key;
  }
  return std::nullopt;
}

}  // namespace kinetor::terminal
