#include "compiler/script_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "compiler/file_probe.h"
#include "dos/memory_file.h"
#include "core/ascii.h"
#include "compiler/kx_writer.h"
#include "compiler/sequence_compiler.h"
#include "kx/kx_format.h"
#include "kx/sequence_grammar.h"

namespace kinetor::compiler {
namespace {

// A slot holds the name, ".SCI" and its zero byte.
constexpr std::size_t kMaxImageNameLength = kLineBufferSize - kx::kScreenFileExtension.size() - 1;

// Lines of the script as DOS text, 254 characters at most to a read. Counts
// physical lines: a read that stops short of its line feed leaves the rest of
// the line to the next read, with the same number.
class ScriptLines {
 public:
  ScriptLines(dos::DosFile& file, const std::function<bool()>& stopRequested)
      : file_(file), stopRequested_(stopRequested) {}

  // Reads into a 255-byte buffer, zeroed first so that the bytes behind the
  // text are zero and a line feed found in it is this line's.
  bool read(char* buffer) {
    if (stopRequested_ && stopRequested_()) {
      stopped_ = true;
      return false;
    }
    std::memset(buffer, 0, kLineBufferSize);
    if (!file_.readLine(buffer, kLineBufferSize)) return false;
    number_ = nextNumber_;
    const char* lineFeed = static_cast<const char*>(std::memchr(buffer, '\n', kLineBufferSize));
    // A piece that follows one without its line feed starts where that one stopped.
    offset_ = ended_ ? 0 : offset_ + taken_;
    ended_ = lineFeed != nullptr;
    taken_ = ended_ ? static_cast<int>(lineFeed - buffer) : kLineBufferSize - 1;
    if (ended_) ++nextNumber_;
    const std::size_t length = strnlen(buffer, kLineBufferSize);
    text_.assign(buffer, length);
    if (!text_.empty() && text_.back() == '\n') text_.pop_back();
    // Zero bytes pass through as data: what the read took beyond the first
    // is the line's too, though its text ends there. The buffer was zeroed,
    // so on a line without a line feed trailing zero bytes hide nothing.
    const std::size_t end = ended_ ? static_cast<std::size_t>(lineFeed - buffer) : lastNonZero(buffer) + 1;
    hiddenBytes_ = end > length ? end - length - 1 : 0;
    hidesLineFeed_ = ended_ && static_cast<std::size_t>(lineFeed - buffer) > length;
    return true;
  }

  int number() const { return number_; }      // of the last line read, 0 before any
  // Characters of the line before this piece: columns in the file are this
  // much past those in text().
  int offset() const { return offset_; }
  const std::string& text() const { return text_; }  // as read, without its line feed
  bool endedWithLineFeed() const { return ended_; }
  // Bytes behind a zero byte that ended the text, the line feed left out.
  std::size_t hiddenBytes() const { return hiddenBytes_; }
  // The line feed stands behind such a zero byte.
  bool hidesLineFeed() const { return hidesLineFeed_; }
  bool stopped() const { return stopped_; }

 private:
  dos::DosFile& file_;
  const std::function<bool()>& stopRequested_;
  bool stopped_ = false;
  static std::size_t lastNonZero(const char* buffer) {
    std::size_t at = kLineBufferSize - 1;
    while (at > 0 && buffer[at] == '\0') --at;
    return at;
  }

  int number_ = 0;
  int nextNumber_ = 1;
  bool ended_ = true;  // the first read starts a line
  int offset_ = 0;
  int taken_ = 0;
  std::size_t hiddenBytes_ = 0;
  bool hidesLineFeed_ = false;
  std::string text_;
};

bool isComment(const char* line) { return line[0] == kx::kCommentMark; }

// The line's text loses its last character: its line feed, or on a last line
// without one (or a 254-character piece) a character of the text itself.
void removeLastCharacter(char* line) {
  const std::size_t length = strnlen(line, kLineBufferSize);
  if (length > 0) line[length - 1] = '\0';
}

class ScriptReader {
 public:
  // `inputsOnly`: the reading stops behind the image list, and nothing is written.
  ScriptReader(CompilerState& state, dos::DosServices& dos, std::string_view scriptName, bool inputsOnly)
      : state_(state), dos_(dos), scriptName_(scriptName), inputsOnly_(inputsOnly) {}

  MessageCode run() {
    state_.diagnostic = {};
    state_.warnings.clear();
    state_.keptBackByWarnings = false;
    state_.partlyReadTokens = 0;
    const MessageCode code = compile();
    const int more = state_.partlyReadTokens - kMaxPartlyReadWarnings;
    // The sequence compiler left the place of the first one past the tenth.
    for (Warning& warning : state_.warnings) {
      if (warning.text.empty()) warning.text = text(Detail::MorePartlyRead, {std::to_string(more)});
    }
    // Found section by section, the palettes' last: told in the script's order.
    std::stable_sort(state_.warnings.begin(), state_.warnings.end(), [](const Warning& a, const Warning& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return code;
  }

 private:
  MessageCode compile() {
    // The name and the KX file's name (one character less) must fit their
    // buffers; DOS itself takes far shorter paths.
    if (scriptName_.empty() || scriptName_.size() >= kLineBufferSize) {
      return fail(FileNotFound, std::string(scriptName_) + ": " + text(Detail::NotUsableName));
    }
    state_.inputs.clear();
    std::unique_ptr<dos::DosFile> script = dos_.openFile(scriptName_, dos::OpenMode::ReadWriteText);
    if (!script) {
      return fail(FileNotFound,
                  std::string(scriptName_) + ": " +
                      describeFileFault(dos_, state_.language, scriptName_, Detail::CannotBeOpened));
    }
    if (const auto identity = script->identity()) state_.inputs.push_back({*identity, std::string(scriptName_), true});
    if (state_.authorLength > kx::kTextFieldSize) {
      std::string kept(kx::kTextFieldSize, '\0');
      for (std::size_t at = 0; at < kept.size(); ++at) kept[at] = static_cast<char>(~state_.authorName[at]);
      warn(0, 0, text(Detail::AuthorCut, {std::to_string(state_.authorLength), std::to_string(kx::kTextFieldSize),
                                          kept}));
    }
    ScriptLines lines(*script, state_.stopRequested);
    const MessageCode code = readScript(lines);
    if (lines.stopped()) {
      state_.diagnostic = {};
      return CannotCreateOutput;  // nothing was made
    }
    if (code != NoMessage || inputsOnly_) return code;
    script.reset();
    if (state_.checkBeforeWriting) {
      if (std::string why = state_.checkBeforeWriting(); !why.empty()) return fail(CannotCreateOutput, std::move(why));
    }
    return writeKxFile(state_, dos_);
  }

  MessageCode readScript(ScriptLines& lines) {
    if (MessageCode code = readTitle(lines)) return code;
    std::memcpy(state_.outputName, scriptName_.data(), scriptName_.size());
    state_.outputName[scriptName_.size() - 1] = '\0';
    std::memcpy(state_.scriptName, scriptName_.data(), scriptName_.size());
    state_.scriptName[scriptName_.size()] = '\0';
    if (MessageCode code = readFormat(lines)) return code;
    if (MessageCode code = readImageList(lines)) return code;
    if (inputsOnly_) return NoMessage;
    return readSequence(lines);
  }

  void warn(int line, int column, std::string warning) {
    if (state_.warningMode == WarningMode::Off) return;
    state_.warnings.push_back({line, column, std::move(warning)});
  }

  // A zero byte ends a line's text: what stood behind it is silently gone,
  // and where the line feed was behind it too, the line's last character
  // goes in its place.
  void warnOfZeroByte(const ScriptLines& lines, bool losesLastCharacter) {
    const bool takesCharacter = losesLastCharacter && lines.hidesLineFeed() && !lines.text().empty();
    if (lines.hiddenBytes() == 0 && !takesCharacter) return;
    std::string warning = text(Detail::NulEndsText);
    if (lines.hiddenBytes() != 0) warning += text(Detail::NulHidesBytes, {std::to_string(lines.hiddenBytes())});
    if (takesCharacter) warning += text(Detail::NulTakesLastCharacter);
    warn(lines.number(), lines.offset() + static_cast<int>(lines.text().size()) + 1, std::move(warning));
  }

  // The next line that is not a comment, into `buffer`.
  static bool readNonComment(ScriptLines& lines, char* buffer) {
    do {
      if (!lines.read(buffer)) return false;
    } while (isComment(buffer));
    return true;
  }

  MessageCode readTitle(ScriptLines& lines) {
    if (!readNonComment(lines, state_.title)) return failAtEnd(lines, InvalidTitle, text(Detail::NoTitleLine));
    warnOfZeroByte(lines, true);
    removeLastCharacter(state_.title);
    // The KX head keeps 20 bytes of this buffer: nothing of a zero byte's
    // tail inside the line may show behind the title.
    const std::size_t length = strnlen(state_.title, kLineBufferSize);
    std::memset(state_.title + length, 0, kLineBufferSize - length);
    if (length > kx::kTextFieldSize) {
      warn(lines.number(), kx::kTextFieldSize + 1,
           text(Detail::TitleCut, {std::to_string(length), std::to_string(kx::kTextFieldSize),
                                   std::string_view(state_.title, kx::kTextFieldSize)}));
    }
    return NoMessage;
  }

  MessageCode readFormat(ScriptLines& lines) {
    char line[kLineBufferSize];
    if (!readNonComment(lines, line)) return failAtEnd(lines, InvalidFormat, text(Detail::NoFormatLine));
    warnOfZeroByte(lines, true);
    removeLastCharacter(line);
    const std::string given(line);
    if (parseFormat(given, state_.format)) return NoMessage;
    std::string detail = this->text(Detail::NotAFormat, {given.empty() ? this->text(Detail::EmptyLine) : given});
    if (!lines.endedWithLineFeed()) detail += this->text(Detail::LostLastCharacter);
    return failAtLine(lines, InvalidFormat, std::move(detail), given.empty() ? 0 : 1,
                      static_cast<int>(given.size()));
  }

  MessageCode readImageList(ScriptLines& lines) {
    for (int slot = 0;; ++slot) {
      char* name = state_.imageNames[slot];
      do {
        if (!lines.read(name)) return failAtEnd(lines, ImageNamesError, text(Detail::NoImageListEnd));
      } while (isComment(name));
      warnOfZeroByte(lines, true);
      removeLastCharacter(name);
      const std::size_t length = strnlen(name, kLineBufferSize);
      const bool endLine = name[0] == '\0' || name[0] == kx::kEndLineMark;
      if (endLine) {
        // Nothing reads the end line's slot; it keeps ".SCI" when that fits.
        if (length <= kMaxImageNameLength) appendExtension(name, length);
        state_.imageLines[slot] = lines.number();
        state_.screenCount = static_cast<std::uint8_t>(slot);
        return NoMessage;
      }
      if (slot == kx::kMaxScreens) {
        return failAtLine(lines, ImageNamesError,
                          text(Detail::TooManyScreenFiles, {std::to_string(kx::kMaxScreens)}), 1,
                          static_cast<int>(length));
      }
      if (length > kMaxImageNameLength) {
        return failAtLine(lines, ImageNamesError,
                          text(Detail::ScreenNameTooLong,
                               {std::to_string(length), std::to_string(kMaxImageNameLength)}),
                          1, static_cast<int>(length));
      }
      appendExtension(name, length);
      state_.imageLines[slot] = lines.number();
    }
  }

  // With its zero byte: what stood behind a zero byte inside the line must
  // not become a part of the name.
  static void appendExtension(char* name, std::size_t length) {
    std::memcpy(name + length, kx::kScreenFileExtension.data(), kx::kScreenFileExtension.size());
    name[length + kx::kScreenFileExtension.size()] = '\0';
  }

  MessageCode readSequence(ScriptLines& lines) {
    state_.sequenceLength = 0;
    state_.loopOpen = 0;
    state_.loopCountIndex = 0;
    for (;;) {
      if (!lines.read(state_.sequenceLine)) {
        return failAtEnd(lines, InvalidSequenceCharacter, text(Detail::NoSequenceEnd));
      }
      if (state_.sequenceLine[0] == kx::kEndLineMark) {
        endSequence();
        return NoMessage;
      }
      if (isComment(state_.sequenceLine)) continue;
      // The line feed is a blank to the tokens: only what it hid counts.
      warnOfZeroByte(lines, false);
      state_.sequenceLineNumber = lines.number();
      state_.sequenceColumnOffset = lines.offset();
      if (compileSequenceLine(state_) != 0) {
        // compileSequenceLine has said which token and why.
        state_.diagnostic.line = lines.number();
        state_.diagnostic.lineText = lines.text();
        state_.diagnostic.columnOffset = lines.offset();
        return InvalidSequence;
      }
    }
  }

  void endSequence() {
    if (state_.loopOpen) warn(state_.loopStartLine, state_.loopStartColumn, text(Detail::LoopNeverClosed));
  }

  MessageCode fail(MessageCode code, std::string detail) {
    state_.diagnostic.detail = std::move(detail);
    return code;
  }

  std::string text(Detail detail, std::initializer_list<std::string_view> values = {}) const {
    return detailText(state_.language, detail, values);
  }

  // A fault found when the text ended: points at the last line there was.
  MessageCode failAtEnd(const ScriptLines& lines, MessageCode code, std::string detail) {
    state_.diagnostic.line = lines.number();
    return fail(code, std::move(detail));
  }

  MessageCode failAtLine(const ScriptLines& lines, MessageCode code, std::string detail, int column,
                         int length) {
    Diagnostic& d = state_.diagnostic;
    d.line = lines.number();
    d.lineText = lines.text();
    d.column = column;
    d.columnOffset = lines.offset();
    d.length = length;
    return fail(code, std::move(detail));
  }

  CompilerState& state_;
  dos::DosServices& dos_;
  std::string_view scriptName_;
  bool inputsOnly_;
};

}  // namespace

bool parseFormat(std::string_view text, kx::ImageFormat& format) {
  for (std::size_t index = 0; index < std::size(kx::kFormatKeywords); ++index) {
    const std::string_view keyword = kx::kFormatKeywords[index];
    if (text.size() != keyword.size()) continue;
    bool same = true;
    for (std::size_t at = 0; at < text.size() && same; ++at) same = upperAscii(text[at]) == keyword[at];
    if (same) {
      format = static_cast<kx::ImageFormat>(index);
      return true;
    }
  }
  return false;
}

MessageCode compileScript(CompilerState& state, dos::DosServices& dos, std::string_view scriptName) {
  return ScriptReader(state, dos, scriptName, false).run();
}

MessageCode compileScriptInMemory(CompilerState& state, dos::DosServices& dos, std::string_view scriptName,
                                  std::string& kx) {
  auto openOutput = std::exchange(state.openOutput, [&kx](std::string&) -> std::unique_ptr<dos::DosFile> {
    return std::make_unique<dos::MemoryFile>(kx);
  });
  // Named as the KX file would be, should the memory run out.
  std::string label = std::exchange(state.outputLabel, std::string(scriptName.substr(0, scriptName.size() - 1)));
  const MessageCode code = compileScript(state, dos, scriptName);
  state.openOutput = std::move(openOutput);
  state.outputLabel = std::move(label);
  return code;
}

MessageCode readScriptInputs(CompilerState& state, dos::DosServices& dos, std::string_view scriptName) {
  return ScriptReader(state, dos, scriptName, true).run();
}

bool compileIsDue(CompilerState& state, dos::DosServices& dos, std::string_view scriptName) {
  if (readScriptInputs(state, dos, scriptName) != NoMessage) return true;
  const std::optional<std::int64_t> made = dos.modificationTime(state.outputName);
  if (!made) return true;
  const auto newer = [&](std::string_view input) {
    const std::optional<std::int64_t> written = dos.modificationTime(input);
    return !written || *written > *made;
  };
  if (newer(scriptName)) return true;
  for (int screen = 0; screen < state.screenCount; ++screen) {
    if (newer(state.imageNames[screen])) return true;
  }
  return false;
}

}  // namespace kinetor::compiler
