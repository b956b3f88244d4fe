#include "browser/drive_directory.h"

#include <string>
#include <utility>

#include "screens/status_box.h"

namespace kinetor::browser {
namespace {

// A host path can outgrow DOS's 80-byte buffer; asked with room for any
// path, such a directory shows as too long rather than as unreadable.
constexpr int kLongestPath = 4096;  // PATH_MAX on Linux

std::string driveOnly(dos::DosServices& dos) {
  return std::string(1, static_cast<char>('A' + dos.getCurrentDrive())) + ":";
}

}  // namespace

void showCurrentDirectory(BrowserContext& context) {
  terminal::Console& console = context.console;
  std::string text;
  const MessageCode pending = context.session.pendingMessage;
  if (pending == DiskError || pending == DeviceError) {
    // The drive may be the one that failed: ask only for its number.
    text = driveOnly(context.dos);
  } else if (auto directory = context.dos.getCurrentDirectory(kLongestPath)) {
    text = std::move(*directory);
  } else {
    text = driveOnly(context.dos);
  }
  console.putText(kDirectoryColumn, kDirectoryRow, std::string(kDirectoryCells, ' '));
  if (text.size() >= static_cast<std::size_t>(kDirectoryCells)) {
    console.putText(kDirectoryColumn, kDirectoryRow,
                    promptText(context.session.language, Prompt::TooLong));
  } else {
    console.putText(kDirectoryColumn, kDirectoryRow, text);
  }
}

bool changeDrive(BrowserContext& context) {
  terminal::Console& console = context.console;
  const Language language = context.session.language;
  screens::showStatusText(console, promptText(language, Prompt::NewDrive));
  const terminal::KeyCode key = terminal::toUpperKey(console.readKey());
  screens::clearStatusBox(console);
  if (key == terminal::kKeyEsc || key == terminal::kKeyEnter) {
    screens::showHint(console, language);
    return false;
  }
  if (key < 'A' || key > 'Z') {
    context.session.pendingMessage = InvalidCharacter;
    return false;
  }
  const auto drive = static_cast<std::uint8_t>(key - 'A');
  const std::uint8_t drives = context.dos.selectDrive(drive);
  if (drives < drive || context.dos.getCurrentDrive() != drive) {
    context.session.pendingMessage = InvalidDrive;
    return false;
  }
  screens::showHint(console, language);
  return true;
}

void enterSelectedDirectory(BrowserContext& context) {
  const std::string_view text = recordText(context.entries, context.state.selected);
  if (text.empty()) return;
  context.dos.changeDirectory(text.substr(1));
}

}  // namespace kinetor::browser
