// A console backend without a terminal, for the tests: keys come from a queue,
// tones and waits are recorded and not waited, and every present is counted.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "terminal/console.h"

namespace kinetor::terminal {

// Thrown by readKey when the queue is empty and no hook supplies a key: it
// ends a test's run of the program loop. keyAvailable throws it too once the
// program has polled an empty queue kMaxIdlePolls times in a row, since a
// program waiting for a key would otherwise spin forever.
struct OutOfKeys {};

class HeadlessBackend : public ConsoleBackend {
 public:
  static constexpr int kMaxIdlePolls = 1000;

  enum class EventKind { Present, ReadKey, KeyAvailable, ToneStart, ToneStop, Wait, Bell, Suspend, Resume };
  struct Event {
    EventKind kind;
    unsigned value = 0;  // the key read, the tone's hertz, the wait's milliseconds,
                         // keyAvailable's answer (0 or 1)
    TextScreen screen{};  // the screen as presented or as it stood at the event
  };

  void pushKey(KeyCode key) { keys_.push_back(key); }
  void pushKeys(std::initializer_list<KeyCode> keys) { keys_.insert(keys_.end(), keys); }
  void pushText(std::string_view text);  // each byte as its key
  std::size_t pendingKeys() const { return keys_.size(); }

  // Called with the display as last presented whenever the program waits for a
  // key and the queue is empty (readKey, or keyAvailable polling): a test can
  // inspect the screen or push more keys.
  std::function<void(const DisplayState&)> onReadKey;

  const std::vector<Event>& events() const { return events_; }
  void clearEvents() { events_.clear(); }
  // The events of one kind, in order.
  std::vector<Event> eventsOf(EventKind kind) const;
  // The display and screen as last presented; lastPresented().screen points
  // at lastScreen().
  const DisplayState& lastPresented() const { return last_; }
  const TextScreen& lastScreen() const { return lastScreen_; }
  int presentCount() const { return presents_; }
  bool suspended() const { return suspended_; }
  bool toneOn() const { return toneOn_; }
  void setInitialColours(std::uint8_t attribute) { initialColours_ = attribute; }

  void present(const DisplayState& display) override;
  KeyCode readKey() override;
  bool keyAvailable() override;
  void startTone(std::uint16_t hertz) override;
  void stopTone() override;
  void waitMs(std::uint16_t milliseconds) override;
  void bell() override;
  void suspendForChild(const DisplayState& display) override;
  void resumeAfterChild() override;
  std::uint8_t initialColours() override { return initialColours_; }

 private:
  void record(EventKind kind, unsigned value);
  void remember(const DisplayState& display);

  std::deque<KeyCode> keys_;
  std::vector<Event> events_;
  DisplayState last_{};
  TextScreen lastScreen_{};
  int presents_ = 0;
  int idlePolls_ = 0;
  bool suspended_ = false;
  bool toneOn_ = false;
  std::uint8_t initialColours_ = 0x07;
};

}  // namespace kinetor::terminal
