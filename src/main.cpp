// The program's entry: with no arguments the full-screen program, otherwise a
// headless command for batch work.
#include <cstdio>
#include <span>
#include <string_view>

#include "app/full_screen.h"
#include "build_info.h"
#include "cli/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: kinetor                         full-screen browser in the current directory\n"
    "       kinetor compile [--lang en|it] [--author NAME] FILE.KXS...\n"
    "       kinetor info [--json|--brief] FILE.KX...\n"
    "       kinetor export [--script] [--palette] FILE.KX|FILE.SCI DIR\n"
    "       kinetor --help | --version\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace kinetor;
  if (argc <= 1) return app::runFullScreen();
  std::string_view command = argv[1];
  std::span<char* const> rest(argv + 2, static_cast<std::size_t>(argc - 2));
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version" || command == "-V") {
    std::printf("kinetor %s (%s build)\n", kVersion, kBuildType);
    return 0;
  }
  if (command == "compile") return cli::runCompileCommand(rest);
  if (command == "info") return cli::runInfoCommand(rest);
  if (command == "export") return cli::runExportCommand(rest);
  std::fprintf(stderr, "kinetor: unknown command '%s'; try 'kinetor --help'\n", argv[1]);
  return cli::kExitUsage;
}
