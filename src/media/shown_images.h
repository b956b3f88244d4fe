// What `export --gif` and `export --frames` share: the KX file read for play,
// the images its timeline shows, one per show, with the time each show ends
// at, and their scaling. Constant memory beyond the file itself.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kx/kx_reader.h"
#include "kx/timeline.h"
#include "media/diagnostic.h"
#include "media/play_export.h"

namespace kinetor::media {

// The file as a player reads it; nothing and `error` set when it is no KX
// file (a file whose size disagrees with its head is still read when the
// reader can).
std::optional<kx::KxFile> readKxForPlay(const std::filesystem::path& path, std::string& error);

// The palette as 8-bit RGB; black when the file has no screen.
std::array<std::uint8_t, kx::kPaletteSize> playPalette(const kx::KxFile& file);

// The images at their own size: the changes from one to the next are found
// there, a scale squared fewer pixels than in the frames written.
class ShownImages {
 public:
  explicit ShownImages(const kx::KxFile& file);

  int width() const { return width_; }
  int height() const { return height_; }

  // Moves to the next show; false when the play has ended.
  bool next();
  const kx::Show& show() const { return show_; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }  // width * height
  const kx::Duration& endsAt() const { return elapsed_; }
  kx::TimelineCursor& cursor() { return cursor_; }

 private:
  const kx::KxFile& file_;
  int width_;
  int height_;
  kx::TimelineCursor cursor_;
  kx::Show show_;
  kx::Duration elapsed_;
  std::vector<std::uint8_t> pixels_;
};

// `rect` of the image `pixels` (`width` wide) with each pixel made `scale`
// x `scale` pixels: rect.width * scale by rect.height * scale into `out`.
void scaleRect(std::span<const std::uint8_t> pixels, int width, const kx::ImageRect& rect, int scale,
               std::vector<std::uint8_t>& out);

// The skipped words' warnings about file `name`, one per kind met.
void warnSkippedWords(Diagnostics& diagnostics, const std::string& name, const kx::TimelineSummary& summary);

// What both plays into pictures start from: the file, its timeline added up,
// and the refusals that come before anything is written.
struct PlayJob {
  kx::KxFile file;
  kx::TimelineSummary summary;
  std::string inputName;
  std::string base;  // the KX file's name less its extension
  std::string outputName;
  std::filesystem::path outputPath;
};

// `what` names the output in a refusal ("GIF", "frame"); `suffix` makes the
// name of the one file written whole (".gif", "-frames.txt") unless
// options.outputName gives it. Nothing, with
// the reason in `diagnostics`, when the play cannot be exported.
std::optional<PlayJob> preparePlay(const PlayExportOptions& options, Diagnostics& diagnostics, const char* what,
                                   const char* suffix);

// Whether something stands at `output` that is the file `input` names
// (standard input, "-", is none).
bool isInput(const std::filesystem::path& output, const std::filesystem::path& input);

// "is the same file as the input WALK.KX": why such an output is refused.
std::string sameAsInput(const std::filesystem::path& input);

}  // namespace kinetor::media
