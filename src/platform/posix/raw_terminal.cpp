/*
 * Runs a full-screen terminal session for a program that sends its own escape sequences, passing
 * its bytes out and decoded keys back. open() checks the standard terminal, builds the object and
 * calls start(), which installs the held terminal before sending the enter bytes; the destructor
 * sends the leave bytes only if that install succeeded. Keys normally come from the held
 * terminal's pump inside wait(). A device attributes query reads the same input directly, so keys
 * typed meanwhile are parked in a shared list that the next wait() hands over first.
 */
#include "platform/posix/raw_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>


namespace kinetor::platform {
namespace {

// The alternate screen (saving the cursor), autowrap off so the bottom-right
// cell can be written without scrolling, the cursor hidden.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[H\x1b[2J";
// Cleared first: sixel pixels on the alternate screen go with its text.
constexpr std::string_view kLeave = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// A steady clock keeps deadlines right when the system time is changed.
terminal::Milliseconds now() {
  return std::chrono::duration_cast<terminal::Milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// The parameters of a primary device attributes reply (ESC [ ? Ps ; ... c)
// in `bytes`, which lose it; none while it is not complete.
std::optional<std::string> takeAttributesReply(std::string& bytes) {
  const std::size_t start = bytes.find("\x1b[?");
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = start + 3;
  while (end < bytes.size() && (bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9'))) ++end;
  if (end >= bytes.size() || bytes[end] != 'c') return std::nullopt;
  // The question mark stays in the result: for ESC [ ? 62;4c at offset 0, end stops at 7, the five
  // bytes "?62;4" are returned and all eight are erased.
  std::string reply = bytes.substr(start + 2, end - start - 2);
  bytes.erase(start, end + 1 - start);
  return reply;
}

}  // namespace

std::unique_ptr<PosixRawTerminal> PosixRawTerminal::open(const terminal::RawTerminalOptions& options,
                                                         std::string& error) {
  termios cooked{};
  TerminalProfile profile;
  if (!openStandardTerminal(cooked, profile, error)) return nullptr;
  auto result = std::make_unique<PosixRawTerminal>(Token{}, STDIN_FILENO, STDOUT_FILENO, cooked,
                                                   std::move(profile), options);
  if (!result->start(error)) return nullptr;
  return result;
}

PosixRawTerminal::PosixRawTerminal(Token, int inFd, int outFd, const termios& cooked,
                                   TerminalProfile profile, const terminal::RawTerminalOptions& options)
    : held_(inFd, outFd, cooked),
      profile_(std::move(profile)),
      decoder_(terminal::escDelayFromEnvironment(std::getenv("ESCDELAY")), profile_.inputCharset) {
  for (const auto& [bytes, key] : profile_.keys) decoder_.addSequence(bytes, key);
  enterBytes_ = std::string(kEnter) + profile_.keypadTransmit;
  // The caller's clean-up goes first, while the alternate screen is still showing; kLeave ends by
  // switching back to the main one.
  leaveBytes_ = options.cleanUp + profile_.keypadLocal + std::string(kLeave);
}

bool PosixRawTerminal::start(std::string& error) {
  if (!held_.install(leaveBytes_, enterBytes_, "KINETOR: the terminal is already in use", error)) return false;
  held_.enter(enterBytes_);
  return true;
}

PosixRawTerminal::~PosixRawTerminal() {
  if (held_.installed()) held_.leave(leaveBytes_);
}

terminal::WindowSize PosixRawTerminal::size() {
  // A pseudo-terminal nobody sized is taken as the PC's 80x25.
  return readWindowSize(held_.outFd()).value_or(terminal::WindowSize{});
}

void PosixRawTerminal::write(std::string_view bytes) { held_.write(bytes); }

terminal::TerminalEvents PosixRawTerminal::wait(int timeoutMs) {
  terminal::TerminalEvents events;
  // Parked keys are returned at once, without pumping or waiting for the timeout.
  if (keys_.empty()) held_.pump(decoder_, timeoutMs, keys_);
  events.redraw = held_.takeRedraw();
  events.keys = std::move(keys_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly to avoid delivering
  // keys twice.
  keys_.clear();
  return events;
}

void PosixRawTerminal::wake() { held_.wake(); }

std::string PosixRawTerminal::deviceAttributes(int timeoutMs) {
  write(kDeviceAttributesQuery);
  // The deadline is fixed once, so interrupted calls and typed keys cannot prolong the wait.
  const auto deadline = now() + terminal::Milliseconds(timeoutMs);
  std::string bytes;
  std::optional<std::string> reply;
  while (!reply) {
    const auto left = deadline - now();
    if (left.count() <= 0) break;
    pollfd in{held_.inFd(), POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[256];
    const ssize_t count = read(held_.inFd(), chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) held_.hangUp();
    bytes.append(chunk, static_cast<std::size_t>(count));
    // A reply may arrive in pieces, so the search runs over everything gathered so far.
    reply = takeAttributesReply(bytes);
  }
  // Whatever else came was typed: it is keys.
  for (const terminal::KeyCode key : decoder_.feed(bytes, now())) keys_.push_back(key);
  // An empty string means no complete reply came in time.
  return reply.value_or("");
}

void PosixRawTerminal::suspend() { held_.suspend(); }

}  // namespace kinetor::platform
