// Indexed PNGs through the Windows Imaging Component, which every Windows has
// (and Wine implements): the Windows build carries no image library.
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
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

PngReadResult readPngBytes(std::span<const std::uint8_t>, int, int) {
  PngReadResult result;
  result.error = "reading PNG files is not in this Windows build yet";
  return result;
}

}  // namespace kinetor::platform
