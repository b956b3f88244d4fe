// Indexed PNGs through the Windows Imaging Component, which every Windows has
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

std::string encodeIndexedPng(int width, int height, std::span<const std::uint8_t, 768> rgb,
                             std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& bytes) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
    return "pixel count does not match the image size";
  }
  const ComApartment com;
  if (!com.ready()) return "COM could not be started";
  ComPtr<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, factory.putVoid());
  ComPtr<IStream> stream;
  if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  ComPtr<IWICBitmapEncoder> encoder;
  if (SUCCEEDED(result)) result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
  if (SUCCEEDED(result)) result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
  ComPtr<IWICPalette> palette;
  if (SUCCEEDED(result)) result = factory->CreatePalette(palette.put());
  if (SUCCEEDED(result)) {
    WICColor colours[256];
    for (std::size_t i = 0; i < 256; ++i) {
      colours[i] = 0xFF000000u | (static_cast<WICColor>(rgb[3 * i]) << 16) |
                   (static_cast<WICColor>(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    }
    result = palette->InitializeCustom(colours, 256);
  }
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(frame.put(), options.put());
  if (SUCCEEDED(result)) result = frame->Initialize(options.get());
  if (SUCCEEDED(result)) result = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
  // An encoder that offers another format would change the pixels' meaning.
  if (SUCCEEDED(result) && format != GUID_WICPixelFormat8bppIndexed) result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(result)) result = frame->SetPalette(palette.get());
  if (SUCCEEDED(result)) {
    // WritePixels takes a writable buffer though it only reads it.
    std::vector<BYTE> rows(pixels.begin(), pixels.end());
    result = frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width),
                                static_cast<UINT>(rows.size()), rows.data());
  }
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream.get(), &memory);
  STATSTG status{};
  if (SUCCEEDED(result)) result = stream->Stat(&status, STATFLAG_NONAME);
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
  const bool closed = std::fclose(file) == 0;
  return written && closed ? std::string() : "write error";
}

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// What the head chunks say, read from the bytes themselves: the decoder
// need not say the same on every Windows (whether it applies a tRNS colour,
// for one).
struct PngHead {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;
  // A tRNS chunk's transparent grey or RGB, at the image's bit depth.
  std::optional<std::array<std::uint16_t, 3>> transparent;
};

std::optional<PngHead> headOf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  PngHead head;
  head.width = bigEndian32(bytes.data() + 16);
  head.height = bigEndian32(bytes.data() + 20);
  head.bitDepth = bytes[24];
  head.colourType = bytes[25];
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = bigEndian32(bytes.data() + at);
    const std::uint8_t* type = bytes.data() + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0 || length > bytes.size() - at - 12) break;
    const std::uint8_t* data = type + 4;
    if (std::memcmp(type, "tRNS", 4) == 0) {
      if (head.colourType == 0 && length >= 2) {
        const auto grey = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
        head.transparent = std::array<std::uint16_t, 3>{grey, grey, grey};
      } else if (head.colourType == 2 && length >= 6) {
        head.transparent = std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(data[0] << 8 | data[1]),
                                                        static_cast<std::uint16_t>(data[2] << 8 | data[3]),
                                                        static_cast<std::uint16_t>(data[4] << 8 | data[5])};
      }
    }
    at += 12 + length;
  }
  return head;
}

// Whether the chunks run whole up to IEND: a file that stops before is cut
// short (a copy or a download that stopped), not damaged.
bool reachesEnd(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = bigEndian32(bytes.data() + at);
    if (length > bytes.size() - at - 12) return false;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return false;
}

// A 16-bit sample to 8 bits, rounded, as libpng scales it.
std::uint8_t eightBits(std::uint16_t sample) { return static_cast<std::uint8_t>((sample * 255u + 32895u) >> 16); }

// The frame's pixels as 16-bit RGBA samples: the 16-bit formats read as they
// come, the others through the decoder's conversion to 8-bit BGRA, widened
// (v * 257) so both meet the same scaling back to 8 bits.
HRESULT wideSamples(IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& format, UINT width, UINT height,
                    std::vector<std::uint16_t>& samples) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  samples.assign(pixels * 4, 65535);
  int channels = 0;
  if (format == GUID_WICPixelFormat64bppRGBA) channels = 4;
  if (format == GUID_WICPixelFormat48bppRGB) channels = 3;
  if (format == GUID_WICPixelFormat16bppGray) channels = 1;
  if (channels > 0) {
    std::vector<std::uint16_t> read(pixels * channels);
    const HRESULT result = frame->CopyPixels(nullptr, width * 2 * channels, static_cast<UINT>(read.size() * 2),
                                             reinterpret_cast<BYTE*>(read.data()));
    if (FAILED(result)) return result;
    for (std::size_t i = 0; i < pixels; ++i) {
      for (int c = 0; c < 3; ++c) samples[i * 4 + c] = read[i * channels + (channels == 1 ? 0 : c)];
      if (channels == 4) samples[i * 4 + 3] = read[i * 4 + 3];
    }
    return S_OK;
  }
  ComPtr<IWICBitmapSource> converted;
  HRESULT result = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, converted.put());
  std::vector<BYTE> read(pixels * 4);
  if (SUCCEEDED(result)) result = converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(read.size()), read.data());
  if (FAILED(result)) return result;
  for (std::size_t i = 0; i < pixels; ++i) {
    samples[i * 4] = static_cast<std::uint16_t>(read[i * 4 + 2] * 257);
    samples[i * 4 + 1] = static_cast<std::uint16_t>(read[i * 4 + 1] * 257);
    samples[i * 4 + 2] = static_cast<std::uint16_t>(read[i * 4] * 257);
    samples[i * 4 + 3] = static_cast<std::uint16_t>(read[i * 4 + 3] * 257);
  }
  return S_OK;
}

}  // namespace

// The decoder's pixels, widened by it to 16 bits a sample (or kept as
// palette indices); a tRNS colour and the 16-to-8-bit scaling are applied
// here, from the file's own head, so every Windows gives the same.
PngReadResult readPngBytes(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight) {
  PngReadResult out;
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0) {
    out.error = "not a PNG file";
    return out;
  }
  const std::optional<PngHead> head = headOf(bytes);
  if (!head) {
    out.error = "is cut short: it ends before its image does";
    return out;
  }
  out.width = static_cast<int>(std::min<std::uint32_t>(head->width, 1u << 30));
  out.height = static_cast<int>(std::min<std::uint32_t>(head->height, 1u << 30));
  if (head->width > static_cast<std::uint32_t>(maxWidth) || head->height > static_cast<std::uint32_t>(maxHeight)) {
    out.error = "is " + std::to_string(head->width) + "x" + std::to_string(head->height) + ", larger than any screen";
    return out;
  }
  const ComApartment com;
  if (!com.ready()) {
    out.error = "COM could not be started";
    return out;
  }
  ComPtr<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    factory.putVoid());
  ComPtr<IWICStream> stream;
  if (SUCCEEDED(result)) result = factory->CreateStream(stream.put());
  if (SUCCEEDED(result)) {
    result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  ComPtr<IWICBitmapDecoder> decoder;
  if (SUCCEEDED(result)) {
    result = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.put());
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.put());
  WICPixelFormatGUID format{};
  if (SUCCEEDED(result)) result = frame->GetPixelFormat(&format);
  const auto width = static_cast<UINT>(head->width);
  const auto height = static_cast<UINT>(head->height);
  PngImage image;
  image.width = out.width;
  image.height = out.height;
  if (SUCCEEDED(result) && head->colourType == 3) {
    image.indexed = true;
    int depth = 0;
    if (format == GUID_WICPixelFormat1bppIndexed) depth = 1;
    if (format == GUID_WICPixelFormat2bppIndexed) depth = 2;
    if (format == GUID_WICPixelFormat4bppIndexed) depth = 4;
    if (format == GUID_WICPixelFormat8bppIndexed) depth = 8;
    if (depth == 0) result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    const UINT stride = (width * static_cast<UINT>(depth) + 7) / 8;
    std::vector<BYTE> packed(static_cast<std::size_t>(stride) * height);
    if (SUCCEEDED(result)) result = frame->CopyPixels(nullptr, stride, static_cast<UINT>(packed.size()), packed.data());
    if (SUCCEEDED(result)) {
      image.pixels.resize(static_cast<std::size_t>(width) * height);
      const int mask = (1 << depth) - 1;
      for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
          const std::size_t bit = static_cast<std::size_t>(x) * depth;
          const int shift = 8 - depth - static_cast<int>(bit % 8);
          image.pixels[static_cast<std::size_t>(y) * width + x] =
              static_cast<std::uint8_t>((packed[y * stride + bit / 8] >> shift) & mask);
        }
      }
      image.palette = paletteOf(factory.get(), frame.get());
    }
  } else if (SUCCEEDED(result)) {
    std::vector<std::uint16_t> samples;
    result = wideSamples(frame.get(), format, width, height, samples);
    if (SUCCEEDED(result)) {
      // The tRNS colour at the file's depth, widened as the decoder widens.
      std::optional<std::array<std::uint32_t, 3>> key;
      if (head->transparent && head->bitDepth >= 1 && head->bitDepth <= 16) {
        const std::uint32_t top = (1u << head->bitDepth) - 1;
        std::array<std::uint32_t, 3> widened{};
        for (int c = 0; c < 3; ++c) widened[c] = std::min<std::uint32_t>((*head->transparent)[c], top) * 65535u / top;
        key = widened;
      }
      image.pixels.resize(samples.size());
      for (std::size_t at = 0; at < samples.size(); at += 4) {
        for (int c = 0; c < 4; ++c) image.pixels[at + c] = eightBits(samples[at + c]);
        if (key && samples[at] == (*key)[0] && samples[at + 1] == (*key)[1] && samples[at + 2] == (*key)[2]) {
          image.pixels[at + 3] = 0;
        }
      }
    }
  }
  if (FAILED(result)) {
    out.error = reachesEnd(bytes) ? "bad PNG data: " + hresultText("the Windows Imaging Component", result)
                                  : "is cut short: it ends before its image does";
    return out;
  }
  out.image = std::move(image);
  return out;
}

}  // namespace kinetor::platform
