// A console backend without a terminal, for the tests: keys come from a queue,
// tones and waits are recorded and not waited, and every present is counted.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

#include "console/console.h"

namespace kinetor::console {

// Thrown by readKey when the queue is empty and no hook supplies a key: it
// ends a test's run of the program loop.
struct OutOfKeys {};

class HeadlessBackend : public ConsoleBackend {
 public:
  enum class EventKind { Present, ReadKey, KeyAvailable, ToneStart, ToneStop, Wait, Suspend, Resume };
  struct Event {
    EventKind kind;
    unsigned value = 0;  // the key read, the tone's hertz, the wait's milliseconds
    TextScreen screen{};  // the screen as presented or as it stood at the event
  };

  void pushKey(KeyCode key) { keys_.push_back(key); }
  void pushKeys(std::initializer_list<KeyCode> keys) { keys_.insert(keys_.end(), keys); }
  void pushText(std::string_view text);  // each byte as its key
  std::size_t pendingKeys() const { return keys_.size(); }

  // Called by readKey before it takes a key, with the screen as it stands; a
  // test can inspect it or push more keys.
  std::function<void(const DisplayState&)> onReadKey;

  const std::vector<Event>& events() const { return events_; }
  void clearEvents() { events_.clear(); }
  const DisplayState& lastPresented() const { return last_; }
  const TextScreen& lastScreen() const { return lastScreen_; }
  int presentCount() const { return presents_; }
  bool suspended() const { return suspended_; }
  void setInitialColours(std::uint8_t attribute) { initialColours_ = attribute; }

  void present(const DisplayState& display) override;
  KeyCode readKey() override;
  bool keyAvailable() override;
  void startTone(std::uint16_t hertz) override;
  void stopTone() override;
  void waitMs(std::uint16_t milliseconds) override;
  void suspendForChild(const DisplayState& display) override;
  void resumeAfterChild() override;
  std::uint8_t initialColours() override { return initialColours_; }

 private:
  void record(EventKind kind, unsigned value, const DisplayState& display);

  std::deque<KeyCode> keys_;
  std::vector<Event> events_;
  DisplayState last_{};
  TextScreen lastScreen_{};
  int presents_ = 0;
  bool suspended_ = false;
  std::uint8_t initialColours_ = 0x07;
};

}  // namespace kinetor::console
