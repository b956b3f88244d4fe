#include "screens/status_box.h"

#include <string>

namespace kinetor::screens {

namespace {

// The box's middle lies between columns 57 and 58.
constexpr int kStatusCentre = 58;

}  // namespace

int statusTextColumn(std::size_t length) {
  return kStatusCentre - static_cast<int>(length / 2);
}

void clearStatusBox(terminal::Console& console) {
  console.putText(kStatusFirstColumn, kStatusRow, std::string(kStatusWidth, ' '));
}

void showHint(terminal::Console& console, Language language) {
  const std::string_view hint = menuText(language, MenuEntry::Help);
  console.putText(statusTextColumn(hint.size()), kStatusRow, hint);
}

void showStatusText(terminal::Console& console, std::string_view text) {
  clearStatusBox(console);
  // Only the box is ours: a longer text is cut rather than written over the shadow.
  text = text.substr(0, kStatusWidth);
  console.putText(statusTextColumn(text.size()), kStatusRow, text);
}

void reportMessage(terminal::Console& console, Session& session, MessageCode code) {
  showStatusText(console, errorText(session.language, code));
  console.startTone(kReportToneHertz);
  console.waitMs(kReportToneMilliseconds);
  console.stopTone();
  // The key that ends the wait stays in the buffer: the browser acts on it.
  // An idle keyAvailable waits a little itself, so this loop does not spin.
  while (!console.keyAvailable()) {
  }
  clearStatusBox(console);
  showHint(console, session.language);
  session.pendingMessage = NoMessage;
}

}  // namespace kinetor::screens
