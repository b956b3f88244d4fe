/*
 * Runs the KX reader over files built in memory by KxFixture and checks both what it returns and
 * how it refuses. Tests of KxReaderTest go through readWith, so one expectation holds for bytes in
 * memory, a seekable stream and a pipe. The tests after them count the bytes taken from a source,
 * check a header against a bare file size, and cover text fields, palettes and screen files. A
 * result carries either a file or a fault with its message, so the tests assert the file before
 * looking inside it.
 */
#include "kx/kx_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/kx_fixture.h"

namespace kinetor::kx {
namespace {

using test::KxFixture;

// The span borrows from the string, which must outlive it. A temporary will do only when the span
// is used up within the same full expression.
std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Every way in: the whole file in memory, a stream that seeks, and a pipe
// read through in small pieces.
enum class Reader { Bytes, Stream, Pipe };
KxReadResult readWith(Reader reader, const std::string& bytes) {
  if (reader == Reader::Bytes) return parseKxFile(asBytes(bytes));
  if (reader == Reader::Pipe) {
    // The false makes the source unseekable, so its size can't be learned by jumping to the end.
    MemorySource pipe(asBytes(bytes), false);
    return readKxFile(pipe);
  }
  std::istringstream in(bytes);
  return readKxFile(in);
}

// Each TEST_P below runs once per Reader value listed where the suite is instantiated.
class KxReaderTest : public ::testing::TestWithParam<Reader> {};

TEST_P(KxReaderTest, ReadsEveryPartOfASoundFile) {
  KxFixture kx;
  const std::string bytes = kx.bytes();
  // A head of 47 bytes, 256 colours of 3 bytes, two screens of 320 x 200 pixels and 14 words of 2
  // bytes: 128843 in all. The messages expected for broken heads are reckoned from this sum.
  ASSERT_EQ(bytes.size(), 47u + 768 + 2 * 64000 + 28);
  KxReadResult result = readWith(GetParam(), bytes);
  ASSERT_TRUE(result.file) << result.message;
  EXPECT_EQ(result.fault, KxFault::None);
  const KxFile& file = *result.file;
  EXPECT_EQ(file.header.firstByte, 2);
  EXPECT_EQ(file.header.format, Medium);
  EXPECT_EQ(decodeTextField(file.header.title), "Walking man");
  EXPECT_EQ(decodeTextField(file.header.author), "Anna");
  EXPECT_EQ(file.header.screenCount, 2);
  EXPECT_EQ(file.header.sequenceLength, 14);
  EXPECT_EQ(file.fileSize, bytes.size());
  EXPECT_EQ(file.trailingBytes, 0u);
  EXPECT_EQ(file.palette, kx.palette);
  EXPECT_EQ(std::vector<SequenceWord>(kx.sequence.begin(), kx.sequence.end()), file.sequence);
  ASSERT_EQ(file.screens.size(), 2u * 64000);
  // The second screen, at its corners and in its middle: nothing shifted.
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}, {160, 100}}) {
    // Pixels lie row by row, so x = 319, y = 199 is index 63999, the last of the screen. A palette
    // or screen read from the wrong offset would shift these values.
    EXPECT_EQ(file.screen(1)[y * 320 + x], test::fixturePixel(1, x, y)) << x << "," << y;
  }
  // Two screens in Medium format hold four images each.
  EXPECT_EQ(frameLimit(file.header), 8);
}

TEST_P(KxReaderTest, AFileWithoutScreensIsHeadAndSequence) {
  KxFixture kx;
  // Without screens the palette goes too, which leaves 47 bytes of head and one word of 2 bytes.
  kx.screenCount = 0;
  kx.sequence = {-4};
  const std::string bytes = kx.bytes();
  ASSERT_EQ(bytes.size(), 49u);
  KxReadResult result = readWith(GetParam(), bytes);
  ASSERT_TRUE(result.file) << result.message;
  EXPECT_TRUE(result.file->palette.empty());
  EXPECT_TRUE(result.file->screens.empty());
  EXPECT_EQ(result.file->sequence, std::vector<SequenceWord>{-4});
}

TEST_P(KxReaderTest, CountsBytesLeftOverAndReadsTheExtraBlock) {
  KxFixture kx;
  kx.extra = "abc";
  // The head announces 128843 + 3 bytes and the file has seven more. Bytes past the announced size
  // are counted and are no fault.
  const std::string bytes = kx.bytes() + "1234567";
  KxReadResult result = readWith(GetParam(), bytes);
  ASSERT_TRUE(result.file) << result.message;
  EXPECT_EQ(result.file->extra, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(result.file->trailingBytes, 7u);
  EXPECT_EQ(result.file->sequence.size(), 14u);
}

// bytes is a function, so a case builds its input when its turn comes. The lambdas may hold a
// reference to a local string, so the cases must not outlive it.
struct BadCase {
  const char* name;
  std::function<std::string()> bytes;
  KxFault fault;
  const char* message;  // a part of the one-line explanation
};

// Overwrites as many bytes as with holds, so the size stays the same as long as the patch ends
// inside the string. A position beyond the end throws.
std::string patched(std::string bytes, std::size_t at, std::string_view with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

TEST_P(KxReaderTest, RejectsEveryBrokenHeadWithItsOwnMessage) {
  const std::string sound = KxFixture{}.bytes();
  // The patches aim at fixed places in the head: 0 the first byte, 1 the format, 42 the screen
  // count, 43 the sequence length and 45 the length of the extra block. Lengths stand low byte
  // first, so 10 27 is 0x2710 = 10000 words, and 47 + 768 + 128000 + 20000 gives the 148815
  // announced. 23 screens or 10001 words would also outgrow the file, yet their own fault is
  // expected, so the limits must be checked before the size.
  const BadCase cases[] = {
      {"empty", [] { return std::string(); }, KxFault::ShortHead, "0 bytes, shorter than the 47-byte head"},
      {"46 bytes", [&] { return sound.substr(0, 46); }, KxFault::ShortHead, "46 bytes"},
      {"PNG signature", [&] { return patched(sound, 0, "\x89PNG"); }, KxFault::BadFirstByte,
       "first byte is 0x89, not 0x02"},
      {"format 3", [&] { return patched(sound, 1, "\x03"); }, KxFault::BadFormat, "format byte 3"},
      {"23 screens", [&] { return patched(sound, 42, "\x17"); }, KxFault::TooManyScreens,
       "23 screens, more than 22"},
      {"255 screens", [&] { return patched(sound, 42, "\xFF"); }, KxFault::TooManyScreens, "255 screens"},
      {"10001 words", [&] { return patched(sound, 43, std::string("\x11\x27", 2)); },
       KxFault::SequenceTooLong, "10001 words, more than 10000"},
      {"65535 words", [&] { return patched(sound, 43, "\xFF\xFF"); }, KxFault::SequenceTooLong, "65535"},
      {"last byte cut", [&] { return sound.substr(0, sound.size() - 1); }, KxFault::Truncated,
       "announces 128843 bytes, the file has 128842"},
      {"sequence longer than the file", [&] { return patched(sound, 43, std::string("\x10\x27", 2)); },
       KxFault::Truncated, "announces 148815 bytes"},
      {"22 screens in a head alone", [&] { return patched(sound.substr(0, 47), 42, "\x16"); },
       KxFault::Truncated, "the file has 47"},
      {"extra block missing", [&] { return patched(sound, 45, "\x05"); }, KxFault::Truncated,
       "announces 128848 bytes"},
      {"screens missing", [&] { return sound.substr(0, 47 + 768 + 64000); }, KxFault::Truncated,
       "the file has 64815"},
  };
  for (const BadCase& c : cases) {
    KxReadResult result = readWith(GetParam(), c.bytes());
    EXPECT_FALSE(result.file) << c.name;
    EXPECT_EQ(result.fault, c.fault) << c.name;
    // Only a part of the message is compared; the wording around it is free to change.
    EXPECT_NE(result.message.find(c.message), std::string::npos) << c.name << ": " << result.message;
    EXPECT_EQ(result.message.find('\n'), std::string::npos) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, KxReaderTest, ::testing::Values(Reader::Bytes, Reader::Stream, Reader::Pipe),
                         [](const auto& info) {
                           // The name ends up in the test's full name, where googletest wants
                           // letters and digits and no duplicates.
                           return info.param == Reader::Bytes ? "Bytes" : info.param == Reader::Stream ? "Stream" : "Pipe";
                         });

// A source that counts the bytes it hands over.
class CountingSource : public MemorySource {
 public:
  CountingSource(std::span<const std::uint8_t> bytes, bool seekable) : MemorySource(bytes, seekable) {}
  // Counts what was really delivered, not the size of the buffer offered, as a read may return
  // less.
  std::ptrdiff_t read(std::span<std::uint8_t> buffer) override {
    const std::ptrdiff_t got = MemorySource::read(buffer);
    // A negative result must stay out of the sum: cast to size_t it would become a huge number.
    if (got > 0) delivered += static_cast<std::size_t>(got);
    return got;
  }
  std::size_t delivered = 0;
};

// Where the file can be seeked only the head, the sequence and the extra
// block are read; a pipe still gives the same answer.
TEST(KxReaderParts, HeadAndSequenceReadsNoScreenWhereTheFileSeeks) {
  KxFixture kx;
  kx.extra = "abc";
  const std::string bytes = kx.bytes() + "12";
  for (const bool seekable : {true, false}) {
    CountingSource source(asBytes(bytes), seekable);
    // Palette and screens stay empty from both sources; what differs is how many bytes had to be
    // taken to get there.
    KxReadResult result = readKxFile(source, KxParts::HeadAndSequence);
    ASSERT_TRUE(result.file) << result.message;
    EXPECT_TRUE(result.file->screens.empty());
    EXPECT_TRUE(result.file->palette.empty());
    EXPECT_EQ(result.file->sequence, std::vector<SequenceWord>(kx.sequence.begin(), kx.sequence.end()));
    EXPECT_EQ(result.file->extra, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(result.file->fileSize, bytes.size());
    EXPECT_EQ(result.file->trailingBytes, 2u);
    // Seeking takes 78 bytes, and the two left over are known from the size without being read. A
    // pipe has to be read to its end, since nothing else tells how long it is.
    EXPECT_EQ(source.delivered, seekable ? 47u + 28u + 3u : bytes.size()) << seekable;
  }
  // A truncated file is known from its size before any screen is read.
  const std::string cut = kx.bytes().substr(0, 47 + 768 + 100);
  CountingSource source(asBytes(cut), true);
  KxReadResult result = readKxFile(source, KxParts::Whole);
  EXPECT_EQ(result.fault, KxFault::Truncated);
  EXPECT_NE(result.message.find("the file has 915"), std::string::npos) << result.message;
  // The head announces 128843 bytes and the source has 915, so reading stops after the 47 bytes of
  // the head even though the whole file was asked for.
  EXPECT_EQ(source.delivered, 47u);
}

TEST(KxHeader, BriefCheckNeedsOnlyTheHeadAndTheSize) {
  const std::string bytes = KxFixture{}.bytes();
  // first needs at least kKxHeaderSize bytes in the span; with fewer its behaviour is undefined.
  KxHeader header = decodeKxHeader(asBytes(bytes).first<kKxHeaderSize>());
  std::string message;
  EXPECT_EQ(checkKxHeader(header, bytes.size(), &message), KxFault::None);
  // The file size is a lower bound: five bytes more pass, while one byte less is Truncated.
  EXPECT_EQ(checkKxHeader(header, bytes.size() + 5, &message), KxFault::None);
  EXPECT_EQ(checkKxHeader(header, bytes.size() - 1, &message), KxFault::Truncated);
  EXPECT_EQ(announcedKxSize(header), bytes.size());
}

TEST(TextField, DecodesUpToTheFirstZeroByteOrTwentyBytes) {
  struct Case {
    std::string field;
    std::string text;
  };
  // Fields are 20 bytes long. A text of 20 letters fills its field and leaves no zero byte, so the
  // decoder must stop at the length as well. The AB field keeps two letters and the zero byte and
  // adds 17 others to reach 20 again.
  const Case cases[] = {
      {test::encodedField("Walking man"), "Walking man"},
      {test::encodedField(""), ""},
      {test::encodedField("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOPQRST"},
      // What stands behind the zero byte is not part of the text.
      {test::encodedField("AB").substr(0, 3) + std::string(17, '\x41'), "AB"},
      {std::string(20, '\x7F'), std::string(20, '\x80')},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeTextField(asBytes(c.field)), c.text) << c.text;
}

TEST(Palette, SixBitValuesAreScaledAndEightBitOnesKept) {
  std::vector<std::uint8_t> palette(768, 0);
  // 63 is the top of the six-bit range and must reach 255 exactly.
  palette[0] = 63;
  palette[1] = 32;  // 32 * 255 / 63 = 129.5..., rounded to 130
  palette[2] = 1;   // 4.05, rounded to 4
  auto rgb = paletteToRgb8(palette);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 130);
  EXPECT_EQ(rgb[2], 4);
  EXPECT_EQ(rgb[3], 0);
  // One byte above 63 anywhere: the whole palette is 8-bit already.
  palette[767] = 64;
  // The 64 sits in the very last byte, so the whole palette has to be looked at before the first
  // value can be scaled.
  rgb = paletteToRgb8(palette);
  EXPECT_EQ(rgb[0], 63);
  EXPECT_EQ(rgb[1], 32);
  EXPECT_EQ(rgb[767], 64);
}

TEST(ScreenFile, TakesPaletteAndPixelsByPositionOnly) {
  const auto palette = test::fixturePalette();
  // The head is ten arbitrary characters, so the result can't depend on what they say.
  const std::string file = test::screenFileBytes(palette, 3, "any head..", 100);
  ScreenReadResult result = parseScreenFile(asBytes(file));
  ASSERT_TRUE(result.file) << result.message;
  EXPECT_EQ(result.file->palette, palette);
  EXPECT_EQ(result.file->pixels[0], test::fixturePixel(3, 0, 0));
  EXPECT_EQ(result.file->pixels[63999], test::fixturePixel(3, 319, 199));

  std::istringstream in(file);
  ScreenReadResult streamed = readScreenFile(in);
  ASSERT_TRUE(streamed.file);
  EXPECT_EQ(streamed.file->fileSize, file.size());
  // Both ways in must agree on the pixels, whether the file comes as bytes or as a stream.
  EXPECT_EQ(streamed.file->pixels, result.file->pixels);

  // One byte short of 10 + 768 + 64000 = 64778, the smallest size that holds head, palette and
  // pixels. Memory and stream must both refuse it.
  const std::string shortFile = file.substr(0, 64777);
  EXPECT_FALSE(parseScreenFile(asBytes(shortFile)).file);
  std::istringstream shortIn(shortFile);
  ScreenReadResult shortRead = readScreenFile(shortIn);
  EXPECT_FALSE(shortRead.file);
  EXPECT_NE(shortRead.message.find("64777 bytes"), std::string::npos) << shortRead.message;
  // Exactly the smallest size is enough; the bytes behind the pixels are not needed.
  EXPECT_TRUE(parseScreenFile(asBytes(file.substr(0, 64778))).file);
}

}  // namespace
}  // namespace kinetor::kx
