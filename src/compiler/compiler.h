// The script compiler: reads a script (.KXS), compiles its play sequence and
// writes the KX animation file beside it. No screen, no terminal: the result
// is a MessageCode, and a Diagnostic tells a command-line user what and where.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_identity.h"
#include "dos/dos_services.h"
#include "kx/kx_format.h"
#include "core/message_catalogue.h"
#include "core/message_code.h"

namespace kinetor::compiler {

inline constexpr int kLineBufferSize = 255;

// What the user is not told on the main screen but a compiler on the command
// line says: where the fault is and why. Filling it never changes the result.
struct Diagnostic {
  int line = 0;              // 1-based line of the script, 0 when none applies
  std::string lineText;      // that line as read, without its line end
  int column = 0;            // 1-based column of the offending token, 0 for none
  int length = 0;            // the token's length
  std::string detail;        // "9: frame beyond the limit of 8", "WALK2.SCI: missing", ...
};

// A sequence token accepted from its start alone: the rest was not read.
struct UnreadToken {
  int line = 0;              // 1-based line of the script
  int column = 0;            // 1-based column of the token
  std::string token;         // as in the script, CR and LF dropped
  std::size_t readLength = 0;  // how much of it was read
};

// A file a compile read: its KX file may not be the same file.
struct InputRead {
  FileIdentity identity;
  std::string name;  // its DOS name, as the script gives it
  bool script = false;  // else a screen file
};

// The compiler's one record, shared by the reader, the sequence compiler and
// the writer. It is large (the sequence alone is 20000 bytes): keep one.
struct CompilerState {
  char title[kLineBufferSize] = {};
  char outputName[kLineBufferSize] = {};
  char scriptName[kLineBufferSize] = {};  // what outputName was made from; the KX file is named after it
  kx::ImageFormat format = kx::Large;
  char imageNames[kx::kMaxScreens + 1][kLineBufferSize] = {};
  std::uint8_t screenCount = 0;
  int imageLines[kx::kMaxScreens + 1] = {};  // the script line of each name, for diagnostics
  char sequenceLine[kLineBufferSize] = {};
  std::array<kx::SequenceWord, kx::kMaxSequenceWords> sequence{};
  std::uint16_t sequenceLength = 0;
  std::uint8_t loopOpen = 0;
  std::uint16_t loopCountIndex = 0;
  std::array<std::uint8_t, kx::kTextFieldSize> authorName{};  // already encoded
  Language language = Language::English;  // of the diagnostic's detail
  // Where the KX file goes when not beside its script (compile -o): opens
  // its replacement, or says why it cannot. Unset: beside the script.
  std::function<std::unique_ptr<dos::DosFile>(std::string& why)> openOutput;
  std::string outputLabel;  // how diagnostics name that file, as DOS text
  Diagnostic diagnostic;
  // The script and the screen files the last compile read, as far as the
  // services know them; and those of the compiles before it in the same run
  // (compile A.KXS B.KXS), which its KX file may not replace either. The
  // caller that runs several compiles as one adds the first to the second.
  std::vector<InputRead> inputs;
  std::vector<InputRead> earlierInputs;
  int unreadTokens = 0;  // of the last compile's sequence
  UnreadToken firstUnread;
};

// Sets authorName from the author's name (cut to 20 characters), encoded.
void setAuthorName(CompilerState& state, std::string_view name);

// Compiles the script `scriptName` (a DOS file name) into its KX file: 0 on
// success, else the MessageCode of the first fault.
MessageCode compileScript(CompilerState& state, dos::DosServices& dos, std::string_view scriptName);

}  // namespace kinetor::compiler
