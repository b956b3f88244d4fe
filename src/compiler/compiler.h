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
  std::string hint;          // the plain fix, when there is one: "write D30"
  int columnOffset = 0;      // characters of the line before lineText: a long line is read in pieces
};

// Something a sound compile changed or left out without a fault: a token
// read only in part, a loop left open, a title cut short. The KX file is the
// same with or without it; only a command line says it.
struct Warning {
  int line = 0;              // 1-based line of the script, 0 when none applies
  int column = 0;            // 1-based column, 0 for none
  std::string text;          // DOS text, in the compile's language
};

// A file a compile read: its KX file may not be the same file.
struct InputRead {
  FileIdentity identity;
  std::string name;  // its DOS name, as the script gives it
  bool script = false;  // else a screen file
};

// Which warnings a compile looks for. Off reads nothing for them (the
// full-screen program shows only its catalogue's messages); Fail keeps the
// KX file from being written or replaced when there is any.
enum class WarningMode : std::uint8_t { Off, Collect, Fail };

inline constexpr int kMaxPartlyReadWarnings = 10;  // a script; then one count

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
  // Asked before each line of the script is read: true stops the compile,
  // which then replaces nothing (a signal is ending the program).
  std::function<bool()> stopRequested;
  // Asked once the script is read, before the KX file is written: a text
  // says why it must not be, and the compile fails with CannotCreateOutput.
  std::function<std::string()> checkBeforeWriting;
  Diagnostic diagnostic;
  // The script and the screen files the last compile read, as far as the
  // services know them; and those of the compiles before it in the same run
  // (compile A.KXS B.KXS), which its KX file may not replace either. The
  // caller that runs several compiles as one adds the first to the second.
  std::vector<InputRead> inputs;
  std::vector<InputRead> earlierInputs;
  WarningMode warningMode = WarningMode::Off;
  std::vector<Warning> warnings;  // of the last compile, in the script's order
  // The last compile was sound but, its warnings being errors, wrote nothing.
  bool keptBackByWarnings = false;
  std::size_t authorLength = 0;  // characters of the author's name as given
  int sequenceLineNumber = 0;    // of sequenceLine
  int sequenceColumnOffset = 0;  // characters of its line before sequenceLine
  int partlyReadTokens = 0;      // of the sequence being compiled
  int loopStartLine = 0;         // where the open loop's "[" stands
  int loopStartColumn = 0;
};

// Sets authorName from the author's name (cut to 20 characters), encoded.
// `givenLength`, the characters of the name before any cut, makes each
// compile warn when it is more than 20.
void setAuthorName(CompilerState& state, std::string_view name, std::size_t givenLength = 0);

// Compiles the script `scriptName` (a DOS file name) into its KX file: 0 on
// success, else the MessageCode of the first fault. With warnings looked for,
// state.warnings holds those found up to the end or the fault; under
// WarningMode::Fail a sound compile with any returns 0 with nothing written
// and keptBackByWarnings set.
MessageCode compileScript(CompilerState& state, dos::DosServices& dos, std::string_view scriptName);

// Compiles as compileScript does, but the KX file's bytes go to `kx`: no
// file is written or replaced.
MessageCode compileScriptInMemory(CompilerState& state, dos::DosServices& dos, std::string_view scriptName,
                                  std::string& kx);

// Reads the script as compileScript does up to the end of its image list,
// writing nothing: state.outputName, state.imageNames and state.screenCount
// name its KX file and the screen files it reads. 0, or the first fault's code.
MessageCode readScriptInputs(CompilerState& state, dos::DosServices& dos, std::string_view scriptName);

// Whether the script's KX file is missing or older than the script or any
// screen file it names, as make decides: then it is to be compiled. So is a
// script that cannot be read that far, or that names a screen file not
// there, for its compile to say what is wrong.
bool compileIsDue(CompilerState& state, dos::DosServices& dos, std::string_view scriptName);

}  // namespace kinetor::compiler
