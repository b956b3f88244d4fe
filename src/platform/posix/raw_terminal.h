// The player's terminal on a POSIX host: the raw modes, signals and key
// decoding of the full-screen console (held_terminal.h), with the alternate
// screen and autowrap off, and no screen model: the program sends its own
// bytes.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/held_terminal.h"
#include "platform/posix/terminal_capabilities.h"
#include "terminal/key_decoder.h"
#include "terminal/raw_terminal.h"

namespace kinetor::platform {

class PosixRawTerminal final : public terminal::RawTerminal {
  struct Token {};

 public:
  // Standard input and output must both be the terminal.
  static std::unique_ptr<PosixRawTerminal> open(const terminal::RawTerminalOptions& options,
                                                std::string& error);
  PosixRawTerminal(Token, int inFd, int outFd, const termios& cooked, TerminalProfile profile,
                   const terminal::RawTerminalOptions& options);
  ~PosixRawTerminal() override;
  PosixRawTerminal(const PosixRawTerminal&) = delete;
  PosixRawTerminal& operator=(const PosixRawTerminal&) = delete;

  terminal::WindowSize size() override;
  void write(std::string_view bytes) override;
  terminal::TerminalEvents wait(int timeoutMs) override;
  void wake() override;
  std::string deviceAttributes(int timeoutMs) override;
  void suspend() override;
  int colours() const override { return profile_.capabilities.colours; }

 private:
  bool start(std::string& error);

  HeldTerminal held_;
  TerminalProfile profile_;
  terminal::KeyDecoder decoder_;
  std::vector<terminal::KeyCode> keys_;  // typed during the device attributes query
  std::string enterBytes_;
  std::string leaveBytes_;
};

}  // namespace kinetor::platform
