/*
 * Turns a list of images into the bytes of the screen files and of the script that plays them.
 * Equal images are first merged, and the number of distinct images and of sequence words is
 * checked before the costlier palette work starts. The distinct images then go onto one shared
 * palette and are packed into screens slot by slot, in the order they were first met. That order
 * ties the parts together: an image's place among the distinct ones gives its screen and slot, and
 * plus one its number in the script. A plan that ends with an error carries neither screens nor
 * script.
 */
#include "media/animation_import.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "core/ascii.h"
#include "core/utf8.h"
#include "dos/short_names.h"
#include "kx/kx_reader.h"
#include "kx/sequence_grammar.h"
#include "media/frame_timing.h"
#include "media/kx_export.h"
#include "media/shared_palette.h"

namespace kinetor::media {
namespace {

// Six characters and the two digits of screenFileName fill the eight a DOS name may have before
// its extension.
constexpr std::size_t kNameStemLength = 6;
// Sequence lines well within the 254 characters a script line may hold.
constexpr std::size_t kSequenceLineWidth = 72;
// In bytes, with the "..." of a cut comment included.
constexpr std::size_t kCommentWidth = 200;

// A comma goes before a digit when the digits from it to the end are a multiple of three. For
// 12345 that is at i = 2, where 5 - 2 = 3, giving "12,345"; i > 0 keeps 123 from becoming ",123".
std::string withThousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Cut to `bytes` without splitting a UTF-8 sequence.
std::string cutText(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  // text[end] is the first byte left out. While it continues a character, the cut stands inside
  // that character, so `end` goes back to the lead byte and the whole character is dropped. A
  // three-byte character cut to two bytes gives an empty string.
  std::size_t end = bytes;
  while (end > 0 && utf8::isContinuation(static_cast<unsigned char>(text[end]))) --end;
  return std::string(text.substr(0, end));
}

// Covers the RGBA bytes alone, so images that differ only in their indices share a hash. It just
// narrows the search; sameImage decides.
std::size_t hashOf(const AnimationImage& image) {
  std::size_t h = 1469598103934665603ull;
  for (std::uint8_t byte : image.image->rgba) h = (h ^ byte) * 1099511628211ull;
  return h;
}

// Equal pictures are required first, with the pointers compared to spare the bytes. Indices count
// only when both images have them under equal palettes; under different palettes, or with indices
// on one side only, equal pictures are enough. An image with indices must have a palette too, as
// it is dereferenced here.
bool sameImage(const AnimationImage& a, const AnimationImage& b) {
  if (a.image != b.image && *a.image != *b.image) return false;
  if (a.indices && b.indices && *a.palette == *b.palette) return *a.indices == *b.indices;
  return true;
}

void append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

std::string screenNameStem(std::string_view scriptStem) { return dosBaseName(scriptStem, kNameStemLength); }

// There is room for two digits: 7 gives "07" and 22 gives "22". A number of 100 or more would lose
// its front digits and repeat an earlier name.
std::string screenFileName(std::string_view nameStem, int number) {
  const char digits[] = {static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10), 0};
  return std::string(nameStem) + digits + std::string(kx::kScreenFileExtension);
}

// The first two lines that are no comments are passed over as title and format, even when empty.
// Behind them an empty line or the end mark closes the list. Names come out in script order with
// duplicates kept.
std::vector<std::string> screenFilesNamed(std::string_view text) {
  std::vector<std::string> names;
  int section = 0;  // 0 title, 1 format, 2 the list
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    // A last line without a line break needs its own case: npos + 1 wraps to 0, nothing would be
    // removed and the loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::erase(line, '\r');
    if (!line.empty() && line.front() == kx::kCommentMark) continue;
    if (section < 2) {
      ++section;
      continue;
    }
    if (line.empty() || line.front() == kx::kEndLineMark) break;
    names.push_back(upperAscii(line) + std::string(kx::kScreenFileExtension));
  }
  return names;
}

int distinctImagesHeld(kx::ImageFormat format) { return kx::kMaxScreens * kx::imagesPerScreen(format); }

// With `atLeast`, a count of 89 reads "more than 88", so `count` must be at least 1.
std::string capacityError(std::size_t count, bool atLeast, kx::ImageFormat format) {
  std::string ways = "use fewer frames (--frames A-B)";
  if (format != kx::Small) {
    ways += ", or a smaller format with --resize (--format small holds " +
            std::to_string(distinctImagesHeld(kx::Small)) + ")";
  }
  return "the animation has " + (atLeast ? "more than " + std::to_string(count - 1) : std::to_string(count)) +
         " different images; a " + std::string(kx::formatKeyword(format)) + " animation holds " +
         std::to_string(distinctImagesHeld(format)) + " (22 screens of " + std::to_string(kx::imagesPerScreen(format)) +
         "): " + ways;
}

AnimationPlan planAnimation(const std::vector<AnimationImage>& images, const AnimationSettings& settings,
                            const MappingProgress& progress) {
  AnimationPlan plan;
  const kx::ImageFormat format = settings.format;
  const int perScreen = kx::imagesPerScreen(format);
  const std::string keyword(kx::formatKeyword(format));
  plan.images = images.size();
  if (images.empty()) {
    plan.error = "there are no images to import";
    return plan;
  }

  // Identical images are stored once; `shown` is the order of play.
  std::vector<std::size_t> stored;  // index into images, per distinct image
  // Images A, B, A give `stored` {0, 1} and `shown` {0, 1, 0}.
  std::vector<int> shown;           // distinct image per image
  std::unordered_multimap<std::size_t, std::size_t> byHash;
  std::unordered_map<const RgbaImage*, int> byPicture;
  for (std::size_t i = 0; i < images.size(); ++i) {
    // A picture met before by pointer needs no hashing. Images with indices may not take this way,
    // since one picture can come with different indices, which sameImage has to compare.
    if (const auto known = byPicture.find(images[i].image.get()); known != byPicture.end() && !images[i].indices) {
      shown.push_back(known->second);
      continue;
    }
    const std::size_t h = hashOf(images[i]);
    int found = -1;
    for (auto [at, end] = byHash.equal_range(h); at != end; ++at) {
      // The map's value is a place in `stored`, which in turn holds the place in `images`.
      if (sameImage(images[stored[at->second]], images[i])) {
        found = static_cast<int>(at->second);
        break;
      }
    }
    if (found < 0) {
      found = static_cast<int>(stored.size());
      byHash.emplace(h, stored.size());
      stored.push_back(i);
    }
    shown.push_back(found);
    if (!images[i].indices) byPicture.emplace(images[i].image.get(), found);
  }
  plan.distinct = stored.size();
  const int held = distinctImagesHeld(format);
  if (static_cast<int>(stored.size()) > held) {
    plan.error = capacityError(stored.size(), false, format);
    return plan;
  }

  std::vector<int> durations;
  for (const AnimationImage& image : images) durations.push_back(image.durationMs);
  const TimingPlan timing = planTiming(durations, settings.speed);
  std::size_t words = 0;
  // Counted over all images shown, not the distinct ones: a repeated image takes no new slot, but
  // its words are needed each time.
  for (std::uint64_t ticks : timing.holdTicks) words += wordsForImage(ticks);
  if (words > static_cast<std::size_t>(kx::kMaxSequenceWords)) {
    plan.error = "the sequence takes " + withThousands(words) + " words, more than the " +
                 withThousands(kx::kMaxSequenceWords) + " a KX file holds: use fewer frames (--frames A-B), or " +
                 "the images' own frame rate with --fps, which needs fewer holds";
    return plan;
  }
  if (!timing.tooShort.empty()) {
    const std::size_t n = timing.tooShort.size();
    plan.warnings.push_back(
        (n == 1 ? images[timing.tooShort.front()].name + " is" : std::to_string(n) + " images are") +
        " shown for less than one frame time and will play longer; --fps " + std::to_string(timing.fpsToKeep) +
        " would keep " + (n == 1 ? "its time" : "their times"));
  }

  // One palette for all; colour 0 is kept black where the last screen has
  // slots left empty.
  std::vector<PaletteSource> sources;
  for (std::size_t i : stored) sources.push_back({images[i].image.get(), images[i].indices.get(), images[i].palette});
  // With 10 distinct images at four a screen, 10 % 4 = 2, so the last screen has two empty slots.
  // They keep the zeros the file starts with, that is colour 0.
  const bool emptySlots = stored.size() % perScreen != 0;
  const SharedPalette palette = buildSharedPalette(sources, emptySlots, settings.dither, progress, settings.threads);
  plan.colours = palette.entries;
  plan.quantised = palette.way == PaletteWay::Quantised;
  plan.sourceColours = palette.sourceColours;

  const std::string nameStem = screenNameStem(settings.scriptStem);
  // Rounds up: 10 images at four a screen give (10 + 3) / 4 = 3 screens.
  const int screens = static_cast<int>((stored.size() + perScreen - 1) / perScreen);
  for (int s = 0; s < screens; ++s) {
    OutputFile file{screenFileName(nameStem, s + 1), std::vector<std::uint8_t>(kx::kScreenFileMinimumSize, 0)};
    std::copy(palette.values.begin(), palette.values.end(), file.bytes.begin() + kx::kScreenFilePaletteOffset);
    for (int slot = 0; slot < perScreen; ++slot) {
      // Counts on across the screens: at four a screen, slot 2 of screen index 1 is distinct image
      // 6, which the script calls 7.
      const std::size_t d = static_cast<std::size_t>(s) * perScreen + slot;
      if (d >= stored.size()) break;
      const kx::ImageRect rect = kx::imageRect(format, slot);
      const std::vector<std::uint8_t>& pixels = palette.pixels[d];
      for (int y = 0; y < rect.height; ++y) {
        // Copied row by row because rows are kScreenWidth bytes apart in the file but only
        // rect.width apart in `pixels`. Each pixel buffer must therefore hold the full size of the
        // format's image.
        std::memcpy(&file.bytes[kx::kScreenFilePixelOffset + static_cast<std::size_t>(rect.y + y) * kx::kScreenWidth + rect.x],
                    &pixels[static_cast<std::size_t>(y) * rect.width], static_cast<std::size_t>(rect.width));
      }
    }
    plan.screens.push_back(std::move(file));
  }

  // The script.
  std::string title = settings.title.value_or(settings.scriptStem);
  if (title.size() > kx::kTextFieldSize) {
    const std::string cut = cutText(title, kx::kTextFieldSize);
    plan.warnings.push_back("the title '" + title + "' is cut to its first " + std::to_string(kx::kTextFieldSize) +
                            " characters, '" + cut + "', all a KX file keeps");
    title = cut;
  }
  std::string comment = "> made by kinetor import from " + settings.origin;
  // The 3 bytes taken off make room for the "...", so the line stays within kCommentWidth.
  if (comment.size() > kCommentWidth) comment = cutText(comment, kCommentWidth - 3) + "...";
  std::vector<std::uint8_t>& script = plan.script;
  // A title that begins as a comment would be read as one.
  if (!title.empty() && title.front() == kx::kCommentMark) title.insert(title.begin(), ' ');
  append(script, title + "\n");
  append(script, keyword + "\n");
  // The script lists names without their extension, which is taken to be four characters long;
  // screenFilesNamed puts it back.
  for (const OutputFile& screen : plan.screens) append(script, screen.name.substr(0, screen.name.size() - 4) + "\n");
  append(script, ".\n");
  std::string line;
  auto token = [&](const std::string& text) {
    // The 1 is the separator. A two-character token still fits behind 69 characters (72 in all),
    // but behind 70 it starts a new line. Tokens are not split.
    if (!line.empty() && line.size() + 1 + text.size() > kSequenceLineWidth) {
      append(script, line + "\n");
      line.clear();
    }
    if (!line.empty()) line += kx::kTokenSeparator;
    line += text;
  };
  // Script numbers start at 1 and `shown` at 0. An image's holds must follow it directly, as a
  // hold lengthens whatever is on view; a long one may need several delay tokens.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    token(std::to_string(shown[i] + 1));
    for (std::uint16_t hold : holdNumbers(timing.holdTicks[i])) token(kx::kDelayLetter + std::to_string(hold));
  }
  if (!line.empty()) append(script, line + "\n");
  append(script, ".\n");
  // Behind the end line nothing is read, as behind an exported script's.
  append(script, comment + "\n");
  return plan;
}

}  // namespace kinetor::media
