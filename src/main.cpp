// The program's entry: with no arguments the full-screen program, otherwise a
// headless command for batch work.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/full_screen.h"
#include "build_info.h"
#include "cli/commands.h"
#include "core/memory_reserve.h"
#include "cmdline/printable.h"
#include "platform/platform.h"
#include "play/play_command.h"

namespace {

using namespace kinetor;

// `run` gets the words behind the command's name, and what it returns is the program's exit
// status. `description` is a reference, so the CommandDescription must live as long as this table.
struct Subcommand {
  const cmdline::CommandDescription& description;
  int (*run)(std::span<char* const> args);
};

// A new command is one row here and its CommandDescription beside its code.
const Subcommand kCommands[] = {
    {cli::kCompileCommand, cli::runCompileCommand},
    {cli::kInfoCommand, cli::runInfoCommand},
    {cli::kImportCommand, cli::runImportCommand},
    {cli::kExportCommand, cli::runExportCommand},
    {play::kPlayCommand, play::runPlayCommand},
    {cli::kWatchCommand, cli::runWatchCommand},
};

// Matches the whole name, upper and lower case apart. The pointer leads into kCommands and so
// stays valid; null means there is no such command, which callers turn into unknownCommand.
const Subcommand* findCommand(std::string_view name) {
  for (const Subcommand& command : kCommands) {
    if (command.description.name == name) return &command;
  }
  return nullptr;
}

void printOverview() {
  std::string text = "usage: kinetor                 full-screen browser in the current directory\n";
  for (const Subcommand& command : kCommands) text += "       kinetor " + cmdline::synopsis(command.description) + "\n";
  text += "       kinetor --help | --version\n\nCommands:\n";
  for (const Subcommand& command : kCommands) {
    std::string name(command.description.name);
    // resize pads a short name but cuts a long one: seven letters get three spaces, while ten
    // would touch the summary. Keep names to nine letters, or widen this column.
    name.resize(10, ' ');
    text += "  " + name + std::string(command.description.summary) + "\n";
  }
  text += "\n'kinetor help COMMAND' or 'kinetor COMMAND --help' shows a command's options.\n";
  std::fputs(text.c_str(), stdout);
}

int unknownCommand(std::string_view name) {
  // The leading '-' only chooses the word in the message; both cases return the same usage status.
  const char* what = name.starts_with('-') ? "option" : "command";
  std::fprintf(stderr, "kinetor: unknown %s '%s'\nTry 'kinetor help' for the list of commands.\n", what,
               cmdline::printableName(name).c_str());
  return cmdline::kExitUsage;
}

// `kinetor help [COMMAND]`.
int help(std::span<char* const> args) {
  if (args.empty()) {
    printOverview();
    return 0;
  }
  if (args.size() > 1) {
    std::fputs("kinetor help: takes one command\nusage: kinetor help [COMMAND]\n", stderr);
    return cmdline::kExitUsage;
  }
  // `help help` and `help --help` ask about help itself: the overview says it.
  const std::string_view asked = args[0];
  if (asked == "help" || asked == "--help" || asked == "-h") {
    printOverview();
    return 0;
  }
  const Subcommand* command = findCommand(asked);
  if (!command) return unknownCommand(asked);
  std::fputs(cmdline::helpText(command->description).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepareProcess();
  // Asked before either way of running begins, so neither the full-screen program nor a command
  // starts without the reserve.
  if (!keepMemoryReserve()) {
    std::fputs("kinetor: not enough memory to start\n", stderr);
    return 1;
  }
  if (argc <= 1) return app::runFullScreen();
  platform::prepareTextOutput();
  std::vector<std::string> words = platform::commandLineArguments(argc, argv);
  std::vector<char*> pointers;
  // The pointers lead into the strings' own buffers, so `words` must neither change nor go away
  // while a command runs.
  for (std::string& word : words) pointers.push_back(word.data());
  // The platform's list is counted for itself, whatever argc was: pointers[1] and the offset of 2
  // below need two entries. With exactly two, `rest` is empty.
  if (pointers.size() < 2) return app::runFullScreen();
  std::string_view name = pointers[1];
  std::span<char* const> rest(pointers.data() + 2, pointers.size() - 2);
  // Help and version are tested before the table, so a row in kCommands with one of these names
  // would not be reached.
  if (name == "--help" || name == "-h" || name == "help") return help(rest);
  if (name == "--version" || name == "-V") {
    std::printf("kinetor %s (%s build)\n", kVersion, kBuildType);
    return 0;
  }
  if (const Subcommand* command = findCommand(name)) return command->run(rest);
  return unknownCommand(name);
}
