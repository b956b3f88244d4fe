/*
 * Turns a sequence's words and a title field's bytes into script text. For a sequence, splitItems
 * first joins command words to their arguments, then one pass over the items tracks a single open
 * loop and hands a token for each item to LineFiller, which wraps the lines. What a script cannot
 * express becomes a token starting with "?" plus an entry in the problems, and the pass goes on.
 * Titles take a separate path that keeps one problem at most.
 */
#include "kx/disassembler.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "kx/kx_reader.h"
#include "kx/sequence_grammar.h"

namespace kinetor::kx {
namespace {

enum class ItemKind : std::uint8_t { Frame, LoopStart, LoopEnd, Delay, End, Other };

// One word, or a command word with its argument word.
struct Item {
  ItemKind kind;
  // Position in the word sequence, not in the item list: loop start, 3, 0, loop end gives items
  // with index 0, 2 and 3.
  int index;
  std::uint16_t value;
  // Empty for a command that takes no argument, and also when the sequence stops right after one
  // that does.
  std::optional<std::uint16_t> argument;
};

std::vector<Item> splitItems(std::span<const SequenceWord> words) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto value = static_cast<std::uint16_t>(words[i]);
    Item item{ItemKind::Other, static_cast<int>(i), value, std::nullopt};
    bool takesArgument = false;
    switch (words[i]) {
      case kLoopStartWord: item.kind = ItemKind::LoopStart; takesArgument = true; break;
      case kLoopEndWord: item.kind = ItemKind::LoopEnd; break;
      case kDelayWord: item.kind = ItemKind::Delay; takesArgument = true; break;
      case kEndWord: item.kind = ItemKind::End; break;
      // Command words were matched above, so a word of zero or more left here is a frame number
      // counted from 0.
      default: item.kind = words[i] >= 0 ? ItemKind::Frame : ItemKind::Other; break;
    }
    // Advancing i consumes the argument, so a number that happens to equal a command word is not
    // read as a command.
    if (takesArgument && i + 1 < words.size()) item.argument = static_cast<std::uint16_t>(words[++i]);
    items.push_back(item);
  }
  return items;
}

// Whether the loop opened at items[start] is closed by a later loop-end item;
// loop starts in between are rejected ones and do not change that.
bool loopCloses(const std::vector<Item>& items, std::size_t start) {
  for (std::size_t i = start + 1; i < items.size(); ++i) {
    if (items[i].kind == ItemKind::LoopEnd) return true;
  }
  return false;
}

class LineFiller {
 public:
  void add(const std::string& token) {
    // The 1 is the space that would join the token. A token wider than the line is never cut; it
    // gets a line of its own.
    if (!current_.empty() && current_.size() + 1 + token.size() > kDisassemblyLineWidth) flush();
    if (!current_.empty()) current_ += ' ';
    current_ += token;
  }
  std::vector<std::string> finish() {
    flush();
    return std::move(lines_);
  }

 private:
  void flush() {
    if (!current_.empty()) lines_.push_back(std::move(current_));
    // A moved-from string has no specified content, so it is cleared before the next line is built
    // in it.
    current_.clear();
  }
  std::string current_;
  std::vector<std::string> lines_;
};

std::string printed(const char* pattern, unsigned value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

}  // namespace

Disassembly disassembleSequence(std::span<const SequenceWord> words, int frameLimit) {
  Disassembly result;
  LineFiller filler;
  std::vector<Item> items = splitItems(words);
  bool loopOpen = false;
  int openLoopIndex = 0;
  std::uint16_t openLoopCount = 0;

  auto problem = [&](const Item& item, std::string token, std::string text) {
    // The token is copied to the line first, since the next statement moves it away.
    filler.add(token);
    result.problems.push_back({item.index, std::move(token), std::move(text)});
  };

  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    switch (item.kind) {
      case ItemKind::Frame: {
        // Words count frames from 0 and the messages from 1: with a limit of 4, word 3 is the last
        // accepted and word 4 is reported as "?5".
        unsigned frame = item.value + 1u;
        if (static_cast<int>(item.value) < frameLimit) {
          filler.add(frameToken(item.value));
        } else {
          problem(item, "?" + std::to_string(frame),
                  "frame " + std::to_string(frame) + " beyond the " + std::to_string(frameLimit) +
                      " frames of the file");
        }
        break;
      }
      case ItemKind::Delay:
        if (!item.argument) {
          problem(item, "?D", "a D word with no number behind it");
        } else if (*item.argument < kMinDelay || *item.argument > kMaxDelay) {
          problem(item, "?D" + std::to_string(*item.argument),
                  "a D number of " + std::to_string(*item.argument) + ", outside 1 to 6500");
        } else {
          filler.add(delayToken(*item.argument));
        }
        break;
      case ItemKind::End:
        filler.add(std::string(kEndToken));
        break;
      case ItemKind::LoopStart:
        if (!item.argument) {
          problem(item, "?[", "a loop start with no count word behind it");
        } else if (loopOpen) {
          // The outer loop's state stays as it is, so the next loop end closes the outer loop with
          // the outer count.
          problem(item, "?[" + std::to_string(*item.argument), "a loop start inside an open loop");
        } else if (!loopCloses(items, i) && *item.argument != 0) {
          // The count is written only by the loop end's token, so without an end a nonzero count
          // would vanish from the text. A count of 0 loses nothing and passes, leaving the loop
          // open for the note after the pass.
          problem(item, "?[" + std::to_string(*item.argument),
                  "a loop never closed, with a count word of " + std::to_string(*item.argument));
        } else {
          filler.add(std::string(kLoopStartToken));
          loopOpen = true;
          openLoopIndex = item.index;
          openLoopCount = *item.argument;
        }
        break;
      case ItemKind::LoopEnd:
        if (!loopOpen) {
          problem(item, "?]", "a loop end with no loop open");
        } else {
          // Cleared even when the count turns out to be 0, so a later loop start is not taken for
          // a nested one.
          loopOpen = false;
          if (openLoopCount == 0) {
            problem(item, "?]0", "a loop count of 0");
          } else {
            filler.add(loopEndToken(openLoopCount));
          }
        }
        break;
      case ItemKind::Other:
        problem(item, printed("?0x%04X", item.value),
                printed("the word 0x%04X, neither a frame nor a command", item.value));
        break;
    }
  }
  result.lines = filler.finish();
  // Only a loop with a count of 0 can still be open here, as the pass refuses other unclosed ones.
  // The note is added after the filler has finished, so it stands on its own line and is not
  // wrapped.
  if (loopOpen) {
    SequenceRemark note{openLoopIndex, "[", "the loop opened by word " + std::to_string(openLoopIndex) +
                                                " is never closed"};
    result.lines.push_back("> " + note.text);
    result.notes.push_back(std::move(note));
  }
  return result;
}

TitleLine disassembleTitle(std::span<const std::uint8_t> field) {
  TitleLine result;
  result.text = decodeTextField(field);
  const std::size_t end = result.text.size();
  // Encoding stops at a title byte 0xFF: it becomes the zero byte and the
  // title's bytes behind it stay as they are, up to the title's own end.
  std::size_t rawEnd = end + 1;
  while (rawEnd < field.size() && field[rawEnd] != 0) ++rawEnd;
  // If the decoded text is AB and the field holds A B 0 C D 0, end is 2 and rawEnd 5, and the
  // title becomes AB, 0xFF, CD. When the text fills the whole field, rawEnd is one past its size,
  // so neither this branch nor the loop below reads anything.
  if (rawEnd > end + 1 && rawEnd <= field.size()) {
    result.text.push_back('\xFF');
    for (std::size_t i = end + 1; i < rawEnd; ++i) result.text.push_back(static_cast<char>(field[i]));
  }
  for (std::size_t i = rawEnd; i < field.size(); ++i) {
    if (field[i] != 0) {
      result.problem = "the title field holds bytes behind its end that no title leaves there";
      break;
    }
  }
  for (std::size_t i = 0; i < result.text.size(); ++i) {
    const char c = result.text[i];
    const char* name = c == '\r' ? "a carriage return" : c == '\n' ? "a line feed" : c == '\x1A' ? "a Ctrl-Z" : nullptr;
    if (name) {
      // Only the first problem is kept, and one found behind the title's end goes before these,
      // but each such character is still replaced.
      if (result.problem.empty()) {
        result.problem = std::string("the title holds ") + name + " (character " + std::to_string(i + 1) +
                         "), which a script line cannot carry";
      }
      result.text[i] = '?';
    }
  }
  // Only the first character matters, as a ">" further on does not make the line a comment.
  if (!result.text.empty() && result.text.front() == kCommentMark) {
    if (result.problem.empty()) result.problem = "the title begins with '>', which makes its line a comment";
    result.text.front() = '?';
  }
  return result;
}

}  // namespace kinetor::kx
