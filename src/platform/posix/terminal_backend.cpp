#include "platform/posix/terminal_backend.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>


#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "platform/posix/terminal_signals.h"
#include "terminal/small_window.h"


namespace kinetor::platform {

namespace {

constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kCursorVisible = "\x1b[?25h";
constexpr std::string_view kCursorHidden = "\x1b[?25l";
constexpr std::string_view kColoursReset = "\x1b[0m";
// After a signal the shell goes on below the 80x25 screen.
constexpr std::string_view kBelowScreen = "\x1b[25;1H\r\n";
constexpr std::string_view kBell = "\a";
// What a child may leave on that would spoil the screen or the shell after
// it: the alternate screen, mouse reporting (X10, button, any-motion, and the
// UTF-8, SGR and urxvt encodings), bracketed paste, the application keypad.
constexpr std::string_view kChildModesOff =
    "\x1b[?1049l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?2004l\x1b>";

// A caller that polls keyAvailable in a loop would otherwise keep a processor
// busy while it waits.
constexpr int kIdlePollMs = 10;
// The PC's timer input clock, divided by the tone's frequency (KIOCSOUND).
constexpr unsigned long kTimerHertz = 1193180;

bool active = false;  // one terminal at a time: the signal handlers are global

}  // namespace

std::string smallTerminalNotice(int columns, int rows, int neededRows) {
  std::string notice = std::string(kColoursReset) + "\x1b[H\x1b[2J" + std::string(kCursorHidden);
  const std::vector<std::string> lines = terminal::smallWindowNotice("terminal", columns, rows, neededRows);
  notice += lines.front();
  if (lines.size() > 1) notice += "\x1b[2H" + lines[1];
  return notice;
}

std::unique_ptr<TerminalBackend> openTerminal(std::string& error) {
  if (active) {
    error = "KINETOR: the terminal is already in use";
    return nullptr;
  }
  termios cooked{};
  TerminalProfile profile;
  if (!openStandardTerminal(cooked, profile, error)) return nullptr;
  auto backend = std::make_unique<TerminalBackend>(TerminalBackend::Token{}, STDIN_FILENO,
                                                   STDOUT_FILENO, cooked, std::move(profile));
  if (!backend->start(error)) return nullptr;
  return backend;
}

TerminalBackend::TerminalBackend(Token, int inFd, int outFd, const termios& cooked,
                                 TerminalProfile profile)
    : held_(inFd, outFd, cooked),
      profile_(std::move(profile)),
      renderer_(profile_.capabilities, profile_.lineDrawing),
      escDelayMs_(terminal::escDelayFromEnvironment(std::getenv("ESCDELAY"))) {
  decoder_ = freshDecoder();
  active = true;

  enterBytes_ = profile_.keypadTransmit + std::string(kAutowrapOff);
  childBytes_ = profile_.keypadLocal + std::string(kAutowrapOn) + std::string(kCursorVisible);
  exitBytes_ = childBytes_ + std::string(kColoursReset);
  signalBytes_ = exitBytes_ + std::string(kBelowScreen);

  // The Linux console has a speaker of variable frequency.
  if (profile_.name.starts_with("linux") && ioctl(held_.outFd(), KIOCSOUND, 0) == 0) linuxTone_ = true;
}

bool TerminalBackend::start(std::string& error) {
  if (!held_.install(signalBytes_, enterBytes_, "KINETOR cannot set up its terminal", error)) return false;
  if (linuxTone_) held_.setToneFd(held_.outFd());
  enterProgramModes();
  refreshSize();
  return true;
}

TerminalBackend::~TerminalBackend() {
  if (held_.installed()) {
    stopTone();
    // Ended by an exception (out of memory): its message goes below the
    // screen, as after a signal.
    held_.leave(std::uncaught_exceptions() > 0 ? signalBytes_ : exitBytes_);
  }
  active = false;
}

terminal::KeyDecoder TerminalBackend::freshDecoder() const {
  terminal::KeyDecoder decoder(escDelayMs_, profile_.inputCharset);
  for (const auto& [bytes, key] : profile_.keys) decoder.addSequence(bytes, key);
  return decoder;
}

void TerminalBackend::enterProgramModes() { held_.enter(enterBytes_); }

void TerminalBackend::refreshSize() {
  if (const std::optional<terminal::WindowSize> size = readWindowSize(held_.outFd())) {
    columns_ = size->columns;
    rows_ = size->rows;
  }
  // A size of 0x0 (a pseudo-terminal nobody sized) is taken as 80x25.
}

void TerminalBackend::noticeSignals() {
  if (held_.takeRedraw()) {
    refreshSize();
    // What the terminal shows is unknown now: everything is sent again.
    renderer_.invalidate();
    noticeShown_ = false;
  }
}

std::optional<terminal::ShownRows> TerminalBackend::shownRows() const {
  return kept_.shownRows(columns_, rows_);
}

void TerminalBackend::show() {
  const std::optional<terminal::ShownRows> rows = shownRows();
  if (!rows) {
    if (!noticeShown_) {
      // 80x24 does for a screen whose top or bottom row holds only blanks.
      const bool onlyRowsShort = columns_ >= terminal::kColumns && rows_ == terminal::kRows - 1;
      writeAll(smallTerminalNotice(columns_, rows_, onlyRowsShort ? terminal::kRows : terminal::kRows - 1));
      noticeShown_ = true;
      renderer_.invalidate();
    }
    return;
  }
  noticeShown_ = false;
  if (!kept_.held()) return;
  const std::string frame = renderer_.frame(kept_.display(), *rows);
  if (!frame.empty()) writeAll(frame);  // one write per frame
}

void TerminalBackend::present(const terminal::DisplayState& display) {
  if (!kept_.keep(display)) return;
  noticeSignals();
  show();
}

void TerminalBackend::pump(int timeoutMs) {
  std::vector<terminal::KeyCode> keys;
  held_.pump(decoder_, timeoutMs, keys);
  for (const terminal::KeyCode key : keys) takeKey(key);
  noticeSignals();
}

void TerminalBackend::takeKey(terminal::KeyCode key) {
  if (key == kSuspendKey) {
    // The terminal is given back first and taken again on fg, which
    // repaints; with no shell to continue us, nothing happens.
    held_.suspend();
    return;
  }
  // The user cannot see what a key typed over the size notice would do.
  if (noticeShown_) return;
  if (typeAheadFull_ || keys_.size() >= kTypeAheadKeys) {
    typeAheadFull_ = true;
    return;
  }
  keys_.push_back(key);
}

// Once the kept keys are used up, what was typed past them goes too, with
// whatever the terminal still holds.
void TerminalBackend::dropOverflow() {
  if (!typeAheadFull_ || !keys_.empty()) return;
  tcflush(held_.inFd(), TCIFLUSH);
  decoder_ = freshDecoder();
  typeAheadFull_ = false;
}

terminal::KeyCode TerminalBackend::readKey() {
  dropOverflow();
  for (;;) {
    noticeSignals();
    show();
    // Keys typed before the terminal became too small wait until it is not.
    if (fits() && !keys_.empty()) {
      const terminal::KeyCode key = keys_.front();
      keys_.pop_front();
      return key;
    }
    pump(-1);
  }
}

bool TerminalBackend::keyAvailable() {
  dropOverflow();
  noticeSignals();
  show();
  pump(0);
  if (fits() && !keys_.empty()) return true;
  pump(kIdlePollMs);
  show();
  return fits() && !keys_.empty();
}

void TerminalBackend::startTone(std::uint16_t hertz) {
  if (!linuxTone_) {
    writeAll(kBell);  // the terminal's own bell, once per tone
    return;
  }
  const unsigned long divisor = hertz == 0 ? 0 : kTimerHertz / hertz;
  ioctl(held_.outFd(), KIOCSOUND, divisor);
  toneOn_ = divisor != 0;
}

void TerminalBackend::stopTone() {
  if (!linuxTone_ || !toneOn_) return;
  ioctl(held_.outFd(), KIOCSOUND, 0);
  toneOn_ = false;
}

void TerminalBackend::bell() {
  if (linuxTone_) {
    terminal::ConsoleBackend::bell();
  } else {
    writeAll(kBell);
  }
}

void TerminalBackend::waitMs(std::uint16_t milliseconds) {
  timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) held_.serviceEnding();
}

bool TerminalBackend::endRequested() { return endingSignalPending(); }

void TerminalBackend::suspendForChild(const terminal::DisplayState& display) {
  present(display);
  stopTone();
  // The colours are not reset: the child goes on in those of the cleared
  // screen, as it would on the PC.
  held_.leave(childBytes_);
}

void TerminalBackend::resumeAfterChild() {
  tcflush(held_.inFd(), TCIFLUSH);
  keys_.clear();
  typeAheadFull_ = false;
  decoder_ = freshDecoder();
  writeAll(kChildModesOff);
  enterProgramModes();
  refreshSize();
  renderer_.invalidate();
  noticeShown_ = false;
}

}  // namespace kinetor::platform
