// The Windows console's key events as KeyCodes, against the PC BIOS's codes
// for the same keys, and the notice a window too small gets.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_console.h"

namespace kinetor::platform {
namespace {

// Feeds made-up console key events to keyCodeOf and checks the code each gives, then checks the
// lines of smallConsoleNotice. Each KeyCase is one row of a table; GiveThePcKeyCode copies it into
// a KEY_EVENT_RECORD as a key pressed once, and runs as a separate test per row.
struct KeyCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  WORD virtualKey;
  WORD scanCode;
  wchar_t character;
  DWORD modifiers;
  // Empty when the event must give no key at all.
  std::optional<terminal::KeyCode> expected;
};

class KeyEvents : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyEvents, GiveThePcKeyCode) {
  const KeyCase& c = GetParam();
  KEY_EVENT_RECORD key{};
  key.bKeyDown = TRUE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = c.virtualKey;
  key.wVirtualScanCode = c.scanCode;
  key.uChar.UnicodeChar = c.character;
  key.dwControlKeyState = c.modifiers;
  EXPECT_EQ(keyCodeOf(key), c.expected);
}

// A key without a character gives 256 plus its scan code: F1 is 256 + 59 = 315, Down 256 + 80 =
// 336. Alt with a letter does too, X being 256 + 45 = 301. AltGr arrives as right Alt with left
// Ctrl, and there the character wins: 64 is the @ sign.
INSTANTIATE_TEST_SUITE_P(
    Win32Console, KeyEvents,
    ::testing::Values(
        KeyCase{"Letter", 'A', 0x1E, L'a', 0, 97},
        KeyCase{"ShiftedLetter", 'A', 0x1E, L'A', SHIFT_PRESSED, 65},
        KeyCase{"Enter", VK_RETURN, 0x1C, L'\r', 0, 13},
        KeyCase{"Escape", VK_ESCAPE, 0x01, 0x1B, 0, 27},
        KeyCase{"EscapeWithoutItsCharacter", VK_ESCAPE, 0x01, 0, 0, 27},
        KeyCase{"CtrlC", 'C', 0x2E, 0x03, LEFT_CTRL_PRESSED, 3},
        KeyCase{"F1", VK_F1, 0x3B, 0, 0, 315},
        KeyCase{"F10", VK_F10, 0x44, 0, 0, 324},
        KeyCase{"Down", VK_DOWN, 0x50, 0, ENHANCED_KEY, 336},
        KeyCase{"DownWithoutItsScanCode", VK_DOWN, 0, 0, ENHANCED_KEY, 336},
        KeyCase{"Delete", VK_DELETE, 0x53, 0, ENHANCED_KEY, 339},
        KeyCase{"AltX", 'X', 0x2D, L'x', LEFT_ALT_PRESSED, 301},
        KeyCase{"AltGrTypesItsCharacter", 'Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, 64},
        KeyCase{"AccentedLetterAsCodePage437", 0xDE, 0x28, L'\u00e9', 0, 0x82},
        KeyCase{"CharacterCodePage437Lacks", 'E', 0x12, L'\u20ac', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED,
                std::nullopt},
        KeyCase{"ShiftAlone", VK_SHIFT, 0x2A, 0, SHIFT_PRESSED, std::nullopt},
        KeyCase{"CtrlBreakComesAsItsEvent", VK_CANCEL, 0x46, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY, std::nullopt}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The whole sentence takes 41 columns, so it fits in 60 but not in 20, where each half takes
// exactly 20. The last case has 10 columns and a single row: the first half is cut and the second
// dropped.
TEST(SmallConsoleNotice, OneLineWhereItFitsElseTwoEachCut) {
  EXPECT_EQ(smallConsoleNotice(60, 20, 24), (std::vector<std::string>{"KINETOR needs 80x24; this window is 60x20"}));
  EXPECT_EQ(smallConsoleNotice(80, 24, 25), (std::vector<std::string>{"KINETOR needs 80x25; this window is 80x24"}));
  EXPECT_EQ(smallConsoleNotice(20, 10, 24),
            (std::vector<std::string>{"KINETOR needs 80x24;", "this window is 20x10"}));
  EXPECT_EQ(smallConsoleNotice(10, 1, 24), (std::vector<std::string>{"KINETOR ne"}));
}

}  // namespace
}  // namespace kinetor::platform
