#include "browser/browse.h"

#include <algorithm>
#include <cstring>

#include "browser/drive_directory.h"
#include "browser/grid.h"
#include "screens/help_screen.h"
#include "screens/quit_screen.h"
#include "screens/main_screen.h"
#include "screens/status_box.h"

namespace kinetor::browser {
namespace {

enum class RecordKind { Script, Directory, Placeholder };

RecordKind kindOf(std::string_view text) {
  if (!text.empty() && text.front() == '\\') return RecordKind::Directory;
  if (text.empty() || text.front() == ' ') return RecordKind::Placeholder;
  return RecordKind::Script;
}

std::int16_t toIndex(int value) { return static_cast<std::int16_t>(value); }

// One key of the key table; returns the command it yields, or NoCommand.
CommandCode actOnKey(BrowserContext& context, terminal::KeyCode key) {
  terminal::Console& console = context.console;
  BrowserState& s = context.state;
  auto off = [&] { highlightCell(console, s.selected, false); };
  const RecordKind kind = kindOf(recordText(context.entries, s.selected));

  switch (key) {
    case terminal::kKeyEnter:
      s.remembered = s.selected;
      if (kind == RecordKind::Directory) {
        off();
        s.pageFirst = 1;
        s.remembered = 1;
        return EnterDirectory;
      }
      // The bar stays on while the script compiles.
      return kind == RecordKind::Script ? CompileScript : NoCommand;
    case terminal::kKeyEsc:
      off();
      return screens::confirmQuit(console, context.session.language) ? Quit : NoCommand;
    case terminal::kKeyF1:
      screens::showHelp(console, context.session.language);
      return NoCommand;
    case terminal::kKeyF3:
      off();
      return changeDrive(context) ? DriveChanged : NoCommand;
    case terminal::kKeyF4:
      context.session.language = toggled(context.session.language);
      screens::drawInfoLines(console, context.session.language);
      return NoCommand;
    case terminal::kKeyF5:
    case terminal::kKeyF6:
      s.remembered = s.selected;
      off();
      if (kind != RecordKind::Script) return NoCommand;
      return key == terminal::kKeyF5 ? ListScript : EditScript;
    case terminal::kKeyF7:
      s.remembered = s.selected;
      off();
      return NewScript;
    case terminal::kKeyF10:
      off();
      return DosShell;
    case terminal::kKeyHome:
      off();
      s.selected = 1;
      s.pageFirst = 1;
      return NoCommand;
    case terminal::kKeyUp:
      off();
      if (s.selected > s.pageFirst) {
        s.selected = toIndex(s.selected - 1);
      } else if (s.pageFirst > 2) {
        s.pageFirst = toIndex(s.pageFirst - 2);
        s.remembered = toIndex(s.pageFirst + 1);  // the previous page's last record
      }
      return NoCommand;
    case terminal::kKeyPgUp:
      off();
      if (s.pageFirst > 2) {
        s.pageFirst = toIndex(s.pageFirst - 2);
      } else {
        s.selected = 1;
      }
      return NoCommand;
    case terminal::kKeyLeft:
      off();
      if (s.selected >= s.pageFirst + kRowsPerColumn) s.selected = toIndex(s.selected - kRowsPerColumn);
      return NoCommand;
    case terminal::kKeyRight:
      off();
      if (s.selected + kRowsPerColumn < s.pageFirst + s.pageEntries) {
        s.selected = toIndex(s.selected + kRowsPerColumn);
      }
      return NoCommand;
    case terminal::kKeyEnd:
      off();
      s.pageFirst = s.totalEntries;
      s.remembered = s.totalEntries;
      return NoCommand;
    case terminal::kKeyDown:
      off();
      if (s.selected < s.pageFirst + s.pageEntries - 1) {
        s.selected = toIndex(s.selected + 1);
      } else if (s.pageEntries == kPageSize) {
        s.pageFirst = toIndex(s.pageFirst + kPageSize);
      }
      return NoCommand;
    case terminal::kKeyPgDn:
      off();
      if (s.pageEntries == kPageSize) {
        s.pageFirst = toIndex(s.pageFirst + kPageSize);
      } else {
        s.pageFirst = s.totalEntries;
        s.remembered = s.totalEntries;
      }
      return NoCommand;
    default:
      return NoCommand;
  }
}

}  // namespace

CommandCode browse(BrowserContext& context) {
  terminal::Console& console = context.console;
  BrowserState& s = context.state;
  CommandCode result = NoCommand;
  showCurrentDirectory(context);
  while (result == NoCommand) {
    s.pageEntries = toIndex(drawPage(console, context.entries, s));
    if (s.remembered < s.pageFirst || s.remembered > s.pageFirst + s.pageEntries - 1) {
      s.remembered = s.pageFirst;
    }
    s.selected = s.remembered;
    const std::int16_t pageOnView = s.pageFirst;
    while (s.pageFirst == pageOnView && result == NoCommand) {
      highlightCell(console, s.selected, true);
      if (context.session.pendingMessage != NoMessage) {
        screens::reportMessage(console, context.session, context.session.pendingMessage);
      }
      result = actOnKey(context, console.readKey());
    }
  }
  return result;
}

void buildSelectedName(const EntryTable& entries, const BrowserState& state, SelectedName& name) {
  std::string_view text = recordText(entries, state.selected);
  text = text.substr(0, std::min(text.find(' '), text.size()));
  // A base name has at most 8 characters, so the name fits its 15 bytes.
  constexpr std::string_view kExtension = ".KXS";
  const std::size_t length = std::min(text.size(), sizeof name.text - 1 - kExtension.size());
  std::memcpy(name.text, text.data(), length);
  std::memcpy(name.text + length, kExtension.data(), kExtension.size());
  name.text[length + kExtension.size()] = 0;
}

}  // namespace kinetor::browser
