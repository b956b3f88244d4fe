/*
 * Turns one line of a script's sequence section into the words that the KX file will hold. The
 * line is split into tokens first, then each token either adds its words to the end of
 * state.sequence or fills the diagnostic and ends the work. What outlasts a line, such as the open
 * loop, the sequence length and the count of partly read tokens, lives in CompilerState, so a loop
 * may span lines. The script reader must reset that state before the first line and set the line
 * number and column offset before each call.
 */
#include "compiler/sequence_compiler.h"

#include <cstring>
#include <string>
#include <vector>

#include "compiler/detail_text.h"
#include "core/ascii.h"
#include "kx/kx_reader.h"
#include "kx/sequence_grammar.h"

namespace kinetor::compiler {
namespace {

bool isNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct Token {
  std::string text;  // CR and LF dropped
  int column = 0;    // 1-based, in the line
};

// Built anew for each line, so nothing that a later line needs may be kept in its own fields.
class SequenceLineCompiler {
 public:
  explicit SequenceLineCompiler(CompilerState& state)
      : state_(state), limit_(kx::frameLimit(state.format, state.screenCount)) {}

  // False with the diagnostic filled when the token is rejected. `next` is
  // the token behind it on the line, if any, for a hint.
  bool handle(const Token& token, const Token* next) {
    // The number is tried before the commands: a command letter reads as zero without digits and
    // so falls through to the switch.
    const NumberRead number = readNumberDetailed(token.text);
    if (number.value != 0 && number.value <= limit_) {
      notePartlyRead(token, number.end);
      // Frames count from 1 in the script but from 0 in the sequence: "1" is stored as 0.
      return append(token, {static_cast<kx::SequenceWord>(number.value - 1)});
    }
    // front() relies on compileSequenceLine never passing an empty token.
    switch (token.text.front()) {
      case kx::kDelayLetter: {
        const NumberRead delay = readNumberDetailed(std::string_view(token.text).substr(1));
        if (delay.value < kx::kMinDelay || delay.value > kx::kMaxDelay) {
          return reject(token, text(Detail::DelayRange, {std::to_string(kx::kMinDelay), std::to_string(kx::kMaxDelay)}),
                        joinedHint(token, next));
        }
        // The number was read behind the letter, so its end is one short of the place in the
        // token: in "D30<tab>5" it is 2, and 3 characters were read.
        notePartlyRead(token, 1 + delay.end);
        return append(token, {kx::kDelayWord, static_cast<kx::SequenceWord>(delay.value)});
      }
      case kx::kEndLetter:
        if (token.text.size() != 1) return reject(token, text(Detail::EndStandsAlone));
        return append(token, {kx::kEndWord});
      case kx::kLoopStartLetter:
        if (token.text.size() != 1) return reject(token, text(Detail::LoopStartStandsAlone));
        if (state_.loopOpen) return reject(token, text(Detail::LoopAlreadyOpen));
        // Room for both words is checked before the loop state changes, so a rejected token leaves
        // no loop marked open.
        if (!fits(token, kx::kLoopStartWords)) return false;
        state_.loopOpen = 1;
        state_.loopStartLine = state_.sequenceLineNumber;
        state_.loopStartColumn = token.column + state_.sequenceColumnOffset;
        state_.sequence[state_.sequenceLength++] = kx::kLoopStartWord;
        // Remembers where the count belongs: with 5 words before the loop, the start word goes to
        // index 5 and the count to 6.
        state_.loopCountIndex = state_.sequenceLength;
        // The count is written by the matching "]"; a loop still open at the
        // end keeps a zero count rather than a word of an earlier compile.
        state_.sequence[state_.sequenceLength++] = 0;
        return true;
      case kx::kLoopEndLetter: {
        if (!state_.loopOpen) return reject(token, text(Detail::NoLoopOpen));
        const NumberRead count = readNumberDetailed(std::string_view(token.text).substr(1));
        if (count.value == 0) {
          return reject(token, text(count.hasDigits ? Detail::LoopCountZero : Detail::LoopEndNeedsCount),
                        joinedHint(token, next));
        }
        if (!fits(token, kx::kLoopEndWords)) return false;
        notePartlyRead(token, 1 + count.end);
        state_.loopOpen = 0;
        state_.sequence[state_.sequenceLength++] = kx::kLoopEndWord;
        // The count goes back to the loop's start, not behind the end word, so the end adds a
        // single word here.
        state_.sequence[state_.loopCountIndex] = static_cast<kx::SequenceWord>(count.value);
        return true;
      }
      default:
        break;
    }
    if (number.hasDigits) {
      // A negative number has wrapped to a large value, "-1" to 65535; the sign is asked first so
      // that it is not reported as beyond the limit.
      if (number.value == 0 || number.negative) return reject(token, text(Detail::FramesStartAtOne));
      if (limit_ == 0) return reject(token, text(Detail::NoFramesWithoutScreens));
      return reject(token, text(Detail::FrameBeyondLimit, {std::to_string(limit_)}), imagesHint());
    }
    const bool lowerCaseCommand = token.text.front() == lowerAscii(kx::kDelayLetter) ||
                                  token.text.front() == lowerAscii(kx::kEndLetter);
    return reject(token, text(Detail::NotAFrameOrCommand), lowerCaseCommand ? text(Detail::CapitalCommands) : "");
  }

 private:
  // An accepted token read only up to `read` ("1<tab>2" is frame 1) loses
  // the rest without a fault: a warning says so. A trailing tab loses nothing.
  void notePartlyRead(const Token& token, std::size_t read) {
    bool lost = false;
    for (std::size_t at = read; at < token.text.size(); ++at) lost = lost || !isNumberSpace(token.text[at]);
    if (!lost) return;
    // Counted even when no warning is added, because ScriptReader::run subtracts the limit from
    // the total: 13 such tokens with a limit of 10 leave 3 for the closing warning.
    const int seen = state_.partlyReadTokens++;
    if (state_.warningMode == WarningMode::Off || seen > kMaxPartlyReadWarnings) return;
    Warning warning{state_.sequenceLineNumber, token.column + state_.sequenceColumnOffset, {}};
    // Past the tenth, one warning at the next such token counts the rest; the
    // reader writes its text once the count is known.
    if (seen < kMaxPartlyReadWarnings) {
      warning.text = text(Detail::PartlyRead, {shown(token.text), shown(std::string_view(token.text).substr(0, read))});
    }
    state_.warnings.push_back(std::move(warning));
  }

  // A tab is shown by name: as itself it would look like the blank that
  // separates tokens.
  static std::string shown(std::string_view token) {
    std::string out;
    for (char c : token) {
      if (c == '\t') {
        out += "<tab>";
      } else {
        out += c;
      }
    }
    return out;
  }

  // "D 30" and "] 5": the number was meant to be the token's own.
  std::string joinedHint(const Token& token, const Token* next) const {
    if (token.text.size() != 1 || !next || !readNumberDetailed(next->text).hasDigits) return {};
    return text(Detail::WriteJoined, {token.text + next->text});
  }

  std::string imagesHint() const {
    const int perScreen = kx::kImagesPerScreen[state_.format];
    const std::string_view format = kx::formatKeyword(state_.format);
    if (state_.screenCount == 1) {
      return text(Detail::ImagesThereAreOne, {std::to_string(limit_), format, std::to_string(perScreen)});
    }
    return text(Detail::ImagesThereAre,
                {std::to_string(limit_), std::to_string(state_.screenCount), format, std::to_string(perScreen)});
  }

  // Filling the sequence to exactly kMaxSequenceWords is allowed. KxWriter::writeSequence lays the
  // words out in the screen buffer at two bytes each, so a higher limit must still fit there. The
  // message leaves the token unnamed, as its text is not the cause.
  bool fits(const Token& token, int words) {
    if (state_.sequenceLength + words <= kx::kMaxSequenceWords) return true;
    return reject(token, text(Detail::SequenceTooLong, {std::to_string(kx::kMaxSequenceWords)}), {}, false);
  }

  // All the words go in or none do, so a delay word never stands without its value.
  bool append(const Token& token, std::initializer_list<kx::SequenceWord> words) {
    if (!fits(token, static_cast<int>(words.size()))) return false;
    for (const kx::SequenceWord word : words) state_.sequence[state_.sequenceLength++] = word;
    return true;
  }

  std::string text(Detail detail, std::initializer_list<std::string_view> values = {}) const {
    return detailText(state_.language, detail, values);
  }

  // The column stays relative to the text in state.sequenceLine; the script reader adds the line,
  // its text and the column offset afterwards. Warnings get no such step and add the offset
  // themselves.
  bool reject(const Token& token, const std::string& why, std::string hint = {}, bool namesToken = true) {
    Diagnostic& d = state_.diagnostic;
    d.column = token.column;
    d.length = static_cast<int>(token.text.size());
    d.detail = namesToken ? token.text + ": " + why : why;
    d.hint = std::move(hint);
    return false;
  }

  CompilerState& state_;
  // Taken from the format and screen count, so both must be final before a sequence line is
  // compiled.
  std::uint16_t limit_;
};

}  // namespace

// Skips leading space, takes one optional sign, then digits up to the first other character.
// Without digits the value is 0, and hasDigits tells that from a written "0".
NumberRead readNumberDetailed(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isNumberSpace(text[at])) ++at;
  NumberRead result;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) result.negative = text[at++] == '-';
  std::uint16_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    result.hasDigits = true;
    // Kept to 16 bits at each digit, so larger numbers wrap: 65537 reads as 1.
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[at] - '0'));
  }
  result.value = result.negative ? static_cast<std::uint16_t>(0u - value) : value;
  result.end = at;
  return result;
}

std::uint16_t readNumber(std::string_view text) { return readNumberDetailed(text).value; }

// Returns 1 at the first rejected token; words of the tokens before it stay in the sequence.
int compileSequenceLine(CompilerState& state) {
  const char* line = state.sequenceLine;
  const std::size_t end = strnlen(line, sizeof state.sequenceLine);
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (at < end) {
    Token token;
    token.column = static_cast<int>(at) + 1;
    for (; at < end && line[at] != kx::kTokenSeparator; ++at) {
      if (line[at] != '\r' && line[at] != '\n') token.text += line[at];
    }
    if (at < end) ++at;  // the blank behind the token
    // Neighbouring blanks, or a line feed alone, give empty tokens, dropped here. Columns still
    // count them: "1", two blanks and "2" give columns 1 and 4.
    if (!token.text.empty()) tokens.push_back(std::move(token));
  }
  SequenceLineCompiler compiler(state);
  // Tokens are gathered before this loop so that each can see the one behind it for its hint.
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    if (!compiler.handle(tokens[index], index + 1 < tokens.size() ? &tokens[index + 1] : nullptr)) return 1;
  }
  return 0;
}

}  // namespace kinetor::compiler
