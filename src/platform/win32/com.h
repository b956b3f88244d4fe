// Owning COM references and the COM apartment, for the image codecs.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace kinetor::platform {

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For the functions that hand out a new reference.
  Interface** put() {
    reset();
    return &pointer_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

// COM for this thread while it lives; the program does not otherwise use it.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  // RPC_E_CHANGED_MODE: COM is already on in another mode, which serves as well.
  bool ready() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// The imaging factory and a decoder over bytes held in memory. The stream
// only reads the bytes, though it takes them as writable; the caller keeps
// it, since the decoder reads through it for as long as it lives.
struct WicDecoder {
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
};

inline HRESULT openWicDecoder(std::span<const std::uint8_t> bytes, WicDecoder& wic) {
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    wic.factory.putVoid());
  if (SUCCEEDED(result)) result = wic.factory->CreateStream(wic.stream.put());
  if (SUCCEEDED(result)) {
    result = wic.stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  if (SUCCEEDED(result)) {
    result = wic.factory->CreateDecoderFromStream(wic.stream.get(), nullptr, WICDecodeMetadataCacheOnLoad,
                                                  wic.decoder.put());
  }
  return result;
}

// A decoder's or a frame's palette as 8-bit RGB triples; empty when there
// is none.
template <typename Source>
std::vector<std::uint8_t> paletteOf(IWICImagingFactory* factory, Source* source) {
  ComPtr<IWICPalette> palette;
  UINT count = 0;
  if (FAILED(factory->CreatePalette(palette.put())) || FAILED(source->CopyPalette(palette.get())) ||
      FAILED(palette->GetColorCount(&count)) || count == 0) {
    return {};
  }
  std::vector<WICColor> colours(count);
  if (FAILED(palette->GetColors(count, colours.data(), &count))) return {};
  std::vector<std::uint8_t> rgb;
  for (UINT i = 0; i < count; ++i) {
    rgb.push_back(static_cast<std::uint8_t>(colours[i] >> 16));
    rgb.push_back(static_cast<std::uint8_t>(colours[i] >> 8));
    rgb.push_back(static_cast<std::uint8_t>(colours[i]));
  }
  return rgb;
}

inline std::string hresultText(const char* what, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08lX)", what, static_cast<unsigned long>(result));
  return text;
}

}  // namespace kinetor::platform
