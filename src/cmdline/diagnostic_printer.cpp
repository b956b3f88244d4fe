#include "cmdline/diagnostic_printer.h"

#include <string_view>

#include "cmdline/printable.h"
#include "core/cp437.h"
#include "dos/dos_path.h"
#include "kx/kx_format.h"
#include "platform/platform.h"

namespace kinetor::cmdline {
namespace {

// gcc's choices: bold location, bold red error, bold magenta warning, bold
// cyan note, bold green caret.
constexpr std::string_view kBold = "\033[1m";
constexpr std::string_view kRed = "\033[1;31m";
constexpr std::string_view kMagenta = "\033[1;35m";
constexpr std::string_view kCyan = "\033[1;36m";
constexpr std::string_view kGreen = "\033[1;32m";
constexpr std::string_view kReset = "\033[0m";

// Bytes from the script reach the user's terminal: control bytes (an ESC
// above all) are shown as '?' so a script cannot drive the terminal. The tab
// is kept, and echoed in the caret line, so the caret stays under its token.
// The script's own text is code page 437: its letters above 0x7F are shown as
// their glyphs, one column each as under DOS, which also keeps the raw bytes
// 0x80 to 0x9F, C1 controls to an 8-bit terminal (0x9B is CSI), off it.
std::string printableDosText(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      out += '?';
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += cp437ToUtf8(byte);
    }
  }
  return out;
}

void paint(std::string& out, std::string_view text, std::string_view style, bool colour) {
  if (colour) out += style;
  out += text;
  if (colour) out += kReset;
}

// "FILE:LINE:COLUMN: KIND: " with the parts that apply.
void locate(std::string& out, std::string_view file, int line, int column, std::string_view kind,
            std::string_view style, bool colour) {
  std::string location = cmdline::printableName(file);
  if (line > 0) location += ":" + std::to_string(line);
  if (line > 0 && column > 0) location += ":" + std::to_string(column);
  location += ":";
  paint(out, location, kBold, colour);
  out += ' ';
  paint(out, kind, style, colour);
  out += ' ';
}

// The line as read, then a caret under the token.
void quote(std::string& out, const compiler::Diagnostic& diagnostic, bool colour);

}  // namespace

Language languageFromLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = platform::environmentVariable(variable);
    if (value && *value) return std::string_view(value).starts_with("it") ? Language::Italian : Language::English;
  }
  return Language::English;
}

bool isScriptName(std::string_view file) {
  constexpr std::string_view kExtension = kx::kScriptExtension;
  if (file.size() <= kExtension.size()) return false;
  const std::string_view tail = file.substr(file.size() - kExtension.size());
  const std::size_t slash = file.rfind('/');
  if (slash != std::string_view::npos && slash + 1 == file.size() - kExtension.size()) return false;
  return dos::equalsIgnoringCase(tail, kExtension);
}

bool wantsColour(ColourChoice choice, int fd) {
  if (choice != ColourChoice::Auto) return choice == ColourChoice::Always;
  const char* noColour = platform::environmentVariable("NO_COLOR");
  if (noColour && *noColour) return false;
  return platform::streamShowsColour(fd);
}

std::string formatDiagnostic(std::string_view file, std::string_view text, const compiler::Diagnostic& diagnostic,
                             bool colour) {
  std::string out;
  // The column in the file; the quote and its caret are the piece read.
  const int column = diagnostic.column > 0 ? diagnostic.column + diagnostic.columnOffset : diagnostic.column;
  locate(out, file, diagnostic.line, column, "error:", kRed, colour);
  out += printableDosText(text);
  if (!diagnostic.detail.empty()) out += ": " + printableDosText(diagnostic.detail);
  out += '\n';
  quote(out, diagnostic, colour);
  if (!diagnostic.hint.empty()) {
    locate(out, file, diagnostic.line, column, "note:", kCyan, colour);
    out += printableDosText(diagnostic.hint) + '\n';
  }
  return out;
}

std::string formatWarning(std::string_view file, const compiler::Warning& warning, bool colour) {
  std::string out;
  locate(out, file, warning.line, warning.column, "warning:", kMagenta, colour);
  out += printableDosText(warning.text) + '\n';
  return out;
}

namespace {

void quote(std::string& out, const compiler::Diagnostic& diagnostic, bool colour) {
  if (diagnostic.lineText.empty() && diagnostic.column <= 0) return;
  std::string number = diagnostic.line > 0 ? std::to_string(diagnostic.line) : "";
  if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
  out += number + " | ";
  out += printableDosText(diagnostic.lineText);
  out += '\n';
  if (diagnostic.column <= 0) return;

  // As wide as the number, which outgrows five digits in a long script.
  out += std::string(number.size(), ' ') + " | ";
  const std::size_t before = static_cast<std::size_t>(diagnostic.column - 1);
  for (std::size_t i = 0; i < before; ++i) {
    out += i < diagnostic.lineText.size() && diagnostic.lineText[i] == '\t' ? '\t' : ' ';
  }
  std::string caret = "^";
  if (diagnostic.length > 1) caret.append(static_cast<std::size_t>(diagnostic.length - 1), '~');
  paint(out, caret, kGreen, colour);
  out += '\n';
}

}  // namespace

}  // namespace kinetor::cmdline
