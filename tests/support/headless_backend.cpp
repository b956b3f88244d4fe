/*
 * Plays the console from a key queue and logs calls as events, each with its own copy of the
 * screen last handed over. Presenting and suspending refresh that screen; other calls log it
 * unchanged. An empty queue gives the hook a chance to push keys before the input calls look
 * again.
 */
#include "support/headless_backend.h"

namespace kinetor::terminal {

void HeadlessBackend::pushText(std::string_view text) {
  // Without the cast, a byte above 127 would turn negative where char is signed; 0xE9 must queue
  // as 233.
  for (const char ch : text) keys_.push_back(static_cast<std::uint8_t>(ch));
}

std::vector<HeadlessBackend::Event> HeadlessBackend::eventsOf(EventKind kind) const {
  std::vector<Event> found;
  for (const Event& event : events_) {
    if (event.kind == kind) found.push_back(event);
  }
  return found;
}

void HeadlessBackend::remember(const DisplayState& display) {
  last_ = display;
  if (display.screen != nullptr) lastScreen_ = *display.screen;
  // The copied pointer still aims at the caller's screen, which may not outlive the call. A null
  // screen keeps the previous one.
  last_.screen = &lastScreen_;
}

void HeadlessBackend::record(EventKind kind, unsigned value) {
  events_.push_back(Event{kind, value, lastScreen_});
}

void HeadlessBackend::present(const DisplayState& display) {
  remember(display);
  ++presents_;
  record(EventKind::Present, 0);
}

KeyCode HeadlessBackend::readKey() {
  if (keys_.empty() && onReadKey) onReadKey(last_);
  if (keys_.empty()) throw OutOfKeys{};
  const KeyCode key = keys_.front();
  keys_.pop_front();
  idlePolls_ = 0;
  record(EventKind::ReadKey, key);
  return key;
}

bool HeadlessBackend::keyAvailable() {
  if (keys_.empty() && onReadKey) onReadKey(last_);
  const bool available = !keys_.empty();
  // Logged before the limit check, so the 1000th idle poll in a row is recorded and then throws.
  record(EventKind::KeyAvailable, available ? 1 : 0);
  if (available) {
    idlePolls_ = 0;
  } else if (++idlePolls_ >= kMaxIdlePolls) {
    throw OutOfKeys{};
  }
  return available;
}

void HeadlessBackend::startTone(std::uint16_t hertz) {
  toneOn_ = true;
  record(EventKind::ToneStart, hertz);
}

void HeadlessBackend::stopTone() {
  toneOn_ = false;
  record(EventKind::ToneStop, 0);
}

void HeadlessBackend::waitMs(std::uint16_t milliseconds) { record(EventKind::Wait, milliseconds); }

void HeadlessBackend::bell() { record(EventKind::Bell, 0); }

void HeadlessBackend::suspendForChild(const DisplayState& display) {
  remember(display);
  suspended_ = true;
  record(EventKind::Suspend, 0);
}

void HeadlessBackend::resumeAfterChild() {
  suspended_ = false;
  record(EventKind::Resume, 0);
}

}  // namespace kinetor::terminal
