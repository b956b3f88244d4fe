/*
 * Turns PNG and GIF files into the list of images to import, each sized for one screen format,
 * with equal pictures shared. Pool threads read the files and decode the PNGs; the calling thread
 * takes the results in file order and composes GIF frames. Each picture then goes through
 * Gatherer, which cuts it by sheet data, grid or cell size, applies the frame range, settles the
 * format, fits the size and stores the image. The first error goes to the diagnostics and ends the
 * run with an empty result, dropping images already gathered.
 */
#include "media/image_sources.h"

#include <filesystem>
#include <unordered_map>

#include "core/utf8_path.h"
#include "core/work_pool.h"
#include "kx/byte_source.h"
#include "kx/kx_reader.h"
#include "media/gif_composition.h"
#include "media/image_fit.h"
#include "media/png_reading.h"
#include "media/screen_import.h"
#include "platform/image_codec.h"
#include "platform/platform.h"

namespace kinetor::media {
namespace {

namespace fs = std::filesystem;

// Far above any sheet or GIF of 4096x4096, far below what would exhaust memory.
constexpr std::uint64_t kLargestSourceFile = std::uint64_t{256} << 20;
constexpr std::uint64_t kLargestSheetData = std::uint64_t{16} << 20;

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Reads in pieces of 64 KiB and checks the limit before each is appended, so an oversized file is
// given up without being held whole. A file of exactly `limit` bytes passes, and an empty one
// gives an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> readWhole(const std::string& name, std::uint64_t limit, std::string& error) {
  std::error_code ec;
  // A failure to look at the path counts as "no directory" here; opening the file then gives the
  // error.
  if (fs::is_directory(pathFromUtf8(name), ec)) {
    error = "is a directory";
    return std::nullopt;
  }
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(name, error);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const std::ptrdiff_t n = in->read(buffer);
    if (n < 0) {
      error = in->error();
      return std::nullopt;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      error = "is larger than " + std::to_string(limit >> 20) + " MiB, more than any image this takes";
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

// One picture before it is cut: true colour, and an indexed source's own
// indices and palette.
struct Picture {
  RgbaImage rgba;
  // Null for true-colour PNGs and GIF frames, which go on as colours alone.
  std::shared_ptr<const std::vector<std::uint8_t>> indices;
  std::shared_ptr<const std::vector<std::uint8_t>> palette;
};

// Alpha leaves here as 0 or 255. An indexed PNG becomes opaque throughout, and an index past its
// palette keeps the colour a new image starts with: index 5 in a palette of 12 bytes gives c = 15,
// and 17 is past the end.
Picture fromPng(platform::PngImage&& png) {
  Picture picture{RgbaImage(png.width, png.height), nullptr, nullptr};
  if (!png.indexed) {
    picture.rgba.rgba = std::move(png.pixels);
    // Only the alpha's zero counts: the colours of a fully transparent pixel
    // are of no interest, and two such images are the same.
    for (std::size_t i = 0; i < picture.rgba.rgba.size(); i += 4) {
      std::uint8_t* p = &picture.rgba.rgba[i];
      if (p[3] == 0) p[0] = p[1] = p[2] = 0;
      else p[3] = 255;
    }
    return picture;
  }
  for (std::size_t i = 0; i < png.pixels.size(); ++i) {
    const std::size_t c = 3 * static_cast<std::size_t>(png.pixels[i]);
    std::uint8_t* p = &picture.rgba.rgba[4 * i];
    if (c + 2 < png.palette.size()) {
      p[0] = png.palette[c], p[1] = png.palette[c + 1], p[2] = png.palette[c + 2];
    }
    p[3] = 255;
  }
  // Moved out last, since the loop above still reads both.
  picture.indices = std::make_shared<const std::vector<std::uint8_t>>(std::move(png.pixels));
  picture.palette = std::make_shared<const std::vector<std::uint8_t>>(std::move(png.palette));
  return picture;
}

// The rectangle must lie inside the picture, as rows are copied unchecked. In a picture 8 wide, a
// rectangle at (4, 1) starts at index 1 * 8 + 4 = 12.
std::vector<std::uint8_t> cropIndices(const std::vector<std::uint8_t>& indices, int width, const PixelRect& r) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(r.width) * r.height);
  for (int y = r.y; y < r.y + r.height; ++y) {
    const auto row = indices.begin() + static_cast<std::ptrdiff_t>(y) * width + r.x;
    out.insert(out.end(), row, row + r.width);
  }
  return out;
}

// The width is mixed in because the bytes alone can't tell a 2x8 image from a 4x4 one. Different
// images may still share a hash, so intern compares them in full.
std::size_t hashOf(const RgbaImage& image) {
  std::size_t h = 1469598103934665603ull ^ static_cast<std::size_t>(image.width);
  for (std::uint8_t byte : image.rgba) h = (h ^ byte) * 1099511628211ull;
  return h;
}

// Keeps references to the options, the diagnostics and the result, which must outlive it. Call
// sheetDataRead before the first take, and finish once after the last: the cutting depends on the
// sheet frames, and the range check on the final count.
class Gatherer {
 public:
  Gatherer(const SourceOptions& options, Diagnostics& diagnostics, SourceImages& out)
      : options_(options), diagnostics_(diagnostics), out_(out) {
    out_.format = options.format;
  }

  // Takes the cells of one picture; false once an error is given.
  bool take(const std::string& file, const std::string& what, Picture&& picture, int durationMs);
  bool finish();
  bool sheetDataRead(std::string& error);

 private:
  bool keep(const std::string& file, const std::string& name, RgbaImage&& image,
            std::shared_ptr<const std::vector<std::uint8_t>> indices,
            std::shared_ptr<const std::vector<std::uint8_t>> palette, int durationMs);
  std::shared_ptr<const RgbaImage> intern(RgbaImage&& image);

  const SourceOptions& options_;
  Diagnostics& diagnostics_;
  SourceImages& out_;
  // Empty means no sheet data was asked for: sheetDataRead fails when parsing yields no frames.
  std::vector<SheetFrame> sheetFrames_;
  std::size_t counted_ = 0;  // images cut so far, for --frames
  // The distinct images kept, by hash; a multimap, since two different images may share one. Its
  // size is what keep holds against the format's capacity.
  std::unordered_multimap<std::size_t, std::shared_ptr<const RgbaImage>> pictures_;
};

bool Gatherer::sheetDataRead(std::string& error) {
  if (!options_.sheetData) return true;
  const std::optional<std::vector<std::uint8_t>> json = readWhole(*options_.sheetData, kLargestSheetData, error);
  if (!json) return false;
  sheetFrames_ = parseSheetData(std::string_view(reinterpret_cast<const char*>(json->data()), json->size()), error);
  return !sheetFrames_.empty();
}

// Gives back the stored image when an equal one was kept before, so repeats share one object and
// don't add to the count of distinct images.
std::shared_ptr<const RgbaImage> Gatherer::intern(RgbaImage&& image) {
  const std::size_t h = hashOf(image);
  for (auto [at, end] = pictures_.equal_range(h); at != end; ++at) {
    if (*at->second == image) return at->second;
  }
  auto shared = std::make_shared<const RgbaImage>(std::move(image));
  pictures_.emplace(h, shared);
  return shared;
}

bool Gatherer::keep(const std::string& file, const std::string& name, RgbaImage&& image,
                    std::shared_ptr<const std::vector<std::uint8_t>> indices,
                    std::shared_ptr<const std::vector<std::uint8_t>> palette, int durationMs) {
  // Counted before the range is applied, so the numbers run from 1 over all files and cells. For a
  // range of 2 to 3, images 1 and 4 return true unkept and reading goes on; with no last,
  // everything from the first on is kept. Skipped images are not checked for size.
  ++counted_;
  if (options_.frames && (counted_ < static_cast<std::size_t>(options_.frames->first) ||
                          (options_.frames->last && counted_ > static_cast<std::size_t>(*options_.frames->last)))) {
    return true;
  }
  if (!out_.format) {
    // Without a given format, the first image kept decides it for all that follow; later ones must
    // match its size or be resized.
    out_.format = formatForSize(image.width, image.height);
    if (!out_.format) {
      addError(diagnostics_, file,
               name + "is " + sizeText(image.width, image.height) +
                   ", the size of no screen's image (320x200 LARGE, 160x100 MEDIUM, 80x50 SMALL): give --format, "
                   "and --resize to fit it");
      return false;
    }
  }
  const int width = kx::kImageWidth[*out_.format], height = kx::kImageHeight[*out_.format];
  if (image.width != width || image.height != height) {
    if (!options_.resize) {
      addError(diagnostics_, file,
               name + "is " + sizeText(image.width, image.height) + "; a " +
                   std::string(kx::formatKeyword(*out_.format)) + " image is " + sizeText(width, height) +
                   ": give --resize to fit it");
      return false;
    }
    image = fitImage(image, width, height);
    // The indices describe the pixels before fitting and no longer match the image.
    indices = nullptr;
    palette = nullptr;
  }
  // A name that isn't empty must end in ": ", which is cut off here: "frame 3: " of walk.png is
  // shown as "walk.png frame 3".
  const std::string shown = utf8FromPath(pathFromUtf8(file).filename()) + (name.empty() ? "" : " " + name.substr(0, name.size() - 2));
  out_.images.push_back({shown, intern(std::move(image)), std::move(indices), std::move(palette), durationMs});
  const int held = distinctImagesHeld(*out_.format);
  // Checked after each image, so the first distinct one too many stops the reading; repeats never
  // trip it.
  if (pictures_.size() > static_cast<std::size_t>(held)) {
    addError(diagnostics_, file, capacityError(pictures_.size(), true, *out_.format));
    return false;
  }
  return true;
}

bool Gatherer::take(const std::string& file, const std::string& what, Picture&& picture, int durationMs) {
  const int w = picture.rgba.width;
  auto cropped = [&](const PixelRect& r) {
    return picture.indices ? std::make_shared<const std::vector<std::uint8_t>>(cropIndices(*picture.indices, w, r))
                           : nullptr;
  };
  std::string error;
  // Sheet data goes before a grid or cell size, and its frames are cut from each picture taken.
  if (!sheetFrames_.empty()) {
    for (std::size_t i = 0; i < sheetFrames_.size(); ++i) {
      const SheetFrame& frame = sheetFrames_[i];
      std::optional<RgbaImage> cut = cutFrame(picture.rgba, frame, error);
      if (!cut) {
        addError(diagnostics_, *options_.sheetData, "frame " + std::to_string(i + 1) + ": " + error);
        return false;
      }
      // Indices are passed on only when the frame has its rectangle's size. For a 32x32 frame with
      // a 20x28 rectangle, the cropped indices would not match the image pixel for pixel.
      const bool whole = frame.width == frame.rect.width && frame.height == frame.rect.height;
      if (!keep(file, "frame " + std::to_string(i + 1) + ": ", std::move(*cut), whole ? cropped(frame.rect) : nullptr,
                whole ? picture.palette : nullptr, frame.durationMs.value_or(durationMs))) {
        return false;
      }
    }
    return true;
  }
  std::vector<PixelRect> cells;
  if (options_.sheet) {
    cells = gridCells(picture.rgba.width, picture.rgba.height, *options_.sheet, error);
  } else if (options_.cell) {
    bool leftOver = false;
    cells = cellsOfSize(picture.rgba.width, picture.rgba.height, *options_.cell, leftOver, error);
    if (leftOver) {
      addWarning(diagnostics_, file,
                 what + "is " + sizeText(picture.rgba.width, picture.rgba.height) + ", not a whole number of " +
                     sizeText(options_.cell->first, options_.cell->second) +
                     " cells: the part at its right and bottom edges is left out");
    }
  } else {
    // With no way of cutting given, the whole picture is one image.
    return keep(file, what, std::move(picture.rgba), picture.indices, picture.palette, durationMs);
  }
  if (cells.empty()) {
    addError(diagnostics_, file, what + error);
    return false;
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Names nest, so a cell of a GIF frame reads "frame 2: cell 5: ".
    if (!keep(file, what + "cell " + std::to_string(i + 1) + ": ", cropImage(picture.rgba, cells[i]), cropped(cells[i]),
              picture.palette, durationMs)) {
      return false;
    }
  }
  return true;
}

// A closed range must be reached to its last image, an open one to its first: with 6 images, 3 to
// 8 fails asking for image 8, while 3 onwards passes. Errors are put on the last file, so the file
// list must not be empty.
bool Gatherer::finish() {
  if (options_.frames && counted_ < static_cast<std::size_t>(options_.frames->last.value_or(options_.frames->first))) {
    const int last = options_.frames->last.value_or(options_.frames->first);
    addError(diagnostics_, options_.files.back(),
             "there are " + std::to_string(counted_) + " images; --frames asks for image " + std::to_string(last) +
                 ": give a range from 1 to " + std::to_string(counted_));
    return false;
  }
  if (out_.images.empty()) {
    addError(diagnostics_, options_.files.back(), "gives no image to import");
    return false;
  }
  return true;
}

// A file as read: a PNG decoded already, a GIF's bytes (its frames are
// composed in order), or why it could not be read.
struct ReadFile {
  std::vector<std::uint8_t> bytes;
  platform::PngReadResult png;
  bool gif = false;
  std::string error;
};

// Runs on a pool thread, so a failure travels back in `error` and the calling thread reports it in
// file order. The first three bytes decide between GIF and PNG, whatever the file's name.
ReadFile readFile(const std::string& file) {
  ReadFile read;
  std::optional<std::vector<std::uint8_t>> bytes = readWhole(file, kLargestSourceFile, read.error);
  if (!bytes) return read;
  read.gif = bytes->size() >= 3 && std::equal(bytes->begin(), bytes->begin() + 3, "GIF");
  if (read.gif) {
    read.bytes = std::move(*bytes);
    return read;
  }
  read.png = readCheckedPng(*bytes, kLargestSourceSide, kLargestSourceSide);
  if (!read.png.image) {
    read.error = read.png.error == "not a PNG file" ? "is neither a PNG nor a GIF image" : read.png.error;
  }
  return read;
}

std::string loopNote(const std::optional<int>& loopCount) {
  if (!loopCount) return "plays once";
  if (*loopCount == 0) return "loops forever";
  return "loop count " + std::to_string(*loopCount);
}

}  // namespace

SourceImages readSourceImages(const SourceOptions& options, Diagnostics& diagnostics, Progress& progress,
                              int threads) {
  SourceImages out;
  Gatherer gather(options, diagnostics, out);
  std::string error;
  if (!gather.sheetDataRead(error)) {
    addError(diagnostics, *options.sheetData, error);
    return {};
  }
  // For PNG images; GIF frames bring their own delay, and a sheet frame's own duration goes before
  // either.
  const int defaultTime = options.delayMs.value_or(kOneFrameTime);
  // PNGs are read and decoded on the threads, a file ahead on each: a sheet
  // may be large. The images are taken in the files' order, and the first
  // failure ends the reading as it would in a plain loop.
  WorkPool<ReadFile> pool(threads, 1);
  std::size_t next = 0;
  std::uint64_t done = 0;
  // Fills the pool first, then takes one result and refills, until both the files and the pool run
  // out.
  while (next < options.files.size() || !pool.empty()) {
    if (next < options.files.size() && !pool.full()) {
      const std::string& file = options.files[next++];
      // The reference is to the entry in options.files, not to a local copy, so it stays good
      // after this pass of the loop.
      pool.add([&file] { return readFile(file); });
      continue;
    }
    // `done` counts files taken, not files started; it names the right file because results come
    // out in the order they were added.
    const std::string& file = options.files[done];
    ReadFile read = pool.take();
    if (!read.error.empty()) {
      addError(diagnostics, file, read.error);
      return {};
    }
    std::string origin = utf8FromPath(pathFromUtf8(file).filename());
    if (read.gif) {
      const platform::GifReadResult gif = platform::readGif(read.bytes, kLargestSourceSide, kx::kMaxSequenceWords);
      // The encoded bytes are no longer needed, so their memory goes before the frames are
      // composed.
      read.bytes = {};
      if (!gif.gif) {
        addError(diagnostics, file, gif.error);
        return {};
      }
      origin += " (" + loopNote(gif.gif->loopCount) + ")";
      int frame = 0;
      bool ok = true;
      composeGif(*gif.gif, [&](const RgbaImage& canvas, int delayMs) {
        // The canvas is copied because it is valid only during the call. `ok` carries a failure
        // out, since composeGif returns nothing when stopped.
        ok = gather.take(file, "frame " + std::to_string(++frame) + ": ", Picture{canvas, nullptr, nullptr},
                         delayMs);
        return ok;
      });
      if (!ok) return {};
    } else if (!gather.take(file, "", fromPng(std::move(*read.png.image)), defaultTime)) {
      return {};
    }
    // Added once a file is wholly taken, giving text such as "walk.gif (loops forever), b.png".
    out.origin += (out.origin.empty() ? "" : ", ") + origin;
    progress.update(++done);
  }
  if (!gather.finish()) return {};
  return out;
}

}  // namespace kinetor::media
