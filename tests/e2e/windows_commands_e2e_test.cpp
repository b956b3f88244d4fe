// kinetor.exe's commands under Wine, run as a Windows user runs them, beside
// the Linux build on copies of the same files: the names of what they write,
// as the Linux side lists the folder, and the bytes. `make windows-check`
// runs it, with KINETOR_WINDOWS_EXE naming kinetor.exe; elsewhere it is
// skipped.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "support/gif_bytes.h"
#include "support/kx_fixture.h"
#include "support/png_bytes.h"
#include "support/program_run.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAuthor = "Wine and Linux";
constexpr auto kWineStart = 90s;

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(utf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("KINETOR_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') GTEST_SKIP() << "KINETOR_WINDOWS_EXE names no Windows build";
    exe_ = exe;
  }

  // The same files in folder/windows and folder/linux.
  void addFile(const std::string& name, const std::string& content) const {
    for (const char* side : {"windows", "linux"}) dir_.write(std::string(side) + "/" + name, content);
  }
  void addExample(const std::string& example, const std::string& name) const {
    addFile(name, TempDir::read(fs::path(KINETOR_BUILD_DIR) / "examples" / example));
  }
  fs::path side(const char* which) const { return dir_ / which; }

  // kinetor.exe in the prefix the Windows suites made, beside the executable.
  ProgramRun runWindows(std::vector<std::string> args) const {
    const fs::path prefix = fs::path(exe_).parent_path() / "wine";
    args.insert(args.begin(), {"/usr/lib/wine/wine64", exe_});
    return runProgram(args, side("windows"), [prefix] {
      return ::setenv("WINEPREFIX", prefix.c_str(), 1) == 0 && ::setenv("WINEDEBUG", "-all", 1) == 0 &&
             ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1) == 0 && ::setenv("KINETOR_AUTHOR", kAuthor, 1) == 0;
    });
  }
  PtyOptions windowsTerminal() const {
    const fs::path prefix = fs::path(exe_).parent_path() / "wine";
    return {.cwd = side("windows").string(),
            .env = {{"WINEPREFIX", prefix.string()},
                    {"WINEDEBUG", "-all"},
                    {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                    {"KINETOR_AUTHOR", kAuthor}},
            .unset = {},
            .columns = 100,
            .rows = 25};
  }
  ProgramRun runLinux(std::vector<std::string> args) const {
    args.insert(args.begin(), KINETOR_BINARY);
    return runProgram(args, side("linux"), [] { return ::setenv("KINETOR_AUTHOR", kAuthor, 1) == 0; });
  }

  TempDir dir_;
  std::string exe_;
};

// Each KX file takes its script's own name, and an old one under that name
// is the one replaced: no alias of the script's name appears beside it.
TEST_F(WindowsCommands, CompileNamesEachKxFileAfterItsScript) {
  const std::vector<std::string> scripts = {"walking_man.kxs", "Tiles.KXS", "a b.kxs"};
  for (const std::string& script : scripts) addExample(script == "Tiles.KXS" ? "TILES.KXS" : "WALK.KXS", script);
  for (const char* screen : {"WALK1.SCI", "WALK2.SCI", "TILES.SCI"}) addExample(screen, screen);
  addFile("walking_man.kx", "stale");
  std::vector<std::string> args = {"compile", "--deps", "rules.d"};
  args.insert(args.end(), scripts.begin(), scripts.end());
  const ProgramRun windows = runWindows(args);
  ASSERT_EQ(windows.status, 0) << windows.err;
  const ProgramRun linux = runLinux(args);
  ASSERT_EQ(linux.status, 0) << linux.err;

  const std::vector<std::string> expected = {"TILES.SCI", "Tiles.KX", "Tiles.KXS", "WALK1.SCI", "WALK2.SCI",
                                             "a b.kx",    "a b.kxs",  "rules.d",   "walking_man.kx",
                                             "walking_man.kxs"};
  EXPECT_EQ(listing(side("windows")), expected);
  EXPECT_EQ(listing(side("linux")), expected);
  for (const char* made : {"walking_man.kx", "Tiles.KX", "a b.kx"}) {
    EXPECT_TRUE(TempDir::read(side("windows") / made) == TempDir::read(side("linux") / made)) << made;
  }
  EXPECT_EQ(TempDir::read(side("windows") / "rules.d"), TempDir::read(side("linux") / "rules.d"));
}

// An animated GIF imported on both: its frames composed by the same code
// from what each platform's decoder gives, so the same script and screens.
TEST_F(WindowsCommands, ImportOfAnAnimatedGifWritesTheSameFiles) {
  const std::vector<std::uint8_t> table{0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255};
  const std::vector<std::uint8_t> full(80 * 50, 1), spot(10 * 10, 2), checks = [] {
    std::vector<std::uint8_t> c(80 * 25);
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = (i + i / 80) % 2 ? 3 : 0;
    return c;
  }();
  const std::vector<GifBlockSpec> blocks = {
      {0, 0, 80, 50, full, {}, -1, 1, 0},
      {10, 10, 10, 10, spot, {}, -1, 2, 15},
      {0, 0, 80, 25, checks, {}, 0, 3, 20, true},
      {70, 40, 10, 10, spot, {90, 30, 200, 0, 0, 0}, -1, 1, 30},
  };
  const std::vector<std::uint8_t> gif = gifBytes(80, 50, table, 0, blocks);
  addFile("anim.gif", std::string(gif.begin(), gif.end()));
  const std::vector<std::string> args = {"import", "-o", "Anim.kxs", "anim.gif"};
  const ProgramRun windows = runWindows(args);
  ASSERT_EQ(windows.status, 0) << windows.err;
  const ProgramRun linux = runLinux(args);
  ASSERT_EQ(linux.status, 0) << linux.err;
  EXPECT_EQ(withoutCarriageReturns(windows.out), linux.out);
  const std::vector<std::string> expected = {"ANIM01.SCI", "Anim.kxs", "anim.gif"};
  EXPECT_EQ(listing(side("windows")), expected);
  EXPECT_EQ(listing(side("linux")), expected);
  for (const char* made : {"ANIM01.SCI", "Anim.kxs"}) {
    EXPECT_TRUE(TempDir::read(side("windows") / made) == TempDir::read(side("linux") / made)) << made;
  }
}

// Names with letters beyond ASCII, as typed: the files made are named so on
// disk, and the commands name them so.
TEST_F(WindowsCommands, NamesBeyondAsciiThroughEveryCommand) {
  const std::vector<std::string> scripts = {"perch\xC3\xA9 \xC3\xA8.kxs", "Stra\xC3\x9F" "e.kxs",
                                            "\xC3\xBC" "ber.kxs", "\xE6\x9D\xB1\xE4\xBA\xAC.kxs"};  // perché è, Straße, über, 東京
  for (const std::string& script : scripts) addExample("WALK.KXS", script);
  for (const char* screen : {"WALK1.SCI", "WALK2.SCI"}) addExample(screen, screen);
  std::vector<std::string> compile = {"compile"};
  compile.insert(compile.end(), scripts.begin(), scripts.end());
  const ProgramRun windowsCompile = runWindows(compile);
  ASSERT_EQ(windowsCompile.status, 0) << windowsCompile.err;
  ASSERT_EQ(runLinux(compile).status, 0);
  for (const std::string& script : scripts) {
    const std::string made = script.substr(0, script.size() - 1);
    EXPECT_TRUE(fs::exists(side("windows") / pathFromUtf8(made))) << made;
    EXPECT_TRUE(TempDir::read(side("windows") / pathFromUtf8(made)) == TempDir::read(side("linux") / pathFromUtf8(made)));
  }

  const std::string zoe = "Zo\xC3\xAB.kx";        // Zoë
  const std::string citta = "citt\xC3\xA0.kx";    // città
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC.kx";
  for (const std::string& name : {zoe, citta}) addFile(name, TempDir::read(side("linux") / pathFromUtf8(tokyo)));
  const std::vector<std::vector<std::string>> exports = {
      {"export", zoe, "png"},
      {"export", "--script", "--palette", zoe, "script"},
      {"export", "--gif", tokyo, "gif"},
      {"export", "--frames", citta, "frames"},
  };
  for (const auto& args : exports) {
    SCOPED_TRACE(args[1]);
    const ProgramRun windows = runWindows(args);
    const ProgramRun linux = runLinux(args);
    EXPECT_EQ(windows.status, 0) << windows.err;
    EXPECT_EQ(withoutCarriageReturns(windows.out), linux.out);
    const std::vector<std::string> made = listing(side("windows") / args.back());
    EXPECT_EQ(made, listing(side("linux") / args.back()));
  }
  EXPECT_EQ(listing(side("windows") / "png"), (std::vector<std::string>{"Zo\xC3\xAB-01.png", "Zo\xC3\xAB-02.png"}));
  EXPECT_EQ(listing(side("windows") / "gif"), std::vector<std::string>{"\xE6\x9D\xB1\xE4\xBA\xAC.gif"});
  EXPECT_TRUE(fs::exists(side("windows") / "frames" / pathFromUtf8("citt\xC3\xA0-0001.png")));

  const ProgramRun info = runWindows({"info", tokyo});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(withoutCarriageReturns(info.out), runLinux({"info", tokyo}).out);
}

// The script export writes is a file people edit: in CRLF on Windows, LF on
// Linux, and either compiles to the KX file it came from. Only the script
// differs between the builds.
TEST_F(WindowsCommands, AnExportedScriptEndsItsLinesAsWindowsEditorsDo) {
  addExample("WALK.KXS", "WALK.KXS");
  for (const char* screen : {"WALK1.SCI", "WALK2.SCI"}) addExample(screen, screen);
  ASSERT_EQ(runLinux({"compile", "WALK.KXS"}).status, 0);
  fs::copy_file(side("linux") / "WALK.KX", side("windows") / "WALK.KX");
  const std::vector<std::string> args = {"export", "--script", "--palette", "WALK.KX", "out"};
  const ProgramRun windows = runWindows(args);
  ASSERT_EQ(windows.status, 0) << windows.err;
  ASSERT_EQ(runLinux(args).status, 0);
  const std::vector<std::string> made = listing(side("windows") / "out");
  ASSERT_EQ(made, listing(side("linux") / "out"));
  for (const std::string& name : made) {
    SCOPED_TRACE(name);
    const std::string fromWindows = TempDir::read(side("windows") / "out" / name);
    const std::string fromLinux = TempDir::read(side("linux") / "out" / name);
    if (name.ends_with(".KXS")) {
      EXPECT_EQ(fromWindows.find('\n'), fromWindows.find("\r\n") + 1);
      EXPECT_EQ(std::count(fromWindows.begin(), fromWindows.end(), '\n'),
                std::count(fromWindows.begin(), fromWindows.end(), '\r'));
      EXPECT_EQ(withoutCarriageReturns(fromWindows), fromLinux);
      EXPECT_EQ(fromLinux.find('\r'), std::string::npos);
    } else if (!name.ends_with(".png")) {  // the Linux build's PNGs carry an sRGB chunk more
      EXPECT_TRUE(fromWindows == fromLinux);
    }
  }
  // Each build compiles the other's script to the same KX file.
  for (const char* side : {"windows", "linux"}) fs::create_directory(dir_ / (std::string(side) + "-kx"));
  for (const std::string& name : made) {
    fs::copy_file(side("windows") / "out" / name, dir_ / "linux-kx" / name);
    fs::copy_file(side("linux") / "out" / name, dir_ / "windows-kx" / name);
  }
  const std::string script = *std::find_if(made.begin(), made.end(), [](const std::string& n) { return n.ends_with(".KXS"); });
  const fs::path prefix = fs::path(exe_).parent_path() / "wine";
  const auto environment = [prefix] {
    return ::setenv("WINEPREFIX", prefix.c_str(), 1) == 0 && ::setenv("WINEDEBUG", "-all", 1) == 0 &&
           ::setenv("KINETOR_AUTHOR", kAuthor, 1) == 0;
  };
  EXPECT_EQ(runProgram({KINETOR_BINARY, "compile", script}, dir_ / "linux-kx", environment).status, 0);
  EXPECT_EQ(runProgram({"/usr/lib/wine/wine64", exe_, "compile", script}, dir_ / "windows-kx", environment).status, 0);
  const std::string kx = script.substr(0, script.size() - 1);
  EXPECT_TRUE(TempDir::read(dir_ / "linux-kx" / kx) == TempDir::read(side("linux") / "WALK.KX"));
  EXPECT_TRUE(TempDir::read(dir_ / "windows-kx" / kx) == TempDir::read(side("linux") / "WALK.KX"));
}

// The grid shows the file system's own short name of a long one, and Enter
// on it writes the KX file under the script's long name.
TEST_F(WindowsCommands, TheGridShowsTheShortNameAndCompilesUnderTheLongOne) {
  addExample("WALK.KXS", "perch\xC3\xA9.kxs");
  for (const char* screen : {"WALK1.SCI", "WALK2.SCI"}) addExample(screen, screen);
  PtyOptions options = windowsTerminal();
  options.columns = 80;
  PtyTerminal grid({"/usr/lib/wine/wine64", exe_}, options);
  ASSERT_TRUE(grid.waitForText("F1  Istruzioni", kWineStart)) << grid.screenText();
  // The script comes first, under the bar.
  ASSERT_TRUE(grid.waitForText("PERC~", kWineStart)) << grid.screenText();
  grid.waitForStable();
  grid.sendKey(Key::Enter);
  EXPECT_TRUE(grid.waitUntil([&] { return fs::exists(side("windows") / pathFromUtf8("perch\xC3\xA9.kx")); }, 20s))
      << grid.screenText();
  EXPECT_EQ(listing(side("windows")),
            (std::vector<std::string>{"WALK1.SCI", "WALK2.SCI", "perch\xC3\xA9.kx", "perch\xC3\xA9.kxs"}));
}

// On the console the letters show as themselves, and the console keeps its
// code page once the command ends.
TEST_F(WindowsCommands, TheConsoleShowsTheLettersAndKeepsItsCodePage) {
  std::string script = TempDir::read(fs::path(KINETOR_BUILD_DIR) / "examples" / "WALK.KXS");
  script.replace(script.find("WALK1"), 5, "NOPE1");
  addFile("perch\xC3\xA9 \xC3\xA8.kxs", script);
  PtyTerminal console({"/usr/lib/wine/wine64", exe_, "compile", "perch\xC3\xA9 \xC3\xA8.kxs"}, windowsTerminal());
  EXPECT_TRUE(console.waitForText("perch\xC3\xA9 \xC3\xA8.kxs:4:1: error:", kWineStart)) << console.screenText();
  ASSERT_TRUE(console.waitForExit(kWineStart));

  fs::copy_file(exe_, side("windows") / "kinetor.exe");
  PtyTerminal shell({"/usr/lib/wine/wine64", "cmd", "/c", "chcp & kinetor.exe compile NOPE.KXS & chcp"},
                    windowsTerminal());
  ASSERT_TRUE(shell.waitForExit(kWineStart)) << shell.screenText();
  const std::string screen = shell.screenText();
  const std::size_t first = screen.find("Active code page: ");
  ASSERT_NE(first, std::string::npos) << screen;
  const std::string page = screen.substr(first, screen.find('\n', first) - first);
  EXPECT_NE(screen.find(page, first + page.size()), std::string::npos) << screen;
  EXPECT_NE(screen.find("NOPE.KXS"), std::string::npos) << screen;
}

// A full-screen picture of four quadrants in colours every conversion of
// the 6-bit palette gives alike: red, blue, white, black.
constexpr int kQuadrantColours[4] = {0xFF0000, 0x0000FF, 0xFFFFFF, 0x000000};
int quadrantAt(int x, int y) { return (y < 100 ? 0 : 2) + (x < 160 ? 0 : 1); }

std::string quadrantsKx() {
  KxFixture kx;
  kx.format = 0;  // LARGE: one image a screen, the whole 320x200
  kx.screenCount = 8;
  kx.palette.assign(768, 0);
  for (int q = 0; q < 4; ++q) {
    for (int c = 0; c < 3; ++c) kx.palette[static_cast<std::size_t>(3 * (q + 1) + c)] = (kQuadrantColours[q] >> (16 - 8 * c)) & 0xFF ? 63 : 0;
  }
  std::string pixels(64000, '\0');
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<char>(1 + quadrantAt(x, y));
  }
  kx.screenPixels.assign(8, pixels);
  return kx.bytes();
}

struct ShownCell {
  int foreground = -1;
  int background = -1;
};

// The cells of symbol lines in 24-bit colour: each an upper half block in
// the colours the SGR sequences before it set.
std::vector<std::vector<ShownCell>> cellsOf(const std::string& bytes) {
  std::vector<std::vector<ShownCell>> rows(1);
  ShownCell pen;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes.compare(at, 2, "\x1b[") == 0) {
      const std::size_t end = bytes.find('m', at);
      std::vector<int> values;
      std::string number;
      for (char c : bytes.substr(at + 2, end - at - 2) + ";") {
        if (c == ';') {
          values.push_back(number.empty() ? 0 : std::stoi(number));
          number.clear();
        } else {
          number += c;
        }
      }
      for (std::size_t i = 0; i < values.size(); ++i) {
        if ((values[i] == 38 || values[i] == 48) && i + 4 < values.size() && values[i + 1] == 2) {
          (values[i] == 38 ? pen.foreground : pen.background) = (values[i + 2] << 16) | (values[i + 3] << 8) | values[i + 4];
          i += 4;
        }
      }
      at = end + 1;
    } else if (bytes.compare(at, 3, "\xE2\x96\x80") == 0) {
      rows.back().push_back(pen);
      at += 3;
    } else if (bytes[at] == '\n') {
      rows.emplace_back();
      ++at;
    } else {
      ++at;
    }
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The mean colour of the picture's area [x0, x1) x [y0, y1), rounded.
int meanOf(int x0, int x1, int y0, int y1) {
  long sums[3] = {0, 0, 0};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const int colour = kQuadrantColours[quadrantAt(x, y)];
      for (int c = 0; c < 3; ++c) sums[c] += (colour >> (16 - 8 * c)) & 0xFF;
    }
  }
  const long count = static_cast<long>(x1 - x0) * (y1 - y0);
  int mean = 0;
  for (int c = 0; c < 3; ++c) mean = (mean << 8) | static_cast<int>((sums[c] + count / 2) / count);
  return mean;
}

// --frame in a pipe: every half of every cell has the colour of the part of
// the picture it covers, the picture cut into as many columns and half rows
// as were printed.
TEST_F(WindowsCommands, PlayPrintsAFrameInHalfBlocksOfTheColoursTheyCover) {
  addFile("QUAD.KX", quadrantsKx());
  const ProgramRun run = runWindows({"play", "--frame", "1", "QUAD.KX"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<ShownCell>> rows = cellsOf(run.out);
  ASSERT_GE(rows.size(), 4u) << run.out;
  const int columns = static_cast<int>(rows.front().size());
  const int halves = 2 * static_cast<int>(rows.size());
  ASSERT_GE(columns, 4);
  int differences = 0;
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    ASSERT_EQ(static_cast<int>(rows[static_cast<std::size_t>(row)].size()), columns) << "row " << row;
    for (int column = 0; column < columns; ++column) {
      const int x0 = column * 320 / columns;
      const int x1 = (column + 1) * 320 / columns;
      const ShownCell& cell = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      const int top = meanOf(x0, x1, 2 * row * 200 / halves, (2 * row + 1) * 200 / halves);
      const int bottom = meanOf(x0, x1, (2 * row + 1) * 200 / halves, (2 * row + 2) * 200 / halves);
      if ((cell.foreground != top || cell.background != bottom) && ++differences <= 5) {
        ADD_FAILURE() << "cell (" << column << ", " << row << "): " << std::hex << cell.foreground << "/"
                      << cell.background << ", expected " << top << "/" << bottom;
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

// The player on the console: it plays, pauses and quits, and the console
// takes the shell's text again after it. (Wine's console onto a terminal
// draws a screen buffer made active but not the user's one coming back; a
// real console shows that.)
TEST_F(WindowsCommands, PlayOnTheConsolePausesQuitsAndGivesTheConsoleBack) {
  addFile("QUAD.KX", quadrantsKx());
  fs::copy_file(exe_, side("windows") / "kinetor.exe");
  PtyOptions options = windowsTerminal();
  options.columns = 80;
  PtyTerminal console({"/usr/lib/wine/wine64", "cmd", "/c", "kinetor.exe play QUAD.KX && echo came back"},
                      options);
  ASSERT_TRUE(console.waitForText("frame ", kWineStart)) << console.screenText();
  console.waitForStable();
  console.send(" ");
  EXPECT_TRUE(console.waitForText("PAUSED", 20s)) << console.screenText();
  console.waitForStable();
  console.send("q");
  EXPECT_TRUE(console.waitForText("came back", 20s)) << console.screenText();
  const auto status = console.waitForExit(20s);
  ASSERT_TRUE(status) << console.screenText();
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
}

// An 80x50 PNG of the kind, its samples a pattern over the picture.
PngBytes patternPng(int colourType, int bitDepth) {
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  PngBytes png;
  png.width = 80;
  png.height = 50;
  png.colourType = colourType;
  png.bitDepth = bitDepth;
  const int samples = 80 * kChannels[colourType];
  for (int y = 0; y < 50; ++y) {
    std::vector<std::uint8_t> row;
    if (bitDepth < 8) {
      const int perByte = 8 / bitDepth;
      for (int x = 0; x < 80; x += perByte) {
        int byte = 0;
        for (int k = 0; k < perByte; ++k) byte = (byte << bitDepth) | (((x + k) / 10 + y / 10) & ((1 << bitDepth) - 1));
        row.push_back(static_cast<std::uint8_t>(byte));
      }
    } else {
      for (int i = 0; i < samples; ++i) {
        const int value = (i * 7 + y * 13) % 256;
        row.push_back(static_cast<std::uint8_t>(colourType == 3 ? value % 16 : value));
        if (bitDepth == 16) row.push_back(static_cast<std::uint8_t>(i * 31 + y));
      }
    }
    png.rows.push_back(row);
  }
  if (colourType == 3) {
    for (int i = 0; i < 16; ++i) png.palette.insert(png.palette.end(), {std::uint8_t(i * 16), std::uint8_t(255 - i * 8), std::uint8_t(i * 5)});
  }
  return png;
}

// import reads every kind of PNG and writes the Linux build's screen file,
// byte for byte; a file that is no PNG is called so on both.
TEST_F(WindowsCommands, ImportReadsEveryKindOfPngAsLinuxDoes) {
  struct Kind {
    const char* name;
    PngBytes png;
  };
  std::vector<Kind> kinds = {
      {"indexed", patternPng(3, 8)},     {"indexed 4-bit", patternPng(3, 4)}, {"grey", patternPng(0, 8)},
      {"grey 2-bit", patternPng(0, 2)},  {"grey 16-bit", patternPng(0, 16)},  {"grey alpha", patternPng(4, 8)},
      {"rgb", patternPng(2, 8)},         {"rgba", patternPng(6, 8)},          {"rgb 16-bit", patternPng(2, 16)},
      {"rgba 16-bit", patternPng(6, 16)},
  };
  Kind greyKey{"grey with tRNS", patternPng(0, 8)};
  greyKey.png.transparency = {0, 13};
  kinds.push_back(greyKey);
  Kind rgbKey{"rgb with tRNS", patternPng(2, 8)};
  rgbKey.png.transparency = {0, 0, 0, 7, 0, 14};
  kinds.push_back(rgbKey);
  Kind paletteAlpha{"indexed with tRNS", patternPng(3, 8)};
  paletteAlpha.png.transparency = {0, 128, 255};
  kinds.push_back(paletteAlpha);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    const std::string image = "image" + std::to_string(i) + ".png";
    const std::string screen = "SCREEN" + std::to_string(i) + ".SCI";
    addFile(image, kinds[i].png.bytes());
    const std::vector<std::string> args = {"import", "-o", screen, image};
    const ProgramRun linux = runLinux(args);
    const ProgramRun windows = runWindows(args);
    EXPECT_EQ(windows.status, linux.status) << windows.err << linux.err;
    EXPECT_EQ(withoutCarriageReturns(windows.err), linux.err);
    EXPECT_TRUE(TempDir::read(side("windows") / screen) == TempDir::read(side("linux") / screen));
    EXPECT_FALSE(TempDir::read(side("linux") / screen).empty()) << linux.err;
  }
  // Faults in KINETOR's words on both: no PNG, a PNG cut short, one whose
  // image data no longer matches its checksum.
  const std::string whole = patternPng(2, 8).bytes();
  addFile("notes.png", "not a picture at all");
  addFile("cut.png", whole.substr(0, whole.size() / 2));
  std::string damaged = whole;
  damaged[damaged.find("IDAT") + 20] ^= 0x55;
  addFile("damaged.png", damaged);
  for (const char* image : {"notes.png", "cut.png", "damaged.png"}) {
    SCOPED_TRACE(image);
    const ProgramRun windows = runWindows({"import", "-o", "NOTES.SCI", image});
    EXPECT_EQ(windows.status, 1);
    EXPECT_EQ(withoutCarriageReturns(windows.err), runLinux({"import", "-o", "NOTES.SCI", image}).err);
  }
}

}  // namespace
}  // namespace kinetor::test
