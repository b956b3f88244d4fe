// The DOS text-reading rules, run against every implementation of the
// services so they cannot drift apart.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "platform/posix/posix_dos.h"
#include "support/fake_dos.h"
#include "support/temp_dir.h"

namespace kinetor::dos {
namespace {

// A services object with one file named TEXT.DAT in its current directory.
class TextFixture {
 public:
  // Fixtures are destroyed through unique_ptr<TextFixture>, so the destructor must be virtual.
  virtual ~TextFixture() = default;
  virtual DosServices& dos() = 0;
  virtual void put(const std::string& content) = 0;
};

class FakeFixture : public TextFixture {
 public:
  DosServices& dos() override { return fake_; }
  void put(const std::string& content) override { fake_.addFile("TEXT.DAT", content); }

 private:
  FakeDos fake_;
};

// The host file is lower case: the services find it by its DOS name.
class PosixFixture : public TextFixture {
 public:
  PosixFixture() : cwd_(dir_.path()) {}
  DosServices& dos() override { return dos_; }
  void put(const std::string& content) override { dir_.write("text.dat", content); }

 private:
  // The order of these members matters: cwd_ is built from dir_'s path, and destruction runs in
  // reverse, so cwd_ goes before the directory it was given.
  test::TempDir dir_;
  test::ScopedWorkingDirectory cwd_;
  platform::PosixDos dos_;
};

struct Backend {
  const char* name;
  // A factory rather than an object, so that every test, and every line case, starts from a fresh
  // fixture.
  std::function<std::unique_ptr<TextFixture>()> make;
};

std::vector<Backend> backends() {
  return {
      {"Fake", [] { return std::make_unique<FakeFixture>(); }},
      {"Posix", [] { return std::make_unique<PosixFixture>(); }},
  };
}

// readLine's result with any zero bytes in it: the buffer is pre-filled with
// 0xFF, and the line ends at the last zero before the untouched bytes.
std::optional<std::string> readOneLine(DosFile& file, int size) {
  // For "A\n" the buffer holds A, line feed, zero, then 0xFF to the end: the scan stops at end = 3
  // and two characters are returned. Searching from the back keeps zero bytes inside the line, and
  // a 0xFF in the text is safe because the terminating zero follows it.
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\xFF');
  if (!file.readLine(buffer.data(), size)) {
    EXPECT_EQ(buffer[0], '\xFF') << "buffer touched on failure";
    return std::nullopt;
  }
  std::size_t end = buffer.size();
  while (end > 0 && buffer[end - 1] == '\xFF') --end;
  EXPECT_GT(end, 0u);
  EXPECT_EQ(buffer[end - 1], '\0');
  return std::string(buffer.data(), end - 1);
}

std::vector<std::string> readAllLines(DosFile& file, int size) {
  std::vector<std::string> lines;
  while (auto line = readOneLine(file, size)) {
    lines.push_back(*line);
    // Stops a readLine that never reports the end from looping for ever; the oversized list then
    // fails the comparison.
    if (lines.size() > 10000) break;
  }
  return lines;
}

struct LineCase {
  const char* label;
  std::string content;
  OpenMode mode;
  // The size passed to readLine counts the terminating zero, so 255 leaves room for 254
  // characters.
  int size;
  std::vector<std::string> lines;
};

// Longer than one buffer of 255: it splits into 254 and 46 characters.
const std::string k300(300, 'x');

std::vector<LineCase> lineCases() {
  using std::string;
  // The literals are split after \x1A because a hex escape takes in all the hex digits that
  // follow, so "\x1ACD" would be one escape. The explicit length in string("A\0B\n", 4) keeps the
  // text from ending at its zero byte. With size 3, "ABCDE\n" comes in pieces of two: AB, CD, then
  // E with the line feed.
  return {
      {"crlf", "A\r\nB\r\n", OpenMode::ReadWriteText, 255, {"A\n", "B\n"}},
      {"no final line feed", "A\r\nB", OpenMode::ReadWriteText, 255, {"A\n", "B"}},
      {"lone carriage returns dropped", "A\rB\r\r\n\r", OpenMode::ReadWriteText, 255, {"AB\n"}},
      {"ctrl-z ends the text", "AB\x1A" "CD\n", OpenMode::ReadWriteText, 255, {"AB"}},
      {"ctrl-z first", "\x1A" "AB\n", OpenMode::ReadWriteText, 255, {}},
      {"empty file", "", OpenMode::ReadWriteText, 255, {}},
      {"empty lines", "\n\r\n\n", OpenMode::ReadWriteText, 255, {"\n", "\n", "\n"}},
      {"zero bytes pass", string("A\0B\n", 4), OpenMode::ReadWriteText, 255, {string("A\0B\n", 4)}},
      {"long line split at 254", k300 + "\n", OpenMode::ReadWriteText, 255,
       {string(254, 'x'), string(46, 'x') + "\n"}},
      {"254 characters then the line feed alone", string(254, 'y') + "\n", OpenMode::ReadWriteText, 255,
       {string(254, 'y'), "\n"}},
      {"253 characters and the line feed fit", string(253, 'z') + "\n", OpenMode::ReadWriteText, 255,
       {string(253, 'z') + "\n"}},
      {"no line feed at all", k300, OpenMode::ReadWriteText, 255, {string(254, 'x'), string(46, 'x')}},
      {"small buffer", "ABCDE\n", OpenMode::ReadWriteText, 3, {"AB", "CD", "E\n"}},
      {"binary keeps cr and ctrl-z", "A\r\n\x1A" "B", OpenMode::ReadWriteBinary, 255, {"A\r\n", "\x1A" "B"}},
      {"high bytes", "\x80\xFE\r\n", OpenMode::ReadWriteText, 255, {"\x80\xFE\n"}},
  };
}

class TextReading : public ::testing::TestWithParam<Backend> {};

TEST_P(TextReading, LinesFollowTheDosRules) {
  for (const auto& c : lineCases()) {
    SCOPED_TRACE(c.label);
    // The fixture is declared before the file, so the file is closed first when the case ends.
    auto fixture = GetParam().make();
    fixture->put(c.content);
    auto file = fixture->dos().openFile("TEXT.DAT", c.mode);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAllLines(*file, c.size), c.lines);
    // The end stays the end.
    char buffer[8];
    EXPECT_FALSE(file->readLine(buffer, sizeof buffer));
  }
}

TEST_P(TextReading, BlocksReadInTextModeDropCarriageReturnsAndStopAtCtrlZ) {
  auto fixture = GetParam().make();
  fixture->put("AB\r\nC\x1A" "DEF");
  auto file = fixture->dos().openFile("TEXT.DAT", OpenMode::ReadWriteText);
  ASSERT_TRUE(file);
  char buffer[16] = {};
  // Only four characters remain once the carriage return is dropped and Ctrl-Z ends the text,
  // which is less than one item of 16. The read may still have moved the position, hence the seek
  // back to 0 before the next one.
  EXPECT_EQ(file->readBlock(buffer, 16, 1), 0u) << "a short item is not moved";
  ASSERT_EQ(file->seekFile(0), 0);
  EXPECT_EQ(file->readBlock(buffer, 1, 16), 4u);
  EXPECT_EQ(std::string(buffer, 4), "AB\nC");
  // A seek moves past the Ctrl-Z; the bytes behind it read again.
  ASSERT_EQ(file->seekFile(6), 0);
  // Offsets count raw file bytes, including the dropped carriage return: A is 0, C is 4, Ctrl-Z is
  // 5 and D is 6.
  EXPECT_EQ(file->readBlock(buffer, 3, 1), 1u);
  EXPECT_EQ(std::string(buffer, 3), "DEF");
}

TEST_P(TextReading, LinesAndBlocksShareOnePosition) {
  auto fixture = GetParam().make();
  fixture->put("L1\r\nL2\r\nrest");
  auto file = fixture->dos().openFile("TEXT.DAT", OpenMode::ReadWriteText);
  ASSERT_TRUE(file);
  EXPECT_EQ(readOneLine(*file, 255), "L1\n");
  char buffer[3];
  // The three characters wanted take four bytes of the file, "L2\r\n". If readLine has read ahead,
  // those bytes must still be delivered here, and the next readLine must go on at "rest".
  ASSERT_EQ(file->readBlock(buffer, 3, 1), 1u);
  EXPECT_EQ(std::string(buffer, 3), "L2\n");
  EXPECT_EQ(readOneLine(*file, 255), "rest");
}

TEST_P(TextReading, BinaryBlocksAtOffsets) {
  std::string content;
  // The cast keeps the low byte, and as 7 is odd, 256 successive bytes are all different; data
  // from a slightly wrong offset will not match.
  for (int i = 0; i < 70000; ++i) content += static_cast<char>(i * 7);
  auto fixture = GetParam().make();
  fixture->put(content);
  auto file = fixture->dos().openFile("TEXT.DAT", OpenMode::ReadWriteBinary);
  ASSERT_TRUE(file);
  std::vector<char> buffer(64000);
  ASSERT_EQ(file->seekFile(778), 0);
  ASSERT_EQ(file->readBlock(buffer.data(), buffer.size(), 1), 1u);
  EXPECT_EQ(std::memcmp(buffer.data(), content.data() + 778, buffer.size()), 0);
  // A seek backwards, after a read that ended at 64778.
  ASSERT_EQ(file->seekFile(10), 0);
  ASSERT_EQ(file->readBlock(buffer.data(), 768, 1), 1u);
  EXPECT_EQ(std::memcmp(buffer.data(), content.data() + 10, 768), 0);
  // The item would end at 70010, past the 70000 bytes there are, and an incomplete item counts as
  // 0.
  ASSERT_EQ(file->seekFile(69990), 0);
  EXPECT_EQ(file->readBlock(buffer.data(), 20, 1), 0u) << "only 10 bytes are left";
}

TEST_P(TextReading, WritesLandAtTheReadPosition) {
  auto fixture = GetParam().make();
  fixture->put("0123456789");
  auto file = fixture->dos().openFile("TEXT.DAT", OpenMode::ReadWriteBinary);
  ASSERT_TRUE(file);
  char buffer[3];
  ASSERT_EQ(file->readBlock(buffer, 3, 1), 1u);
  // No seek separates the read from the write, or the write from the next read, though C streams
  // call for one; the services have to keep the position right themselves. The read leaves it at
  // 3, "ab" replaces 3 and 4, and the next byte read is 5.
  ASSERT_EQ(file->writeBlock("ab", 2, 1), 1u);
  ASSERT_EQ(file->readBlock(buffer, 1, 1), 1u);
  EXPECT_EQ(buffer[0], '5');
  ASSERT_EQ(file->seekFile(0), 0);
  char all[10];
  ASSERT_EQ(file->readBlock(all, 10, 1), 1u);
  EXPECT_EQ(std::string(all, 10), "012ab56789");
}

// The name becomes part of the test's name, so a backend's name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllServices, TextReading, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinetor::dos
