/*
 * Turns keys into moves of a bar over a paged listing, and returns once a key yields a command for
 * the caller. The outer loop of browse draws a page and places the bar; the inner one acts on keys
 * until the page or the result changes. Handlers steer both through the shared state: a new
 * pageFirst brings a redraw with the bar on remembered, a new selected moves the bar within the
 * page. After a script command selected still marks the record that buildSelectedName reads.
 */
#include "browser/browse.h"

#include <algorithm>
#include <cstring>

#include "browser/drive_directory.h"
#include "browser/grid.h"
#include "kx/kx_format.h"
#include "screens/help_screen.h"
#include "screens/quit_screen.h"
#include "screens/main_screen.h"
#include "screens/status_box.h"

namespace kinetor::browser {
namespace {

enum class RecordKind { Script, Directory, Placeholder };

// The first character decides: "\GAMES" is a directory, "DEMO" a script. Emptiness is tested
// before front(), which is undefined on an empty view.
RecordKind kindOf(std::string_view text) {
  if (!text.empty() && text.front() == '\\') return RecordKind::Directory;
  if (text.empty() || text.front() == ' ') return RecordKind::Placeholder;
  return RecordKind::Script;
}

std::int16_t toIndex(int value) { return static_cast<std::int16_t>(value); }

// What a key acts on: the browser and the kind of the selected record.
struct KeyPress {
  BrowserContext& context;
  BrowserState& s;
  terminal::KeyCode key;
  RecordKind kind;

  terminal::Console& console() { return context.console; }
  Language language() { return context.session.language; }
  // Works on the cell of selected, so it must run before a handler moves selected; browse lights
  // the bar again before the next key.
  void barOff() { highlightCell(context.console, s.selected, false); }
};

CommandCode enter(KeyPress& k) {
  k.s.remembered = k.s.selected;
  if (k.kind == RecordKind::Directory) {
    k.barOff();
    // The next listing is another directory's, so it opens at its first record.
    k.s.pageFirst = 1;
    k.s.remembered = 1;
    return EnterDirectory;
  }
  // The bar stays on while the script compiles.
  return k.kind == RecordKind::Script ? CompileScript : NoCommand;
}

// As Enter on a script: the bar stays on while it compiles, and the record
// is selected again after the play.
CommandCode play(KeyPress& k) {
  if (k.kind != RecordKind::Script) return NoCommand;
  k.s.remembered = k.s.selected;
  return PlayScript;
}

CommandCode quit(KeyPress& k) {
  k.barOff();
  return screens::confirmQuit(k.console(), k.language()) ? Quit : NoCommand;
}

CommandCode help(KeyPress& k) {
  screens::showHelp(k.console(), k.language());
  return NoCommand;
}

CommandCode drive(KeyPress& k) {
  k.barOff();
  return changeDrive(k.context) ? DriveChanged : NoCommand;
}

CommandCode switchLanguage(KeyPress& k) {
  // Changed before drawing, because language() reads the session anew.
  k.context.session.language = toggled(k.language());
  screens::drawInfoLines(k.console(), k.language());
  return NoCommand;
}

CommandCode listOrEdit(KeyPress& k) {
  k.s.remembered = k.s.selected;
  k.barOff();
  if (k.kind != RecordKind::Script) return NoCommand;
  return k.key == terminal::kKeyF5 ? ListScript : EditScript;
}

CommandCode createNew(KeyPress& k) {
  k.s.remembered = k.s.selected;
  k.barOff();
  return NewScript;
}

CommandCode shell(KeyPress& k) {
  k.barOff();
  return DosShell;
}

// From a later page, remembered lies beyond the first page, so browse resets it to record 1 after
// the redraw.
CommandCode home(KeyPress& k) {
  k.barOff();
  k.s.selected = 1;
  k.s.pageFirst = 1;
  return NoCommand;
}

CommandCode up(KeyPress& k) {
  BrowserState& s = k.s;
  k.barOff();
  if (s.selected > s.pageFirst) {
    s.selected = toIndex(s.selected - 1);
  } else if (s.pageFirst > 2) {
    // From a page starting at 41, pageFirst becomes 39 and remembered 40. The test above keeps
    // pageFirst at 1 or more.
    s.pageFirst = toIndex(s.pageFirst - 2);
    s.remembered = toIndex(s.pageFirst + 1);  // the previous page's last record
  }
  return NoCommand;
}

CommandCode pageUp(KeyPress& k) {
  BrowserState& s = k.s;
  k.barOff();
  if (s.pageFirst > 2) {
    s.pageFirst = toIndex(s.pageFirst - 2);
  } else {
    s.selected = 1;
  }
  return NoCommand;
}

CommandCode left(KeyPress& k) {
  BrowserState& s = k.s;
  k.barOff();
  if (s.selected >= s.pageFirst + kRowsPerColumn) s.selected = toIndex(s.selected - kRowsPerColumn);
  return NoCommand;
}

CommandCode right(KeyPress& k) {
  BrowserState& s = k.s;
  k.barOff();
  // With 30 records from 21 on, the page ends at 50, so a step to 51 or beyond is not taken.
  if (s.selected + kRowsPerColumn < s.pageFirst + s.pageEntries) s.selected = toIndex(s.selected + kRowsPerColumn);
  return NoCommand;
}

CommandCode end(KeyPress& k) {
  BrowserState& s = k.s;
  k.barOff();
  s.pageFirst = s.totalEntries;
  s.remembered = s.totalEntries;
  return NoCommand;
}

CommandCode down(KeyPress& k) {
  BrowserState& s = k.s;
  k.barOff();
  if (s.selected < s.pageFirst + s.pageEntries - 1) {
    s.selected = toIndex(s.selected + 1);
  } else if (s.pageEntries == kPageSize) {
    // Only a full page can have another after it. remembered stays behind on the old page, so
    // browse puts the bar on the new page's first record.
    s.pageFirst = toIndex(s.pageFirst + kPageSize);
  }
  return NoCommand;
}

CommandCode pageDown(KeyPress& k) {
  BrowserState& s = k.s;
  k.barOff();
  if (s.pageEntries == kPageSize) {
    s.pageFirst = toIndex(s.pageFirst + kPageSize);
  } else {
    s.pageFirst = s.totalEntries;
    s.remembered = s.totalEntries;
  }
  return NoCommand;
}

// The key table, one row a key; any other key does nothing.
struct KeyRow {
  terminal::KeyCode key;
  CommandCode (*act)(KeyPress&);
};
constexpr KeyRow kKeyTable[] = {
    {terminal::kKeyEnter, enter},  {terminal::kKeyEsc, quit},          {terminal::kKeyF1, help},
    {terminal::kKeyF3, drive},     {terminal::kKeyF4, switchLanguage}, {terminal::kKeyF5, listOrEdit},
    {terminal::kKeyF6, listOrEdit}, {terminal::kKeyF7, createNew},     {terminal::kKeyF9, play},
    {terminal::kKeyF10, shell},
    {terminal::kKeyHome, home},    {terminal::kKeyUp, up},             {terminal::kKeyPgUp, pageUp},
    {terminal::kKeyLeft, left},    {terminal::kKeyRight, right},       {terminal::kKeyEnd, end},
    {terminal::kKeyDown, down},    {terminal::kKeyPgDn, pageDown},
};

// One key of the key table; returns the command it yields, or NoCommand.
CommandCode actOnKey(BrowserContext& context, terminal::KeyCode key) {
  for (const KeyRow& row : kKeyTable) {
    if (row.key != key) continue;
    // The kind is worked out afresh for each key, as the key before may have moved selected.
    KeyPress press{context, context.state, key, kindOf(recordText(context.entries, context.state.selected))};
    return row.act(press);
  }
  return NoCommand;
}

}  // namespace

CommandCode browse(BrowserContext& context) {
  terminal::Console& console = context.console;
  BrowserState& s = context.state;
  CommandCode result = NoCommand;
  showCurrentDirectory(context);
  while (result == NoCommand) {
    s.pageEntries = toIndex(drawPage(console, context.entries, s));
    // A page turn or a shorter listing can leave remembered outside the page; the bar then goes to
    // the page's first record.
    if (s.remembered < s.pageFirst || s.remembered > s.pageFirst + s.pageEntries - 1) {
      s.remembered = s.pageFirst;
    }
    s.selected = s.remembered;
    // Taken after drawPage, so only a change made while handling a key ends the inner loop.
    const std::int16_t pageOnView = s.pageFirst;
    while (s.pageFirst == pageOnView && result == NoCommand) {
      highlightCell(console, s.selected, true);
      // A failed compile of the previous cycle is reported here, with the new page already drawn.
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
  // Without a blank, find returns npos and min keeps the whole text.
  text = text.substr(0, std::min(text.find(' '), text.size()));
  // A base name has at most 8 characters, so the name fits its 15 bytes.
  constexpr std::string_view kExtension = kx::kScriptExtension;
  // One byte is kept for the final zero: a four-character extension would leave 15 - 1 - 4 = 10
  // for the base name, and a longer one is cut.
  const std::size_t length = std::min(text.size(), sizeof name.text - 1 - kExtension.size());
  std::memcpy(name.text, text.data(), length);
  std::memcpy(name.text + length, kExtension.data(), kExtension.size());
  name.text[length + kExtension.size()] = 0;
}

}  // namespace kinetor::browser
