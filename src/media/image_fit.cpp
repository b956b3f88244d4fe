#include "media/image_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinetor::media {
namespace {

// Each target pixel covers a rectangle of source pixels, the edge ones in
// part; its colour is their coverage-weighted mean, weighted by alpha too
// so that transparent pixels lend no colour. Under half covered by opaque
// pixels, it is transparent.
void shrinkInto(const RgbaImage& image, RgbaImage& out, int x0, int y0, int w, int h) {
  const double sx = static_cast<double>(image.width) / w, sy = static_cast<double>(image.height) / h;
  for (int ty = 0; ty < h; ++ty) {
    const double top = ty * sy, bottom = (ty + 1) * sy;
    for (int tx = 0; tx < w; ++tx) {
      const double left = tx * sx, right = (tx + 1) * sx;
      double sum[3] = {0, 0, 0}, opaque = 0, area = 0;
      for (int y = static_cast<int>(top); y < std::min<double>(std::ceil(bottom), image.height); ++y) {
        const double cy = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
        for (int x = static_cast<int>(left); x < std::min<double>(std::ceil(right), image.width); ++x) {
          const double c = cy * (std::min<double>(x + 1, right) - std::max<double>(x, left));
          const std::uint8_t* p = image.at(x, y);
          area += c;
          if (p[3] == 0) continue;
          opaque += c;
          for (int k = 0; k < 3; ++k) sum[k] += c * p[k];
        }
      }
      std::uint8_t* q = out.at(x0 + tx, y0 + ty);
      if (opaque * 2 < area || opaque <= 0) continue;
      for (int k = 0; k < 3; ++k) q[k] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[k] / opaque), 0L, 255L));
      q[3] = 255;
    }
  }
}

void enlargeInto(const RgbaImage& image, RgbaImage& out, int x0, int y0, int factor) {
  for (int y = 0; y < image.height * factor; ++y) {
    for (int x = 0; x < image.width * factor; ++x) {
      std::memcpy(out.at(x0 + x, y0 + y), image.at(x / factor, y / factor), 4);
    }
  }
}

}  // namespace

RgbaImage fitImage(const RgbaImage& image, int width, int height) {
  RgbaImage out(width, height);
  if (image.width <= width && image.height <= height) {
    const int factor = std::max(1, std::min(width / image.width, height / image.height));
    enlargeInto(image, out, (width - image.width * factor) / 2, (height - image.height * factor) / 2, factor);
    return out;
  }
  // The side that is relatively larger fills the target; the other keeps the
  // aspect, rounded, at least one pixel.
  int w = width, h = height;
  if (static_cast<long>(image.width) * height >= static_cast<long>(image.height) * width) {
    h = std::max(1, static_cast<int>((static_cast<long>(image.height) * width * 2 + image.width) / (2L * image.width)));
  } else {
    w = std::max(1, static_cast<int>((static_cast<long>(image.width) * height * 2 + image.height) / (2L * image.height)));
  }
  shrinkInto(image, out, (width - w) / 2, (height - h) / 2, w, h);
  return out;
}

}  // namespace kinetor::media
