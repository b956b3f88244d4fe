// GIF images decoded through the Windows Imaging Component: each frame as
// stored (its rectangle, palette indices and graphic control, read from the
// frame's metadata); the frames are composed above this seam.
#include <windows.h>
#include <propidl.h>
#include <wincodec.h>

#include <cstring>
#include <optional>

#include "platform/image_codec.h"
#include "platform/win32/com.h"

namespace kinetor::platform {
namespace {

// Owns what WIC allocates for a metadata value. Not copyable, since two copies would free the same
// memory.
class Variant {
 public:
  Variant() { PropVariantInit(&value_); }
  ~Variant() { PropVariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  // Clears the old value first, as the callee overwrites it without freeing.
  PROPVARIANT* put() {
    PropVariantClear(&value_);
    return &value_;
  }
  const PROPVARIANT& get() const { return value_; }

 private:
  PROPVARIANT value_;
};

// A whole number at `name`, whatever unsigned width WIC gives it.
std::optional<unsigned> number(IWICMetadataQueryReader* reader, const wchar_t* name) {
  Variant value;
  if (FAILED(reader->GetMetadataByName(name, value.put()))) return std::nullopt;
  // A value of another type counts as missing, so callers need only one fallback for both.
  switch (value.get().vt) {
    case VT_UI1: return value.get().bVal;
    case VT_UI2: return value.get().uiVal;
    case VT_UI4: return value.get().ulVal;
    case VT_BOOL: return value.get().boolVal ? 1u : 0u;
    default: return std::nullopt;
  }
}

std::vector<std::uint8_t> bytesAt(IWICMetadataQueryReader* reader, const wchar_t* name) {
  Variant value;
  // The type is checked before caub is read, because the members of a PROPVARIANT share their
  // storage.
  if (FAILED(reader->GetMetadataByName(name, value.put())) || value.get().vt != (VT_VECTOR | VT_UI1)) return {};
  const CAUB& bytes = value.get().caub;
  // Copied out, since the Variant frees the bytes on return.
  return std::vector<std::uint8_t>(bytes.pElems, bytes.pElems + bytes.cElems);
}

std::string damaged(HRESULT result) { return "is damaged: " + hresultText("the Windows Imaging Component", result); }

}  // namespace

// The result's gif is set only at the very end; a failure on the way returns with error filled and
// the frames read so far dropped.
GifReadResult readGif(std::span<const std::uint8_t> bytes, int maxSide, std::size_t maxBlocks) {
  GifReadResult out;
  // The length comes first so that memcmp does not read past a short input.
  if (bytes.size() < 6 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0)) {
    out.error = "not a GIF file";
    return out;
  }
  // Declared before the COM pointers, so that it is destroyed after them and they are released
  // while COM is still up.
  const ComApartment com;
  if (!com.ready()) {
    out.error = "COM could not be started";
    return out;
  }
  WicDecoder wic;
  // Each step runs only if those before it succeeded, so the one check below reports the first
  // failure.
  HRESULT result = openWicDecoder(bytes, wic);
  const auto& factory = wic.factory;
  const auto& decoder = wic.decoder;
  ComPtr<IWICMetadataQueryReader> head;
  if (SUCCEEDED(result)) result = decoder->GetMetadataQueryReader(head.put());
  UINT frames = 0;
  if (SUCCEEDED(result)) result = decoder->GetFrameCount(&frames);
  if (FAILED(result)) {
    out.error = damaged(result);
    return out;
  }
  GifFile gif;
  // A size missing from the metadata becomes 0, which the next check refuses.
  gif.width = static_cast<int>(number(head.get(), L"/logscrdesc/Width").value_or(0));
  gif.height = static_cast<int>(number(head.get(), L"/logscrdesc/Height").value_or(0));
  if (gif.width <= 0 || gif.height <= 0 || gif.width > maxSide || gif.height > maxSide) {
    out.error = "is a GIF of " + std::to_string(gif.width) + "x" + std::to_string(gif.height) + ", larger than " +
                std::to_string(maxSide) + " pixels either way";
    return out;
  }
  // Refused before a frame is decoded, so the limit also bounds the work and memory of the loop
  // below.
  if (frames > maxBlocks) {
    out.error = "has more than " + std::to_string(maxBlocks) + " frames";
    return out;
  }
  // Asked for only when the flag is set: without it the file has no global table, and
  // globalPalette stays as it was made.
  if (number(head.get(), L"/logscrdesc/GlobalColorTableFlag").value_or(0)) gif.globalPalette = paletteOf(factory.get(), decoder.get());
  // NETSCAPE2.0's data sub-block: its size 3, the id 1, the count.
  const std::vector<std::uint8_t> application = bytesAt(head.get(), L"/appext/Application");
  const std::vector<std::uint8_t> loop = bytesAt(head.get(), L"/appext/Data");
  // The name is 11 bytes without a terminator. At least 4 data bytes are needed, as the count is
  // read from the third and fourth.
  if (application.size() == 11 && std::memcmp(application.data(), "NETSCAPE2.0", 11) == 0 && loop.size() >= 4 &&
      loop[0] >= 3 && loop[1] == 1) {
    // Low byte first: bytes 5 and 1 give 5 + 256 = 261.
    gif.loopCount = loop[2] | loop[3] << 8;
  }
  for (UINT i = 0; i < frames; ++i) {
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICMetadataQueryReader> meta;
    result = decoder->GetFrame(i, frame.put());
    if (SUCCEEDED(result)) result = frame->GetMetadataQueryReader(meta.put());
    UINT width = 0, height = 0;
    if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
    WICPixelFormatGUID format{};
    if (SUCCEEDED(result)) result = frame->GetPixelFormat(&format);
    // The pixels are copied in the frame's own format, and the buffer below has one byte for each,
    // so only 8-bit indices will do.
    if (SUCCEEDED(result) && format != GUID_WICPixelFormat8bppIndexed) result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (FAILED(result)) {
      out.error = damaged(result);
      return out;
    }
    // Checked before the buffer is allocated, and compared unsigned, so that a huge width cannot
    // turn negative in the casts to int below.
    if (width == 0 || height == 0 || width > static_cast<UINT>(maxSide) || height > static_cast<UINT>(maxSide)) {
      out.error = "has a frame of " + std::to_string(width) + "x" + std::to_string(height) + ", larger than " +
                  std::to_string(maxSide) + " pixels either way";
      return out;
    }
    GifBlock block;
    block.x = static_cast<int>(number(meta.get(), L"/imgdesc/Left").value_or(0));
    block.y = static_cast<int>(number(meta.get(), L"/imgdesc/Top").value_or(0));
    block.width = static_cast<int>(width);
    block.height = static_cast<int>(height);
    if (number(meta.get(), L"/imgdesc/LocalColorTableFlag").value_or(0)) block.localPalette = paletteOf(factory.get(), frame.get());
    block.disposal = static_cast<int>(number(meta.get(), L"/grctlext/Disposal").value_or(0));
    block.delayCentiseconds = static_cast<int>(number(meta.get(), L"/grctlext/Delay").value_or(0));
    // The index is read only when the flag is set, because 0 is a valid index and cannot itself
    // mean that nothing is transparent.
    if (number(meta.get(), L"/grctlext/TransparencyFlag").value_or(0)) {
      block.transparent = static_cast<int>(number(meta.get(), L"/grctlext/TransparentColorIndex").value_or(0));
    }
    // Rows are packed without padding, so the stride is the width: a 3x2 frame takes 6 bytes, its
    // second row starting at 3. The product is taken in size_t.
    block.indices.assign(static_cast<std::size_t>(width) * height, 0);
    result = frame->CopyPixels(nullptr, width, static_cast<UINT>(block.indices.size()), block.indices.data());
    if (FAILED(result)) {
      out.error = damaged(result);
      return out;
    }
    gif.blocks.push_back(std::move(block));
  }
  // A frame count of 0 skips the loop and ends here.
  if (gif.blocks.empty()) {
    out.error = "holds no image";
    return out;
  }
  out.gif = std::move(gif);
  return out;
}

}  // namespace kinetor::platform
