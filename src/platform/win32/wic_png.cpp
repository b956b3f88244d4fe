// PNGs through the Windows Imaging Component, which every Windows has
// (and Wine implements): the Windows build carries no image library.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/image_codec.h"
#include "platform/win32/com.h"

namespace kinetor::platform {

// Turns a 256-colour image into an indexed PNG, in memory or on disk, and turns a PNG's bytes back
// into raw samples at the file's own bit depth. Errors on the encoding side are texts, empty on
// success; the disk variant encodes completely before it opens the path, so a failed encode leaves
// an existing file alone. Decoding splits by colour type: palette indices are unpacked to a byte
// each, everything else passes through a four-channel 16-bit form from which the file's own
// channels are picked. Both directions start COM for the length of the call and carry one HRESULT
// along, so that a failed step skips those that depend on it.
std::string encodeIndexedPng(int width, int height, std::span<const std::uint8_t, 768> rgb,
                             std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& bytes) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
    return "pixel count does not match the image size";
  }
  // Declared before the interface pointers and so destroyed after them: interfaces must be
  // released while COM is still up.
  const ComApartment com;
  if (!com.ready()) return "COM could not be started";
  ComPtr<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, factory.putVoid());
  ComPtr<IStream> stream;
  // TRUE hands the memory block to the stream, which frees it on its last release.
  if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  ComPtr<IWICBitmapEncoder> encoder;
  if (SUCCEEDED(result)) result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
  if (SUCCEEDED(result)) result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
  ComPtr<IWICPalette> palette;
  if (SUCCEEDED(result)) result = factory->CreatePalette(palette.put());
  if (SUCCEEDED(result)) {
    WICColor colours[256];
    for (std::size_t i = 0; i < 256; ++i) {
      // A WICColor is 0xAARRGGBB: the triple 12 34 56 (hex) becomes 0xFF123456, fully opaque.
      colours[i] = 0xFF000000u | (static_cast<WICColor>(rgb[3 * i]) << 16) |
                   (static_cast<WICColor>(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    }
    result = palette->InitializeCustom(colours, 256);
  }
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(frame.put(), options.put());
  // The frame must be initialized before its size, format and palette can be set, and those must
  // be set before pixels are written.
  if (SUCCEEDED(result)) result = frame->Initialize(options.get());
  if (SUCCEEDED(result)) result = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
  // The call writes the format the encoder will really use back into `format`, hence a variable
  // and the comparison after it.
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  // An encoder that offers another format would change the pixels' meaning.
  if (SUCCEEDED(result) && format != GUID_WICPixelFormat8bppIndexed) result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(result)) result = frame->SetPalette(palette.get());
  if (SUCCEEDED(result)) {
    // WritePixels takes a writable buffer though it only reads it.
    std::vector<BYTE> rows(pixels.begin(), pixels.end());
    // One byte a pixel and no padding between rows, so the stride is the width itself.
    result = frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width),
                                static_cast<UINT>(rows.size()), rows.data());
  }
  // The frame has to be committed before the encoder; only after both is the PNG in the stream
  // complete.
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  HGLOBAL memory = nullptr;
  // The handle still belongs to the stream, so it is not freed here.
  if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream.get(), &memory);
  STATSTG status{};
  // The length comes from the stream, as the memory block may be larger than what was written.
  // STATFLAG_NONAME leaves no name string to free.
  if (SUCCEEDED(result)) result = stream->Stat(&status, STATFLAG_NONAME);
  // `bytes` has not been touched up to here: on failure the caller's vector keeps what it held.
  if (FAILED(result)) return hresultText("the Windows Imaging Component", result);
  const auto* encoded = static_cast<const std::uint8_t*>(GlobalLock(memory));
  bytes.assign(encoded, encoded + status.cbSize.QuadPart);
  GlobalUnlock(memory);
  return {};
}

std::string writeIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const std::uint8_t, 768> rgb, std::span<const std::uint8_t> pixels) {
  std::vector<std::uint8_t> encoded;
  if (std::string error = encodeIndexedPng(width, height, rgb, pixels, encoded); !error.empty()) return error;
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return "cannot be created";
  const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
  // Buffered data may reach the disk only at the close, so its result counts too. It is a
  // statement of its own so that the file is closed even after a short write.
  const bool closed = std::fclose(file) == 0;
  return written && closed ? std::string() : "write error";
}

namespace {

// The frame's pixels as R G B A at the file's bit depth. The 16-bit formats
// come as stored; the others through the decoder's conversion to 8-bit BGRA,
// which widens a sample of under 8 bits by exact steps (255 / top), undone
// here. A 16-bit file the decoder gives only in 8 bits is widened (v * 257),
// which the 8-bit rounding gives back unchanged.
HRESULT rgbaSamples(IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& format, UINT width, UINT height,
                    int bitDepth, std::vector<std::uint16_t>& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  rgba.assign(pixels * 4, 0);
  int channels = 0;
  if (format == GUID_WICPixelFormat64bppRGBA) channels = 4;
  if (format == GUID_WICPixelFormat48bppRGB) channels = 3;
  if (format == GUID_WICPixelFormat16bppGray) channels = 1;
  // With `channels` still 0 the format is none of the three read directly, and the 8-bit
  // conversion below takes over.
  if (bitDepth == 16 && channels > 0) {
    std::vector<std::uint16_t> read(pixels * channels);
    const HRESULT result = frame->CopyPixels(nullptr, width * 2 * channels, static_cast<UINT>(read.size() * 2),
                                             reinterpret_cast<BYTE*>(read.data()));
    if (FAILED(result)) return result;
    for (std::size_t i = 0; i < pixels; ++i) {
      // Grey repeats its single sample in R, G and B.
      for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = read[i * channels + (channels == 1 ? 0 : c)];
      // Without an alpha channel the pixel is opaque.
      rgba[i * 4 + 3] = channels == 4 ? read[i * 4 + 3] : 65535;
    }
    return S_OK;
  }
  ComPtr<IWICBitmapSource> converted;
  HRESULT result = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, converted.put());
  std::vector<BYTE> read(pixels * 4);
  if (SUCCEEDED(result)) result = converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(read.size()), read.data());
  if (FAILED(result)) return result;
  // The steps are 255, 85, 17 and 1 for 1, 2, 4 and 8 bits: a 4-bit 9 was widened to 153, and 153
  // / 17 is 9 again. 0 marks a 16-bit file, where 0xAB becomes 0xABAB.
  const unsigned step = bitDepth == 16 ? 0 : 255u / ((1u << bitDepth) - 1);
  const auto toDepth = [step](BYTE v) {
    return static_cast<std::uint16_t>(step == 0 ? v * 257u : v / step);
  };
  for (std::size_t i = 0; i < pixels; ++i) {
    // The conversion gives blue first, so red is read from byte 2 and blue from byte 0.
    rgba[i * 4] = toDepth(read[i * 4 + 2]);
    rgba[i * 4 + 1] = toDepth(read[i * 4 + 1]);
    rgba[i * 4 + 2] = toDepth(read[i * 4]);
    // Alpha: from the file's alpha channel, never from a tRNS the decoder
    // may have applied; only grey-alpha and RGBA files keep it.
    rgba[i * 4 + 3] = toDepth(read[i * 4 + 3]);
  }
  return S_OK;
}

// Palette indices as stored, a byte each.
HRESULT indexSamples(IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& format, UINT width, UINT height,
                     std::vector<std::uint8_t>& samples) {
  int depth = 0;
  if (format == GUID_WICPixelFormat1bppIndexed) depth = 1;
  if (format == GUID_WICPixelFormat2bppIndexed) depth = 2;
  if (format == GUID_WICPixelFormat4bppIndexed) depth = 4;
  if (format == GUID_WICPixelFormat8bppIndexed) depth = 8;
  if (depth == 0) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  // Rows are padded to whole bytes: 10 pixels of 2 bits are 20 bits, so 3 bytes.
  const UINT stride = (width * static_cast<UINT>(depth) + 7) / 8;
  std::vector<BYTE> packed(static_cast<std::size_t>(stride) * height);
  const HRESULT result = frame->CopyPixels(nullptr, stride, static_cast<UINT>(packed.size()), packed.data());
  if (FAILED(result)) return result;
  samples.resize(static_cast<std::size_t>(width) * height);
  const int mask = (1 << depth) - 1;
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      const std::size_t bit = static_cast<std::size_t>(x) * depth;
      // The leftmost pixel sits in a byte's highest bits. At depth 2, x = 5 starts at bit 10: byte
      // 1, shift 8 - 2 - 2 = 4.
      const int shift = 8 - depth - static_cast<int>(bit % 8);
      samples[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>((packed[y * stride + bit / 8] >> shift) & mask);
    }
  }
  return S_OK;
}

}  // namespace

PngDecodeResult decodePngSamples(std::span<const std::uint8_t> bytes, const PngHeader& header) {
  PngDecodeResult out;
  // Set first, so that each early return below reports a failure.
  out.fault = PngDecodeFault::kFailed;
  const ComApartment com;
  if (!com.ready()) return out;
  WicDecoder wic;
  HRESULT result = openWicDecoder(bytes, wic);
  const auto& decoder = wic.decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.put());
  WICPixelFormatGUID format{};
  if (SUCCEEDED(result)) result = frame->GetPixelFormat(&format);
  UINT width = 0;
  UINT height = 0;
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  if (SUCCEEDED(result) && (width != static_cast<UINT>(header.width) || height != static_cast<UINT>(header.height))) {
    return out;
  }
  if (SUCCEEDED(result) && header.colourType == 3) {
    result = indexSamples(frame.get(), format, width, height, out.samples);
  } else if (SUCCEEDED(result)) {
    std::vector<std::uint16_t> rgba;
    result = rgbaSamples(frame.get(), format, width, height, header.bitDepth, rgba);
    if (SUCCEEDED(result)) {
      // The file's own channels, in its order.
      std::vector<int> channels = {0};
      // PNG colour types: 2 is RGB, 4 grey with alpha, 6 RGBA. Type 0, grey, keeps the default of
      // channel 0, since red holds the grey value.
      if (header.colourType == 2) channels = {0, 1, 2};
      if (header.colourType == 4) channels = {0, 3};
      if (header.colourType == 6) channels = {0, 1, 2, 3};
      const std::size_t pixels = static_cast<std::size_t>(width) * height;
      const bool wide = header.bitDepth == 16;
      out.samples.reserve(pixels * channels.size() * (wide ? 2 : 1));
      for (std::size_t p = 0; p < pixels; ++p) {
        for (int c : channels) {
          const std::uint16_t v = rgba[p * 4 + static_cast<std::size_t>(c)];
          // 16-bit samples go out high byte first, as PNG stores them: 0x1234 becomes 12 34.
          // Smaller depths take one byte a sample, even below 8 bits.
          if (wide) out.samples.push_back(static_cast<std::uint8_t>(v >> 8));
          out.samples.push_back(static_cast<std::uint8_t>(v));
        }
      }
    }
  }
  // Tested ahead of FAILED, which is true for this code as well and would hide the difference
  // between unsupported and broken.
  if (result == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT) {
    out.fault = PngDecodeFault::kUnsupported;
    out.samples.clear();
    return out;
  }
  if (FAILED(result)) {
    out.samples.clear();
    return out;
  }
  out.fault = PngDecodeFault::kNone;
  return out;
}

}  // namespace kinetor::platform
