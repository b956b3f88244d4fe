// How far long work is: the work counts what it has done, and one line on
// the user's terminal shows it. The line's text and its redrawing are pure,
// so that a table checks them; the command line decides where it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kinetor {

// What long work reports to: `done` of the total it announced, in order.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void update(std::uint64_t done) = 0;
};

// Made by a command for each long step of its work, given the step's unit
// ("frames", "images") and total; the progress of nothing when empty.
using ProgressFactory = std::function<std::unique_ptr<Progress>(const std::string& unit, std::uint64_t total)>;

// For work that nobody watches.
class NoProgress final : public Progress {
 public:
  void update(std::uint64_t) override {}
};

// "WALK.gif: 1200 of 2000 frames, 410 a second, 0:02 left", within
// `columns` - 1 characters (a character in the last column makes some
// terminals wrap): the name is shortened first, from its start. The rate and
// the time left come once something is done.
std::string progressLine(std::string_view what, std::string_view unit, std::uint64_t done, std::uint64_t total,
                         double seconds, std::size_t columns);

// The line redrawn in place: each update gives the bytes that bring the
// terminal's line up to date, empty when it need not change. Nothing shows
// until the work looks like lasting more than a second, and then at most
// ten redraws a second. Only a carriage return and blanks move the cursor,
// which every terminal and console understands.
class ProgressDisplay {
 public:
  ProgressDisplay(std::string what, std::string unit, std::uint64_t total, std::size_t columns);

  // `seconds` since the work began.
  std::string update(std::uint64_t done, double seconds);
  // The line blanked and the cursor back at its start; empty when nothing
  // was drawn. Later updates draw nothing.
  std::string clear();

  bool shown() const { return drawnLength_ > 0; }

 private:
  std::string what_;
  std::string unit_;
  std::uint64_t total_;
  std::size_t columns_;
  std::size_t drawnLength_ = 0;  // characters of the line on the screen
  double drawnAt_ = 0;
  bool cleared_ = false;
};

}  // namespace kinetor
