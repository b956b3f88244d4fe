// The Windows build's own GIF writer, read back by the Windows Imaging
// Component's decoder, an implementation that shares nothing with it: every
// frame's place, pixels, delay and transparent index, and the loop block.
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/image_codec.h"
#include "platform/win32/com.h"

namespace kinetor::platform {
namespace {

// One frame as the decoder reports it. The place and size are in canvas pixels, and pixels holds
// one palette index per byte, row after row without padding, so it compares directly with the
// input of a GifFrame.
struct DecodedFrame {
  int x = 0, y = 0, width = 0, height = 0;
  // In hundredths of a second, as the format stores it; -1 stays when no delay could be read,
  // which keeps it apart from a real delay of 0.
  int delay = -1;
  int transparent = -1;  // -1: the frame has none
  std::vector<std::uint8_t> pixels;
};

// Reads one metadata item as an int, whichever of the three variant types it comes in. A missing
// item or another type gives -1, which no unsigned field can produce.
int metadataNumber(IWICMetadataQueryReader* reader, const wchar_t* name) {
  PROPVARIANT value;
  PropVariantInit(&value);
  int result = -1;
  if (SUCCEEDED(reader->GetMetadataByName(name, &value))) {
    if (value.vt == VT_UI2) result = value.uiVal;
    if (value.vt == VT_UI1) result = value.bVal;
    // VARIANT_TRUE is -1, so a true flag is turned into 1 here; passed on as it is, it would look
    // like a missing item.
    if (value.vt == VT_BOOL) result = value.boolVal ? 1 : 0;
  }
  PropVariantClear(&value);
  return result;
}

// Decodes every frame to palette indices. COM must already be initialised on the calling thread.
// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::vector<DecodedFrame> decode(const std::vector<std::uint8_t>& gif) {
  std::vector<DecodedFrame> frames;
  ComPtr<IWICImagingFactory> factory;
  EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWICImagingFactory, factory.putVoid()));
  ComPtr<IWICStream> stream;
  EXPECT_HRESULT_SUCCEEDED(factory->CreateStream(stream.put()));
  // InitializeFromMemory takes a non-const pointer and does not copy, so this buffer has to stay
  // alive while frames are read.
  std::vector<BYTE> bytes(gif.begin(), gif.end());
  EXPECT_HRESULT_SUCCEEDED(stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size())));
  ComPtr<IWICBitmapDecoder> decoder;
  EXPECT_HRESULT_SUCCEEDED(
      factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.put()));
  if (!decoder) return frames;
  UINT count = 0;
  decoder->GetFrameCount(&count);
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IWICBitmapFrameDecode> frame;
    EXPECT_HRESULT_SUCCEEDED(decoder->GetFrame(i, frame.put()));
    DecodedFrame& decoded = frames.emplace_back();
    UINT width = 0, height = 0;
    frame->GetSize(&width, &height);
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    decoded.pixels.resize(static_cast<std::size_t>(width) * height);
    // The stride equals the width because GIF frames decode to 8-bit indices: a 40x30 frame takes
    // 1200 bytes.
    EXPECT_HRESULT_SUCCEEDED(frame->CopyPixels(nullptr, width, static_cast<UINT>(decoded.pixels.size()),
                                               decoded.pixels.data()));
    ComPtr<IWICMetadataQueryReader> metadata;
    if (SUCCEEDED(frame->GetMetadataQueryReader(metadata.put()))) {
      decoded.x = metadataNumber(metadata.get(), L"/imgdesc/Left");
      decoded.y = metadataNumber(metadata.get(), L"/imgdesc/Top");
      decoded.delay = metadataNumber(metadata.get(), L"/grctlext/Delay");
      // The control block has an index byte even when the flag is off, so the flag is asked first;
      // otherwise an opaque frame would report an index instead of -1.
      if (metadataNumber(metadata.get(), L"/grctlext/TransparencyFlag") == 1) {
        decoded.transparent = metadataNumber(metadata.get(), L"/grctlext/TransparentColorIndex");
      }
    }
  }
  return frames;
}

// Builds RGB triples that differ for each index up to 256 colours. Index 100 starts at byte 300
// and gets 100, 155 and 44, the last being 300 cut to eight bits.
std::vector<std::uint8_t> palette(int colours) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(colours) * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = static_cast<std::uint8_t>(i / 3);
    rgb[i + 1] = static_cast<std::uint8_t>(255 - i / 3);
    rgb[i + 2] = static_cast<std::uint8_t>(i);
  }
  return rgb;
}

class GifWriterTest : public ::testing::Test {
 protected:
  // A member, so it is there before the test body starts and until it ends; decode() creates its
  // factory through COM.
  ComApartment com_;
  std::vector<std::uint8_t> gif_;
  // Appends whatever the writer emits to gif_ and reports success. A second writer in one test
  // would add to the first one's bytes unless gif_ is cleared in between.
  ByteSink sink() {
    return [this](std::span<const std::uint8_t> bytes) {
      gif_.insert(gif_.end(), bytes.begin(), bytes.end());
      return true;
    };
  }
};

TEST_F(GifWriterTest, FramesComeBackWithTheirPlacePixelsDelayAndTransparency) {
  // A whole 320x200 frame of noise over 256 colours fills the code table many
  // times over: the widths grow and the table is cleared as a decoder expects.
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(320 * 200);
  for (auto& pixel : noise) pixel = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> flat(40 * 30, 9);
  const std::vector<std::uint8_t> tiny = {1, 2, 3, 1, 2, 3};
  // The last frame ends exactly at the canvas corner: 317 + 3 = 320 and 198 + 2 = 200. The delays
  // include 0 and 250, and the second frame is transparent throughout.
  const GifFrame frames[] = {
      {0, 0, 320, 200, noise, -1, 10},
      {100, 50, 40, 30, flat, 9, 250},
      {317, 198, 3, 2, tiny, 1, 0},
  };
  std::string error;
  const std::vector<std::uint8_t> rgb = palette(256);
  auto writer = openGifWriter(sink(), 320, 200, rgb, true, error);
  ASSERT_TRUE(writer) << error;
  for (const GifFrame& frame : frames) ASSERT_EQ(writer->addFrame(frame), "");
  ASSERT_EQ(writer->finish(), "");

  // The same frames encoded apart and added as images make the same bytes.
  const std::vector<std::uint8_t> whole = gif_;
  gif_.clear();
  writer = openGifWriter(sink(), 320, 200, rgb, true, error);
  ASSERT_TRUE(writer) << error;
  for (const GifFrame& frame : frames) {
    std::vector<std::uint8_t> image;
    ASSERT_EQ(encodeGifImage(frame, 256, image), "");
    ASSERT_EQ(writer->addImage(image, frame.transparent, frame.delay), "");
  }
  ASSERT_EQ(writer->finish(), "");
  EXPECT_EQ(gif_, whole);

  const std::vector<DecodedFrame> decoded = decode(gif_);
  ASSERT_EQ(decoded.size(), 3u);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(decoded[i].x, frames[i].x);
    EXPECT_EQ(decoded[i].y, frames[i].y);
    EXPECT_EQ(decoded[i].width, frames[i].width);
    EXPECT_EQ(decoded[i].height, frames[i].height);
    EXPECT_EQ(decoded[i].delay, frames[i].delay);
    EXPECT_EQ(decoded[i].transparent, frames[i].transparent);
    // The four-iterator form also fails on differing lengths.
    EXPECT_TRUE(std::equal(decoded[i].pixels.begin(), decoded[i].pixels.end(), frames[i].pixels.begin(),
                           frames[i].pixels.end()));
  }
  // After the name come a sub-block of 3 bytes, its id 1, and a 16-bit loop count of 0, which
  // means repeat for ever.
  const std::uint8_t loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0};
  EXPECT_NE(std::search(gif_.begin(), gif_.end(), std::begin(loop), std::end(loop)), gif_.end());
}

TEST_F(GifWriterTest, ASmallPaletteAndNoLoop) {
  const std::vector<std::uint8_t> pixels = {0, 1, 1, 0, 1, 0, 0, 1};
  std::string error;
  const std::vector<std::uint8_t> rgb = palette(2);
  auto writer = openGifWriter(sink(), 4, 2, rgb, false, error);
  ASSERT_TRUE(writer) << error;
  ASSERT_EQ(writer->addFrame({0, 0, 4, 2, pixels, -1, 5}), "");
  ASSERT_EQ(writer->finish(), "");
  // The signature, then width 4 and height 2 as little-endian 16-bit numbers.
  const std::uint8_t head[] = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0};
  ASSERT_GE(gif_.size(), sizeof head);
  EXPECT_EQ(std::memcmp(gif_.data(), head, sizeof head), 0);
  EXPECT_EQ(gif_.back(), 0x3B);
  const std::string text(gif_.begin(), gif_.end());
  EXPECT_EQ(text.find("NETSCAPE"), std::string::npos);
  const std::vector<DecodedFrame> decoded = decode(gif_);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].pixels, pixels);
  std::vector<std::uint8_t> image;
  ASSERT_EQ(encodeGifImage({0, 0, 4, 2, pixels, -1, 5}, 2, image), "");
  // The head is 13 bytes, the palette 2 * 3 = 6, the control block 8 and the trailer 1.
  EXPECT_EQ(image.size(), gif_.size() - (13 + 6) - 8 - 1)
      << "the image's bytes: all but the head, the two-colour palette, the frame's control block and the trailer";
}

TEST_F(GifWriterTest, FramesOutsideTheCanvasAndOddPalettesAreRefused) {
  std::string error;
  // A GIF colour table holds a power of two entries, so three colours cannot be written as they
  // are.
  const std::vector<std::uint8_t> three = palette(3);
  EXPECT_FALSE(openGifWriter(sink(), 4, 4, three, false, error));
  EXPECT_FALSE(error.empty());
  const std::vector<std::uint8_t> rgb = palette(4);
  auto writer = openGifWriter(sink(), 4, 4, rgb, false, error);
  ASSERT_TRUE(writer);
  const std::vector<std::uint8_t> four(4, 0);
  // Column 3 plus width 2 reaches 5 on a canvas of 4.
  EXPECT_NE(writer->addFrame({3, 3, 2, 2, four, -1, 0}), "");
  EXPECT_NE(writer->addFrame({0, 0, 2, 2, four, 4, 0}), "") << "a transparent index beyond the palette";
  // The limits themselves are accepted: 2 + 2 = 4 touches the edge and 3 is the last index of
  // four. It also shows that refused frames leave the writer usable.
  EXPECT_EQ(writer->addFrame({2, 2, 2, 2, four, 3, 0}), "");
}

}  // namespace
}  // namespace kinetor::platform
