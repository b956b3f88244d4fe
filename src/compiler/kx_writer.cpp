#include "compiler/kx_writer.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "compiler/file_probe.h"
#include "core/ascii.h"
#include "kx/kx_format.h"

namespace kinetor::compiler {
namespace {

class KxWriter {
 public:
  KxWriter(CompilerState& state, dos::DosServices& dos) : state_(state), dos_(dos) {}

  MessageCode run() {
    kx::encodeText(state_.title);
    // One screen at a time passes through this buffer; it is had before the
    // KX file is created, so a shortage is reported with nothing written.
    screen_ = dos_.allocateMemory(kx::kScreenSize);
    if (!screen_) return fail(NotEnoughMemory, text(Detail::NoScreenBuffer));
    // The new content is written beside the old file and only takes its place
    // on commit: a write that fails half-way loses nothing the user had.
    if (state_.openOutput) {
      std::string why;
      output_ = state_.openOutput(why);
      if (!output_) return fail(CannotCreateOutput, outputLabel() + ": " + why);
    } else {
      output_ = dos_.createReplacementFor(state_.outputName, state_.scriptName);
      if (!output_) {
        return fail(CannotCreateOutput, outputLabel() + ": " + describeCreateFault(dos_, state_.language, state_.outputName));
      }
    }
    // The KX file takes the place of what stands at its name: never of a
    // file the compile reads, whatever name, link or alias led there.
    replaced_ = output_->identity();
    for (const std::vector<InputRead>* read : {&state_.earlierInputs, &state_.inputs}) {
      for (const InputRead& input : *read) {
        if (MessageCode code = refuseIfReplaced(input)) return code;
      }
    }
    if (MessageCode code = writeHeader()) return code;
    for (int index = 0; index < state_.screenCount; ++index) {
      if (MessageCode code = copyScreenFile(index)) return code;
    }
    if (MessageCode code = writeSequence()) return code;
    // Dropped uncommitted, the new content leaves the old file as it was.
    if (state_.warningMode == WarningMode::Fail && !state_.warnings.empty()) {
      state_.keptBackByWarnings = true;
      return NoMessage;
    }
    if (output_->commit() != 0) {
      return fail(OutputWriteError, outputLabel() + ": " + text(Detail::CannotBePutInPlace));
    }
    return NoMessage;
  }

 private:
  MessageCode writeHeader() {
    const std::uint8_t first = kx::kKxFirstByte;
    const std::uint8_t format = state_.format;
    const std::uint8_t screens = state_.screenCount;
    // Low byte first, whatever the host: 300 words are stored as 0x2C, 0x01. The length counts
    // words, not bytes.
    const std::uint8_t length[2] = {static_cast<std::uint8_t>(state_.sequenceLength & 0xFF),
                                    static_cast<std::uint8_t>(state_.sequenceLength >> 8)};
    const std::uint8_t extraLength[2] = {0, 0};
    // Field by field, as the head has always been written.
    if (!write(&first, 1) || !write(&format, 1) || !write(state_.title, kx::kTextFieldSize) ||
        !write(state_.authorName.data(), kx::kTextFieldSize) || !write(&screens, 1) ||
        !write(length, sizeof length) || !write(extraLength, sizeof extraLength)) {
      return writeFailed();
    }
    return NoMessage;
  }

  MessageCode copyScreenFile(int index) {
    const char* name = state_.imageNames[index];
    const int line = state_.imageLines[index];
    std::unique_ptr<dos::DosFile> file = dos_.openFile(name, dos::OpenMode::ReadWriteBinary);
    if (!file) return screenFileFailed(name, line, Detail::CannotBeOpened);
    if (const auto identity = file->identity()) {
      state_.inputs.push_back({*identity, name, false});
      if (MessageCode code = refuseIfReplaced(state_.inputs.back())) return code;
    }
    if (index == 0) {
      if (file->seekFile(kx::kScreenFilePaletteOffset) != 0) {
        return screenFileFailed(name, line, Detail::CannotBePositioned);
      }
      if (file->readBlock(palette_, sizeof palette_, 1) != 1) {
        return screenFileFailed(name, line, Detail::CannotBeRead, kx::kScreenFileMinimumSize);
      }
      if (!write(palette_, sizeof palette_)) return writeFailed();
    } else if (state_.warningMode != WarningMode::Off) {
      comparePalette(*file, index);
    }
    if (file->seekFile(kx::kScreenFilePixelOffset) != 0) {
      return screenFileFailed(name, line, Detail::CannotBePositioned);
    }
    if (file->readBlock(screen_.get(), kx::kScreenSize, 1) != 1) {
      return screenFileFailed(name, line, Detail::CannotBeRead, kx::kScreenFileMinimumSize);
    }
    file.reset();
    if (!write(screen_.get(), kx::kScreenSize)) return writeFailed();
    return NoMessage;
  }

  // The KX file holds the first screen file's palette for every screen: one
  // drawn with another shows in wrong colours. A palette that cannot be read
  // is passed over; the pixels' read says why.
  void comparePalette(dos::DosFile& file, int index) {
    std::uint8_t palette[kx::kPaletteSize];
    if (file.seekFile(kx::kScreenFilePaletteOffset) != 0 || file.readBlock(palette, sizeof palette, 1) != 1) return;
    if (std::memcmp(palette, palette_, sizeof palette) == 0) return;
    state_.warnings.push_back({state_.imageLines[index], 1,
                               text(Detail::PaletteDiffers, {state_.imageNames[index], state_.imageNames[0]})});
  }

  MessageCode writeSequence() {
    if (state_.sequenceLength == 0) return NoMessage;
    // Little-endian whatever the host; the screen buffer is free by now and
    // holds the 20000 bytes of a full sequence.
    std::uint8_t* bytes = screen_.get();
    for (int at = 0; at < state_.sequenceLength; ++at) {
      // A negative word is taken as its 16-bit pattern: -2 becomes 0xFFFE and is stored as 0xFE,
      // 0xFF.
      const auto word = static_cast<std::uint16_t>(state_.sequence[at]);
      bytes[2 * at] = static_cast<std::uint8_t>(word & 0xFF);
      bytes[2 * at + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    if (!write(bytes, 2u * state_.sequenceLength)) return writeFailed();
    return NoMessage;
  }

  bool write(const void* data, std::size_t size) {
    if (output_->writeBlock(data, size, 1) != 1) return false;
    // Counts whole blocks only, so writeFailed() names the offset at which the failed block began.
    written_ += size;
    return true;
  }

  MessageCode writeFailed() {
    const dos::FileFault fault = output_->writeFault();
    if (fault == dos::FileFault::Unknown) {
      return fail(OutputWriteError, outputLabel() + ": " + text(Detail::WriteFailedAt, {std::to_string(written_)}));
    }
    const std::string why = faultText(state_.language, fault, Detail::WriteFailedAt);
    return fail(OutputWriteError,
                outputLabel() + ": " + text(Detail::WriteFailedBecause, {std::to_string(written_), why}));
  }

  MessageCode screenFileFailed(const char* name, int line, Detail otherwise,
                               std::uint32_t neededSize = 0) {
    Diagnostic& d = state_.diagnostic;
    d.line = line;
    const std::string_view shown(name);
    d.lineText = std::string(shown.substr(0, shown.size() >= 4 ? shown.size() - 4 : 0));
    d.column = d.lineText.empty() ? 0 : 1;
    d.length = static_cast<int>(d.lineText.size());
    d.detail = std::string(name) + ": " + describeFileFault(dos_, state_.language, name, otherwise, neededSize);
    // PIC.SCI in the list is looked up as PIC.SCI.SCI.
    const std::string_view written = d.lineText;
    const std::size_t extension = kx::kScreenFileExtension.size();
    if (otherwise == Detail::CannotBeOpened && written.size() > extension &&
        equalsIgnoringCase(written.substr(written.size() - extension), kx::kScreenFileExtension) &&
        d.detail.ends_with(text(Detail::Missing))) {
      d.hint = text(Detail::WithoutExtension);
    }
    return ImageReadError;
  }

  MessageCode refuseIfReplaced(const InputRead& input) {
    if (!replaced_ || input.identity != *replaced_) return NoMessage;
    return fail(CannotCreateOutput,
                outputLabel() + ": " + text(input.script ? Detail::SameAsScript : Detail::SameAsScreenFile, {input.name}));
  }

  std::string outputLabel() const { return state_.openOutput ? state_.outputLabel : std::string(state_.outputName); }

  std::string text(Detail detail, std::initializer_list<std::string_view> values = {}) const {
    return detailText(state_.language, detail, values);
  }

  MessageCode fail(MessageCode code, std::string detail) {
    // Sets the detail alone; line and column stay as earlier steps left them.
    state_.diagnostic.detail = std::move(detail);
    return code;
  }

  CompilerState& state_;
  dos::DosServices& dos_;
  std::unique_ptr<std::uint8_t[]> screen_;
  std::uint8_t palette_[kx::kPaletteSize] = {};  // the first screen file's
  std::unique_ptr<dos::DosFile> output_;
  std::optional<FileIdentity> replaced_;
  std::uint64_t written_ = 0;
};

}  // namespace

MessageCode writeKxFile(CompilerState& state, dos::DosServices& dos) {
  // The writer is a temporary, so its buffer and output handle are released on return, committed
  // or not.
  return KxWriter(state, dos).run();
}

}  // namespace kinetor::compiler
