/*
 * Compares the palettes of a compile's screen files byte for byte with the first one's, reading
 * each through the DOS services.
 */
#include "cli/palette_check.h"

#include <array>
#include <optional>

#include "kx/kx_format.h"

namespace kinetor::cli {
namespace {

using PaletteBytes = std::array<std::uint8_t, kx::kPaletteSize>;

std::optional<PaletteBytes> paletteOf(dos::DosServices& dos, const char* name) {
  std::unique_ptr<dos::DosFile> file = dos.openFile(name, dos::OpenMode::ReadWriteBinary);
  PaletteBytes palette;
  // The tests run in this order, so a file that did not open is not used. The palette is asked for
  // as one block, so a short read counts as a failure.
  if (!file || file->seekFile(kx::kScreenFilePaletteOffset) != 0 || file->readBlock(palette.data(), palette.size(), 1) != 1) {
    return std::nullopt;
  }
  return palette;
}

}  // namespace

std::vector<int> screensWithOtherPalettes(const compiler::CompilerState& state, dos::DosServices& dos) {
  std::vector<int> differing;
  if (state.screenCount < 2) return differing;
  const std::optional<PaletteBytes> first = paletteOf(dos, state.imageNames[0]);
  // Without the first palette there is nothing to compare with, so no screen is reported.
  if (!first) return differing;
  for (int i = 1; i < state.screenCount; ++i) {
    const std::optional<PaletteBytes> palette = paletteOf(dos, state.imageNames[i]);
    if (palette && *palette != *first) differing.push_back(i);
  }
  return differing;
}

}  // namespace kinetor::cli
