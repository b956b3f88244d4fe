// Bytes sent to the terminal by the real browser and renderer: for one move
// of the highlight bar within a page, and for one page change. The program
// runs on a directory of 80 scripts through the POSIX DOS services; a
// backend here renders every present as a terminal backend would and counts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "terminal/console.h"
#include "terminal/renderer.h"
#include "platform/posix/posix_dos.h"

namespace {

using namespace kinetor;
namespace fs = std::filesystem;

constexpr std::size_t kMoveTarget = 300;

struct KeysDone {};

class CountingBackend : public terminal::ConsoleBackend {
 public:
  CountingBackend(terminal::TerminalCapabilities capabilities, std::deque<terminal::KeyCode> keys)
      : renderer_(capabilities), keys_(std::move(keys)) {}

  std::vector<std::size_t> framesAtKeys;  // bytes of the frame sent before each key wait

  void present(const terminal::DisplayState& display) override { last_ = renderer_.frame(display).size(); }
  terminal::KeyCode readKey() override {
    framesAtKeys.push_back(last_);
    last_ = 0;
    if (keys_.empty()) throw KeysDone{};
    const terminal::KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool keyAvailable() override { return !keys_.empty(); }
  void startTone(std::uint16_t) override {}
  void stopTone() override {}
  void waitMs(std::uint16_t) override {}
  void suspendForChild(const terminal::DisplayState&) override {}
  void resumeAfterChild() override { renderer_.invalidate(); }
  std::uint8_t initialColours() override { return terminal::kAttrExit; }

 private:
  terminal::Renderer renderer_;
  std::deque<terminal::KeyCode> keys_;
  std::size_t last_ = 0;
};

struct Figures {
  std::size_t firstScreen, move, pageChange, moveOnPageTwo;
};

Figures measure(terminal::TerminalCapabilities capabilities) {
  // Keys: Down (a move within page 1), PgDn (page 2), Down (a move there).
  CountingBackend backend(capabilities, {terminal::kKeyDown, terminal::kKeyPgDn, terminal::kKeyDown});
  terminal::Console console(backend);
  platform::PosixDos dos;
  app::ExternalPrograms programs;
  auto state = app::makeAppState();
  app::MainLoop loop{console, dos, programs, *state};
  try {
    app::runProgram(loop, "");
  } catch (const KeysDone&) {
  }
  const auto& f = backend.framesAtKeys;
  return {f.at(0), f.at(1), f.at(2), f.at(3)};
}

}  // namespace

int main() {
  char pattern[] = "/tmp/kinetor-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  for (int i = 1; i <= 80; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%03d.KXS", i);
    std::ofstream(dir / name) << "T\nLARGE\n.\nE\n.\n";
  }
  const fs::path before = fs::current_path();
  fs::current_path(dir);

  bool ok = true;
  const struct {
    const char* name;
    terminal::TerminalCapabilities capabilities;
  } terminals[] = {
      {"UTF-8, 16 colours", {terminal::GlyphSet::Unicode, false, 16, true}},
      {"UTF-8, true colour", {terminal::GlyphSet::Unicode, true, 16, true}},
      {"ASCII, 8 colours", {terminal::GlyphSet::Ascii, false, 8, true}},
  };
  for (const auto& terminal : terminals) {
    const Figures f = measure(terminal.capabilities);
    const bool met = f.move <= kMoveTarget && f.moveOnPageTwo <= kMoveTarget;
    ok = ok && met;
    std::printf("%-20s first screen %6zu B, cursor move %4zu B, page change %5zu B, move on page 2 %4zu B  [%s: move <= %zu B]\n",
                terminal.name, f.firstScreen, f.move, f.pageChange, f.moveOnPageTwo, met ? "met" : "MISSED",
                kMoveTarget);
  }

  fs::current_path(before);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
