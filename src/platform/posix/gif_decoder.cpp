// GIF images decoded through giflib; the frames are composed above this seam.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/image_codec.h"

namespace kinetor::platform {
namespace {

// `at` never passes the end of `bytes`: it grows only by what readFromMemory copied. The bytes are
// not owned and must outlive the reader.
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// Copies what is left when giflib asks for more than that: with 10 bytes remaining, a request for
// 256 returns 10 and the next one 0, and the short count is how giflib learns that the data has
// ended.
int readFromMemory(GifFileType* gif, GifByteType* into, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), reader->bytes.size() - reader->at);
  std::memcpy(into, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

std::string gifError(int code) {
  const char* text = GifErrorString(code);
  return std::string("is damaged: ") + (text ? text : "giflib failed");
}

// Three bytes per colour, in order, so entry i starts at 3 * i. A missing map gives an empty
// vector, which is how a block without its own palette shows.
std::vector<std::uint8_t> paletteOf(const ColorMapObject* map) {
  std::vector<std::uint8_t> rgb;
  if (!map) return rgb;
  for (int i = 0; i < map->ColorCount; ++i) {
    rgb.push_back(map->Colors[i].Red);
    rgb.push_back(map->Colors[i].Green);
    rgb.push_back(map->Colors[i].Blue);
  }
  return rgb;
}

class GifCloser {
 public:
  explicit GifCloser(GifFileType* gif) : gif_(gif) {}
  ~GifCloser() {
    int code = 0;
    if (gif_) DGifCloseFile(gif_, &code);
  }
  GifCloser(const GifCloser&) = delete;
  GifCloser& operator=(const GifCloser&) = delete;

 private:
  GifFileType* gif_;
};

}  // namespace

// Walks the records in file order up to the terminator. Frames gather in `out`, which reaches the
// result only at the end, so damage in the third frame returns an error and not the first two.
GifReadResult readGif(std::span<const std::uint8_t> bytes, int maxSide, std::size_t maxBlocks) {
  GifReadResult result;
  if (bytes.size() < 6 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0)) {
    result.error = "not a GIF file";
    return result;
  }
  MemoryReader reader{bytes};
  int code = 0;
  GifFileType* gif = DGifOpen(&reader, readFromMemory, &code);
  if (!gif) {
    result.error = gifError(code);
    return result;
  }
  // Declared after `reader`, so it is destroyed first: giflib holds a pointer to the reader until
  // the file is closed. It also covers each early return below.
  const GifCloser closer(gif);
  GifFile out;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  if (out.width <= 0 || out.height <= 0 || out.width > maxSide || out.height > maxSide) {
    result.error = "is a GIF of " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                   ", larger than " + std::to_string(maxSide) + " pixels either way";
    return result;
  }
  out.globalPalette = paletteOf(gif->SColorMap);
  // Holds the graphics control extension until the image it precedes arrives.
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      result.error = gifError(gif->Error);
      return result;
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* data = nullptr;
      if (DGifGetExtension(gif, &function, &data) == GIF_ERROR) {
        result.error = gifError(gif->Error);
        return result;
      }
      // giflib puts a sub-block's length in data[0] and its bytes from data[1]. This has to be
      // settled now, as the loop below moves `data` on.
      const bool netscape = function == APPLICATION_EXT_FUNC_CODE && data && data[0] == 11 &&
                            std::memcmp(data + 1, "NETSCAPE2.0", 11) == 0;
      if (function == GRAPHICS_EXT_FUNC_CODE && data && data[0] >= 4) DGifExtensionToGCB(data[0], data + 1, &control);
      // Reads on until giflib gives a null block; stopping sooner would leave the next record read
      // in the middle of this extension.
      for (bool first = true; data; first = false) {
        if (DGifGetExtensionNext(gif, &data) == GIF_ERROR) {
          result.error = gifError(gif->Error);
          return result;
        }
        // The count is little-endian: bytes 44 and 1 give 44 | 1 << 8, which is 300.
        if (netscape && first && data && data[0] >= 3 && data[1] == 1) out.loopCount = data[2] | data[3] << 8;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      result.error = gifError(gif->Error);
      return result;
    }
    const GifImageDesc& desc = gif->Image;
    // Tested before the frame's pixels are allocated: with maxBlocks 2, the third descriptor ends
    // the read.
    if (out.blocks.size() == maxBlocks) {
      result.error = "has more than " + std::to_string(maxBlocks) + " frames";
      return result;
    }
    // Checked apart from the screen size, because a frame states its own, and the index buffer
    // below is sized from it.
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > maxSide || desc.Height > maxSide) {
      result.error = "has a frame of " + std::to_string(desc.Width) + "x" + std::to_string(desc.Height) +
                     ", larger than " + std::to_string(maxSide) + " pixels either way";
      return result;
    }
    GifBlock block;
    block.x = desc.Left;
    block.y = desc.Top;
    block.width = desc.Width;
    block.height = desc.Height;
    block.localPalette = paletteOf(desc.ColorMap);
    block.transparent = control.TransparentColor;
    block.disposal = control.DisposalMode;
    block.delayCentiseconds = control.DelayTime;
    block.indices.assign(static_cast<std::size_t>(desc.Width) * desc.Height, 0);
    // Interlaced rows come in four passes: every 8th from 0, every 8th from
    // 4, every 4th from 2, every 2nd from 1.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
      // giflib hands over lines in stored order, so the row is where each belongs. Ten interlaced
      // rows arrive as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; a short image simply skips a
      // pass that starts beyond it.
      for (int row = start; row < desc.Height; row += step) {
        if (DGifGetLine(gif, &block.indices[static_cast<std::size_t>(row) * desc.Width], desc.Width) == GIF_ERROR) {
          result.error = gifError(gif->Error);
          return result;
        }
      }
    }
    out.blocks.push_back(std::move(block));
    // A control extension governs one image only: without this reset, a frame that has none would
    // inherit the previous delay, disposal and transparent colour.
    control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (out.blocks.empty()) {
    result.error = "holds no image";
    return result;
  }
  result.gif = std::move(out);
  return result;
}

}  // namespace kinetor::platform
