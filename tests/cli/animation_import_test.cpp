// `kinetor import -o ANIM.KXS` end to end: images a test makes with Pillow
// (and a GIF it writes byte by byte), through import, compile and export,
// compared by Pillow with what went in.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Debian's own interpreter, which python3-pil serves.
constexpr const char* kPython = "/usr/bin/python3";

// Puts the binary's path in front of the arguments and runs it in the test's own folder, so tests
// can pass bare file names and find the results through `dir`. The exit status is handed back
// unchecked: a caller that needs success must assert it, and the refusal test expects a failure.
test::ProgramRun kinetor(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), KINETOR_BINARY);
  return test::runProgram(args, dir.path());
}

// Runs a Python script in `dir`; its standard output is the result.
std::string python(const TempDir& dir, const std::string& script, std::vector<std::string> args = {}) {
  // The script lies in the folder only while it runs. It is removed again below because filesIn()
  // would otherwise list it, and the tests count and compare the files of the folder.
  dir.write("script.py", script);
  // The interpreter and script name go first, so args[0] is sys.argv[1] inside the script.
  args.insert(args.begin(), {kPython, "script.py"});
  const test::ProgramRun run = test::runProgram(args, dir.path());
  // An ASSERT cannot be used in a function that returns a value. A failed script is recorded here,
  // and the test goes on with whatever output there was.
  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
  fs::remove(dir / "script.py");
  return run.out;
}

// Maps each regular file's path, relative to the folder, to its whole contents. Comparing two maps
// therefore checks names and bytes together, subfolders included; directories themselves leave no
// entry.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = TempDir::read(entry.path());
  }
  return files;
}

// Both decode with Pillow: frames as RGB, consecutive equal frames merged,
// their times added; the GIF's own delays as browsers show them.
constexpr const char* kFrameTools = R"(
import sys
from PIL import Image, ImageChops, ImageStat

def gif_frames(path, browser_delays):
    im = Image.open(path)
    frames = []
    for n in range(im.n_frames):
        im.seek(n)
        ms = im.info.get('duration', 0)
        if browser_delays and ms <= 10:
            ms = 100
        frames.append((im.convert('RGB'), ms))
    return merged(frames)

def merged(frames):
    out = []
    for image, ms in frames:
        if out and ImageChops.difference(out[-1][0], image).getbbox() is None:
            out[-1] = (out[-1][0], out[-1][1] + ms)
        else:
            out.append((image, ms))
    return out

def largest_difference(a, b):
    return max(high for low, high in ImageChops.difference(a, b).getextrema())

def psnr(pairs):
    import math
    total = 0.0
    count = 0
    for a, b in pairs:
        stat = ImageStat.Stat(ImageChops.difference(a, b))
        total += sum(stat.sum2)
        count += a.size[0] * a.size[1] * 3
    return 10 * math.log10(255 * 255 / (total / count))
)";

// Eight noisy gradients hold far more than 256 colours, so the import has to reduce them. The
// exported frames are measured against the sources by PSNR, and so is a median cut of the same
// frames made by Pillow; the import must score at least as high.
TEST(AnimationImport, TrueColourFramesComeBackAtLeastAsCloseAsAMedianCut) {
  TempDir dir;
  constexpr int kFrames = 8;
  // The fixed seed gives the same noise, and so the same pictures, on each run of the test.
  python(dir, R"(
import random, sys
from PIL import Image
random.seed(7)
for i in range(int(sys.argv[1])):
    im = Image.new('RGB', (160, 100))
    px = im.load()
    for y in range(100):
        for x in range(160):
            n = random.randint(-24, 24)
            r, g, b = (x * 255 // 159 + 9 * i) % 256, y * 255 // 99, ((x + y + 5 * i) * 2) % 256
            px[x, y] = (max(0, min(255, r + n)), max(0, min(255, g - n)), max(0, min(255, b + n // 2)))
    im.save('f%02d.png' % i)
)",
         {std::to_string(kFrames)});
  // Kept in a variable because the second import at the end of the test must repeat exactly this
  // command.
  std::vector<std::string> args = {"import", "-o", "T.KXS"};
  // The padding matches the script's 'f%02d.png': image 7 is f07.png.
  for (int i = 0; i < kFrames; ++i) args.push_back((i < 10 ? "f0" : "f") + std::to_string(i) + ".png");
  test::ProgramRun run = kinetor(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the text before " from " is compared, which leaves out the part of the message that
  // depends on the noise in the pictures.
  EXPECT_EQ(run.out.substr(0, run.out.find(" from ")),
            "T.KXS: wrote 8 images on 2 MEDIUM screens, T01.SCI to T02.SCI, 256 colours (reduced");
  ASSERT_EQ(kinetor(dir, {"compile", "T.KXS"}).status, 0);
  run = kinetor(dir, {"export", "--frames", "T.KX", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The sources are stacked into one image of 160x800 so that the median cut also gets a single
  // palette for the eight frames. That palette is then rounded to 6 bits and back, as a screen's
  // colours are: 128 becomes 32 of 63, which is shown as 130. Without this the rival would have
  // finer colours than the import can use. Exported frames count from 1, the sources from 0.
  const std::string said = python(dir, std::string(kFrameTools) + R"(
n = int(sys.argv[1])
sources = [Image.open('f%02d.png' % i).convert('RGB') for i in range(n)]
ours = [Image.open('out/T-%04d.png' % (i + 1)).convert('RGB') for i in range(n)]
tall = Image.new('RGB', (160, 100 * n))
for i, image in enumerate(sources):
    tall.paste(image, (0, 100 * i))
cut = tall.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
cut.putpalette([((v * 63 + 127) // 255 * 255 + 31) // 63 for v in cut.getpalette()[:768]])
cut = cut.convert('RGB')
theirs = [cut.crop((0, 100 * i, 160, 100 * i + 100)) for i in range(n)]
print('%.2f %.2f' % (psnr(zip(sources, ours)), psnr(zip(sources, theirs))))
)",
                                  {std::to_string(kFrames)});
  // Both figures must be read, or the comparison below would be made with the zeros set here.
  double ours = 0, theirs = 0;
  ASSERT_EQ(std::sscanf(said.c_str(), "%lf %lf", &ours, &theirs), 2) << said;
  RecordProperty("psnr", said);
  std::printf("PSNR: kinetor %.2f dB, Pillow's median cut %.2f dB\n", ours, theirs);
  // A higher PSNR means a smaller mean squared error, taken over the pixels of all the frames
  // together.
  EXPECT_GE(ours, theirs);
  // Byte for byte the same on a second run.
  const std::string first = TempDir::read(dir / "T01.SCI");
  // The script from the first run is still there and names T01.SCI, so this import may replace
  // that screen instead of refusing to.
  ASSERT_EQ(kinetor(dir, args).status, 0);
  EXPECT_EQ(TempDir::read(dir / "T01.SCI"), first);
}

// The images are mapped, and the palette refined, on as many threads as
// asked: the files must not depend on how many, with or without dithering
// (which all threads' searches share).
TEST(AnimationImport, AnyNumberOfThreadsWritesTheSameFiles) {
  // Nine MEDIUM images at four to a screen need three screens, the last holding one image.
  TempDir dir;
  python(dir, R"(
import random
from PIL import Image
random.seed(3)
for i in range(9):
    im = Image.new('RGB', (160, 100))
    px = im.load()
    for y in range(100):
        for x in range(160):
            px[x, y] = ((x * 8 + i * 30) % 256, (y * 5 + random.randint(0, 40)) % 256, (x * y + i) % 256)
    im.save('f%d.png' % i)
)");
  for (const char* dither : {"none", "diffusion", "ordered"}) {
    // Declared inside the dither loop, so each kind of dithering has its own reference: its run
    // with one job.
    std::map<std::string, std::string> first;
    for (const char* jobs : {"1", "3", "8"}) {
      SCOPED_TRACE(std::string(dither) + " on " + jobs);
      // Each run writes to a folder of its own but under the same script name, so neither the file
      // names nor the script's text can differ because of the name.
      const fs::path out = dir / (std::string(dither) + jobs);
      fs::create_directory(out);
      std::vector<std::string> args = {"import", "-q", "--dither", dither, "--jobs", jobs, "-o", (out / "T.KXS").string()};
      for (int i = 0; i < 9; ++i) args.push_back("f" + std::to_string(i) + ".png");
      const test::ProgramRun run = kinetor(dir, args);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::map<std::string, std::string> files = filesIn(out);
      ASSERT_EQ(files.size(), 4u);  // the script and three screens
      if (first.empty()) first = files;
      // The maps are compared inside EXPECT_TRUE because EXPECT_EQ would print the binary contents
      // of the screens on a failure. The one-job run is compared with itself here and passes
      // trivially.
      EXPECT_TRUE(files == first) << "other bytes from --jobs " << jobs;
    }
  }
}

// A GIF of 80x50 written block by block: a palette of eight colours (0
// black, also the background), a loop block, and per frame its graphic
// control, its place and, when given, a local table. LZW codes stay 9 bits
// wide by a clear code every 254 pixels.
constexpr const char* kGifWriter = R"(
import struct

def lzw(indices):
    codes = [256]
    for n, v in enumerate(indices):
        if n and n % 254 == 0:
            codes.append(256)
        codes.append(v)
    codes.append(257)
    data, bits, count = bytearray(), 0, 0
    for c in codes:
        bits |= c << count
        count += 9
        while count >= 8:
            data.append(bits & 255)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 255)
    out = bytearray([8])
    for i in range(0, len(data), 255):
        out.append(len(data[i:i + 255]))
        out += data[i:i + 255]
    return bytes(out + b'\0')

PALETTE = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 255, 0, 255]

def gif(frames, width=80, height=50):
    out = bytearray(b'GIF89a' + struct.pack('<HH', width, height) + bytes([0xF2, 0, 0]) + bytes(PALETTE))
    out += b'\x21\xff\x0bNETSCAPE2.0\x03\x01' + struct.pack('<H', 0) + b'\0'
    for x, y, w, h, colour, delay, disposal, transparent, local in frames:
        indices = colour if isinstance(colour, list) else [colour] * (w * h)
        flags = disposal << 2 | (1 if transparent is not None else 0)
        out += b'\x21\xf9\x04' + bytes([flags]) + struct.pack('<H', delay) + bytes([transparent or 0]) + b'\0'
        out += b'\x2c' + struct.pack('<HHHH', x, y, w, h)
        out += bytes([0x82]) + bytes(local + [0] * (24 - len(local))) if local else b'\0'
        out += lzw(indices)
    return bytes(out + b';')
)";

// Follows one GIF through import, compile and export, and checks the script's text on the way. The
// frames exercise the disposal methods, transparency, a local colour table, very short delays, a
// repeated frame and a return to the first picture.
TEST(AnimationImport, AnAnimatedGifComesBackAsItsFramesAndTimes) {
  TempDir dir;
  // Each tuple is x, y, width, height, colour, delay, disposal, transparent index and local table.
  // Delays are in hundredths of a second, so 15 means 150 ms. Colour 6 in the checks is the
  // transparent one and lets the canvas show through.
  python(dir, std::string(kGifWriter) + R"(
checks = [4 if (i + i // 40) % 2 else 6 for i in range(80 * 25)]
frames = [
    (0, 0, 80, 50, 1, 0, 1, None, None),          # red, delay 0: 100 ms
    (10, 10, 20, 10, 2, 15, 2, None, None),       # green, then cleared to the background
    (40, 20, 10, 10, 3, 1, 1, None, None),        # blue, delay 1: 100 ms
    (0, 0, 80, 25, checks, 20, 3, 6, None),       # white checks over it, then the canvas put back
    (60, 40, 10, 5, 5, 30, 1, None, None),        # yellow
    (60, 40, 10, 5, 5, 25, 1, None, None),        # the same again: one frame of 550 ms
    (0, 0, 5, 5, 0, 40, 1, None, [10, 200, 100]), # a local table's first colour
    (0, 0, 80, 50, 1, 50, 1, None, None),         # red again, as the first frame
]
open('anim.gif', 'wb').write(gif(frames))
)");
  test::ProgramRun run = kinetor(dir, {"import", "-o", "g.kxs", "anim.gif"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Eight frames are shown, but the second yellow repeats the first and the last red repeats frame
  // 1, which leaves six different images. The seven colours are red, green, blue, white, yellow,
  // the black background and the local table's colour; the transparent one is not counted.
  EXPECT_EQ(run.out, "g.kxs: wrote 8 images (6 different) on 1 SMALL screen, G01.SCI, 7 colours\n");
  // A D after an image adds hundredths of a second to the 100 ms it has anyway: 150 ms is D5, 200
  // ms D10 and 500 ms D40. The frames with delays 0 and 1 count as 100 ms and get no D. The two
  // yellow frames stay separate entries of image 5, with D20 and D15.
  EXPECT_EQ(TempDir::read(dir / "g.kxs"),
            "g\nSMALL\nG01\n.\n1 2 D5 3 4 D10 5 D20 5 D15 6 D30 1 D40\n.\n"
            "> made by kinetor import from anim.gif (loops forever)\n");
  ASSERT_EQ(kinetor(dir, {"compile", "g.kxs"}).status, 0);
  run = kinetor(dir, {"export", "--gif", "g.kx", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the source is read with the browser rule for short delays, since the import has already
  // turned those into 100 ms. The exported delays are taken as they stand.
  const std::string said = python(dir, std::string(kFrameTools) + R"(
source = gif_frames('anim.gif', True)
back = gif_frames('out/g.gif', False)
print(len(source), len(back))
for (a, ams), (b, bms) in zip(source, back):
    print(largest_difference(a, b), ams, bms)
)");
  std::istringstream lines(said);
  std::size_t sourceFrames = 0, backFrames = 0;
  lines >> sourceFrames >> backFrames;
  // Seven, not eight: merged() joins the two yellow frames into one of 300 + 250 = 550 ms.
  EXPECT_EQ(sourceFrames, 7u) << said;
  EXPECT_EQ(backFrames, sourceFrames) << said;
  for (std::size_t i = 0; i < sourceFrames; ++i) {
    int difference = 0, sourceMs = 0, backMs = 0;
    lines >> difference >> sourceMs >> backMs;
    EXPECT_LE(difference, 4) << "frame " << i + 1 << ": " << said;  // a 6-bit value is within 4 of its 8 bits
    // 10 ms is one step of a GIF delay.
    EXPECT_LE(std::abs(sourceMs - backMs), 10) << "frame " << i + 1 << ": " << said;
  }
}

// A 320x200 sheet of 4x4 cells of 80x50, each one colour, cell k's red 15k.
constexpr const char* kSheetWriter = R"(
from PIL import Image
sheet = Image.new('RGB', (320, 200))
for k in range(16):
    sheet.paste((15 * k, 255 - 15 * k, 100), (80 * (k % 4), 50 * (k // 4), 80 * (k % 4) + 80, 50 * (k // 4) + 50))
sheet.save('sheet.png')
)";

// Imports the same sheet twice, first cut by a plain grid and then by a data file that reverses
// the order and gives times. Each cell's red value shows which cell ended up in which frame.
TEST(AnimationImport, ASpriteSheetBecomesASmallAnimationInOrderWithItsDataTimes) {
  TempDir dir;
  python(dir, kSheetWriter);
  test::ProgramRun run = kinetor(dir, {"import", "--sheet", "4x4", "-o", "cells.kxs", "sheet.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "cells.kxs: wrote 16 images on 1 SMALL screen, CELLS01.SCI, 16 colours\n");
  // The grid gives no times, so no image has a D. The cells are numbered row by row from the top
  // left.
  EXPECT_EQ(TempDir::read(dir / "cells.kxs"),
            "cells\nSMALL\nCELLS01\n.\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n.\n"
            "> made by kinetor import from sheet.png\n");
  ASSERT_EQ(kinetor(dir, {"compile", "cells.kxs"}).status, 0);
  ASSERT_EQ(kinetor(dir, {"export", "--frames", "cells.kx", "out"}).status, 0);
  // Pixel (40, 25) is the middle of an 80x50 image, well away from the neighbouring cells'
  // colours.
  const std::string reds = python(dir, R"(
from PIL import Image
print(' '.join(str(Image.open('out/cells-%04d.png' % n).convert('RGB').getpixel((40, 25))[0]) for n in range(1, 17)))
)");
  // Cell 1, for example, has red 15: this rounds to 4 of 63 and is shown as 16.
  EXPECT_EQ(reds, "0 16 28 45 61 77 89 105 121 134 150 166 178 194 210 227\n");  // 15k in 6 bits, shown in 8

  // The same sheet by its data, in the file's order (the last cell first),
  // each frame 100 ms plus 50 ms times its place.
  std::string json = R"({"frames": {)";
  // n is the place in the file and k the cell found there. The first entry, n = 0, is cell 15 at x
  // 240, y 150 for 100 ms; the last, n = 15, is cell 0 at the origin for 850 ms.
  for (int n = 0; n < 16; ++n) {
    const int k = 15 - n;
    json += (n ? ", " : "") + std::string("\"c") + std::to_string(k) + "\": {\"frame\": {\"x\": " +
            std::to_string(80 * (k % 4)) + ", \"y\": " + std::to_string(50 * (k / 4)) +
            ", \"w\": 80, \"h\": 50}, \"duration\": " + std::to_string(100 + 50 * n) + "}";
  }
  dir.write("sheet.json", json + "}, \"meta\": {\"size\": {\"w\": 320, \"h\": 200}}}");
  // The script of the first import is still in place and names CELLS01.SCI, so the screen counts
  // as its own and is replaced.
  run = kinetor(dir, {"import", "--sheet-data", "sheet.json", "-o", "cells.kxs", "sheet.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Images are numbered in the order they are shown, so image 1 is now the sheet's last cell. Its
  // 100 ms needs no D, and the final 850 ms gives D75. The list runs over two lines: the D60 that
  // opens the second belongs to image 13, which lasts 700 ms.
  EXPECT_EQ(TempDir::read(dir / "cells.kxs"),
            "cells\nSMALL\nCELLS01\n.\n1 2 D5 3 D10 4 D15 5 D20 6 D25 7 D30 8 D35 9 D40 10 D45 11 D50 12 D55 13\n"
            "D60 14 D65 15 D70 16 D75\n.\n> made by kinetor import from sheet.png\n");
  ASSERT_EQ(kinetor(dir, {"compile", "cells.kxs"}).status, 0);
  ASSERT_EQ(kinetor(dir, {"export", "--frames", "cells.kx", "out"}).status, 0);
  // Frame 1 must now show cell 15, whose red 225 comes out as 227, the last value of the list
  // above.
  EXPECT_EQ(python(dir, R"(
from PIL import Image
print(Image.open('out/cells-0001.png').convert('RGB').getpixel((40, 25))[0])
)"),
            "227\n");
}

// Each case must fail with status 1, begin its error output with the expected text and leave the
// folder exactly as it was.
TEST(AnimationImport, ARefusalSaysWhatToDoAndWritesNothing) {
  TempDir dir;
  // big.png has 20 x 18 = 360 cells, eight more than the limit of 352. Red alone would repeat
  // after 256 cells, so green changes from cell 256 on to keep them all different. cut.gif is the
  // first half of a valid GIF, so its header can still be read. The Image name used here is
  // imported by kSheetWriter.
  python(dir, std::string(kGifWriter) + kSheetWriter + R"(
big = Image.new('RGB', (1600, 900))
for k in range(360):
    big.paste((k % 256, k // 256 * 100, 7), (80 * (k % 20), 50 * (k // 20), 80 * (k % 20) + 80, 50 * (k // 20) + 50))
big.save('big.png')
Image.new('RGB', (100, 60), (9, 9, 9)).save('odd.png')
whole = gif([(0, 0, 80, 50, 1, 0, 1, None, None), (0, 0, 80, 50, 2, 0, 1, None, None)])
open('cut.gif', 'wb').write(whole[:len(whole) // 2])
)");
  // Two ways for a screen's name to be taken: TAKEN01.SCI has no script at all, while OLD01.SCI
  // sits beside an OLD.KXS that names only OTHER01. A matching name alone must not let the import
  // overwrite either file.
  dir.write("TAKEN01.SCI", "someone's screen");
  dir.write("OLD.KXS", "Old\nSMALL\nOTHER01\n.\n1\n.\n");
  dir.write("OLD01.SCI", "a screen OLD.KXS does not name");
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // `said` is the beginning of the expected message. Some cases stop early, as with "is damaged:
  // ", and leave the rest of the text open.
  const Case cases[] = {
      {{"--cell", "80x50", "-o", "many.kxs", "big.png"},
       "kinetor: big.png: the animation has more than 352 different images; a SMALL animation holds 352 (22 screens "
       "of 16): use fewer frames (--frames A-B)\n"},
      {{"--format", "small", "-o", "odd.kxs", "odd.png"},
       "kinetor: odd.png: is 100x60; a SMALL image is 80x50: give --resize to fit it\n"},
      {{"-o", "odd.kxs", "odd.png"},
       "kinetor: odd.png: is 100x60, the size of no screen's image (320x200 LARGE, 160x100 MEDIUM, 80x50 SMALL): "
       "give --format, and --resize to fit it\n"},
      {{"-o", "cut.kxs", "cut.gif"}, "kinetor: cut.gif: is damaged: "},
      {{"--sheet", "3x3", "-o", "s.kxs", "sheet.png"},
       "kinetor: sheet.png: is 320x200, which does not divide into 3 columns and 3 rows of whole pixels\n"},
      {{"--sheet", "4x4", "--frames", "10-20", "-o", "s.kxs", "sheet.png"},
       "kinetor: sheet.png: there are 16 images; --frames asks for image 20: give a range from 1 to 16\n"},
      {{"--sheet", "4x4", "-o", "taken.kxs", "sheet.png"},
       "kinetor: TAKEN01.SCI: is there already, and is no screen of the script taken.kxs; nothing written: move it "
       "away, or import into a script of another name\n"},
      {{"--sheet", "4x4", "-o", "OLD.KXS", "sheet.png"},
       "kinetor: OLD01.SCI: is there already, and is no screen of the script OLD.KXS; nothing written"},
  };
  // Taken once, before the first case, so a file left behind or changed by one case also fails the
  // cases after it.
  const std::map<std::string, std::string> before = filesIn(dir.path());
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "import");
    const test::ProgramRun run = kinetor(dir, args);
    EXPECT_EQ(run.status, 1) << c.said;
    EXPECT_EQ(run.err.substr(0, c.said.size()), c.said);
    EXPECT_EQ(filesIn(dir.path()), before) << c.said;
  }
}

// The script's list of screens decides what a second import may replace or delete. Both runs must
// therefore write the same Walk.kxs, whose screens are named in capitals.
TEST(AnimationImport, AReimportReplacesItsOwnScreensAndDropsThoseNoLongerUsed) {
  TempDir dir;
  python(dir, kSheetWriter);
  // 16 MEDIUM images take four screens; the first four cells, one.
  ASSERT_EQ(kinetor(dir, {"import", "--sheet", "4x4", "--resize", "--format", "medium", "-o", "Walk.kxs", "sheet.png"})
                .status,
            0);
  // The four screens must be there first, or finding them gone later would prove nothing.
  for (const char* name : {"WALK01.SCI", "WALK02.SCI", "WALK03.SCI", "WALK04.SCI"}) EXPECT_TRUE(fs::exists(dir / name)) << name;
  // Four images fill one MEDIUM screen, so WALK01.SCI is written anew and the other three lose
  // their use.
  const test::ProgramRun run =
      kinetor(dir, {"import", "--sheet", "4x4", "--frames", "1-4", "--resize", "--format", "medium", "-o", "Walk.kxs", "sheet.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Walk.kxs: wrote 4 images on 1 MEDIUM screen, WALK01.SCI, 4 colours; removed WALK02.SCI to WALK04.SCI, no "
            "longer used\n");
  // The three are sheet.png, Walk.kxs and WALK01.SCI. The count would also catch a temporary file
  // left by the import.
  EXPECT_EQ(filesIn(dir.path()).size(), 3u);
}

}  // namespace
}  // namespace kinetor::cli
