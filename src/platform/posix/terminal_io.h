// The pieces every program on the terminal shares, whatever it draws: the raw
// modes, writing and reading the descriptors, the self-pipe the signal
// handlers wake, the window's size. The full-screen console and the player
// are each built from these.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"
#include "terminal/key_decoder.h"
#include "terminal/raw_terminal.h"

namespace kinetor::platform {

// A terminal that goes away (hang-up, EIO on a read or a write) ends the
// program at once with this status, after restoring what can be restored.
inline constexpr int kHangUpExitStatus = 129;

// No echo, no line editing, no signal keys (Ctrl-C, Ctrl-Z and Ctrl-\ are
// keys), no flow control, no BREAK as SIGINT, CR not turned into LF.
termios rawModes(const termios& cooked);

// Standard input and output must both be the terminal; `cooked` gets its
// modes. False, with a message for the user, when they are not.
bool readTerminalModes(int inFd, int outFd, termios& cooked, std::string& error);

// Errors that mean the terminal has gone away.
bool isHangUpError(int error);

// Writes what it can within timeoutMs: for the way out.
void writeBytesBestEffort(int fd, std::string_view bytes, int timeoutMs);

// The window's cells and pixels; none when the terminal does not tell (a
// pseudo-terminal nobody sized reports 0x0).
std::optional<terminal::WindowSize> readWindowSize(int fd);

// The self-pipe of the signal handlers: both ends non-blocking, closed when
// it goes.
class WakePipe {
 public:
  WakePipe() = default;
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  bool open();
  void drain();
  int readFd() const { return read_; }
  int writeFd() const { return write_; }

 private:
  int read_ = -1;
  int write_ = -1;
};

// Waits up to timeoutMs (-1: no limit, shortened to the decoder's own
// deadline) for bytes from `inFd` or a wake-up, and appends the keys they
// complete; false when the terminal has gone away.
bool pumpKeys(int inFd, const WakePipe& wake, terminal::KeyDecoder& decoder, int timeoutMs,
              std::vector<terminal::KeyCode>& keys);

}  // namespace kinetor::platform
