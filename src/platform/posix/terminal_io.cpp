/*
 * Works on bare descriptors: derives raw modes, writes leftover bytes on the way out and turns
 * input into keys. pumpKeys is one step of an input loop, polling the terminal together with the
 * WakePipe's read end and feeding what arrives to the caller's decoder. It leaves the pipe's bytes
 * in place, so the caller must drain it after a wake-up or the next poll returns at once.
 */
#include "platform/posix/terminal_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kinetor::platform {

namespace {

// A steady clock, so setting the system time neither stretches nor cuts a deadline.
terminal::Milliseconds now() {
  return std::chrono::duration_cast<terminal::Milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

termios rawModes(const termios& cooked) {
  // Output and control flags stay as in `cooked`, newline translation included.
  termios raw = cooked;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool readTerminalModes(int inFd, int outFd, termios& cooked, std::string& error) {
  if (!isatty(inFd) || !isatty(outFd)) {
    error = "KINETOR needs a terminal: standard input and standard output must both be one";
    return false;
  }
  if (tcgetattr(inFd, &cooked) != 0) {
    error = "KINETOR cannot read the terminal's modes";
    return false;
  }
  return true;
}

bool isHangUpError(int error) { return error == EIO || error == ENXIO || error == EPIPE; }

void writeBytesBestEffort(int fd, std::string_view bytes, int timeoutMs) {
  // One deadline for the whole text: partial writes do not renew it.
  const auto deadline = now() + terminal::Milliseconds(timeoutMs);
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      const auto left = (deadline - now()).count();
      pollfd out{fd, POLLOUT, 0};
      // If the wait times out or fails, the check below drops the remaining bytes.
      if (left > 0 && poll(&out, 1, static_cast<int>(left)) > 0) continue;
    }
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::optional<terminal::WindowSize> readWindowSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return terminal::WindowSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

WakePipe::~WakePipe() {
  if (read_ >= 0) close(read_);
  if (write_ >= 0) close(write_);
}

bool WakePipe::open() {
  int fds[2];
  // Non-blocking, so a handler's write to a full pipe fails instead of hanging and drain() ends
  // once it is empty.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  read_ = fds[0];
  write_ = fds[1];
  return true;
}

void WakePipe::drain() {
  char bytes[64];
  while (read(read_, bytes, sizeof bytes) > 0) {
  }
}

bool pumpKeys(int inFd, const WakePipe& wake, terminal::KeyDecoder& decoder, int timeoutMs,
              std::vector<terminal::KeyCode>& keys) {
  const int decoderTimeout = decoder.pollTimeout(now());
  int timeout = timeoutMs;
  // The nearer limit wins, negative meaning none: -1 with a decoder timeout of 25 waits 25 ms, as
  // does 100 with 25.
  if (decoderTimeout >= 0 && (timeout < 0 || decoderTimeout < timeout)) timeout = decoderTimeout;

  pollfd fds[2] = {{inFd, POLLIN, 0}, {wake.readFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeout);
  // An interrupted poll skips both branches below but still lets the decoder's delay run out.
  if (ready < 0 && errno != EINTR) return false;
  // Input is tested before hang-up, so bytes sent just before it are still read.
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
    char bytes[256];
    const ssize_t count = read(inFd, bytes, sizeof bytes);
    if (count > 0) {
      for (const terminal::KeyCode key :
           decoder.feed(std::string_view(bytes, static_cast<std::size_t>(count)), now())) {
        keys.push_back(key);
      }
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;
    }
  } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    return false;
  }
  // A lone Esc becomes the Esc key once its delay has passed.
  for (const terminal::KeyCode key : decoder.feed("", now())) keys.push_back(key);
  return true;
}

}  // namespace kinetor::platform
