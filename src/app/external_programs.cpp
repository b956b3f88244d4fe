#include "app/external_programs.h"

#include <string>

namespace kinetor::app {
namespace {

constexpr std::string_view kShellCommand = "command.com";
constexpr std::string_view kPlayCommand = "play";
constexpr std::uint8_t kLightGrey = 7;
constexpr std::uint8_t kBlack = 0;

// The child owns the terminal from here until it ends.
void runChild(terminal::Console& console, dos::DosServices& dos, std::string_view line,
              std::string_view fileArgument) {
  console.suspendForChild();
  dos.runCommand(line, fileArgument);
  console.resumeAfterChild();
}

}  // namespace

void ExternalPrograms::readConfiguration(dos::DosServices& dos, std::string_view programPath) {
  app::readConfiguration(dos, programPath, toolCommands_, hostPlaces_);
}

void ExternalPrograms::runDosShell(terminal::Console& console, dos::DosServices& dos, Session& session) {
  if (dos.freeMemory() < kShellMemory) {
    session.pendingMessage = NotEnoughMemory;
    return;
  }
  console.setTextColours(kLightGrey, kBlack);
  console.setBorderColour(kBlack);
  console.clearScreen();
  console.moveCursor(1, 1);
  console.writeAtCursor(promptText(session.language, Prompt::ShellExit));
  // The shell's prompt starts on a line of its own.
  console.writeAtCursor("\r\n");
  console.setCursorShape(terminal::CursorShape::Normal);
  runChild(console, dos, kShellCommand, {});
}

void ExternalPrograms::runExternalTool(ExternalTool tool, std::string_view selectedName,
                                       terminal::Console& console, dos::DosServices& dos) {
  const std::string_view command = toolCommands_.command(tool);
  // Command, blank, name and the terminating zero must fit the line buffer;
  // a longer line could not run anyway (the command processor takes
  // dos::kMaxCommandLine).
  if (command.size() + 1 + selectedName.size() + 1 > kToolLineSize) return;
  console.clearScreen();
  console.setBorderColour(kBlack);
  console.setCursorShape(terminal::CursorShape::Normal);
  // The services append the blank and the name, handing the name over as the
  // host file it stands for; a new script has no name, only the blank.
  if (selectedName.empty()) {
    std::string line(command);
    line += ' ';
    runChild(console, dos, line, {});
  } else {
    runChild(console, dos, command, selectedName);
  }
}

void ExternalPrograms::runPlayer(std::string_view kxName, terminal::Console& console, dos::DosServices& dos) {
  // The player runs as a program of its own: it takes the terminal, its
  // modes, signals and Ctrl-Z as the command line's player does, and what it
  // loads goes with it. The screen stays on view behind its own.
  console.suspendForChild();
  dos.runThisProgram(kPlayCommand, kxName);
  console.resumeAfterChild();
}

}  // namespace kinetor::app
