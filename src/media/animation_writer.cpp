/*
 * Reads the source images, has them planned as screens and a script, and puts the files into the
 * output folder as one batch. The script already at the output is read first, because it decides
 * which existing screens may be replaced and which are left over and dropped. The checks for
 * clashing names come before the batch is created, so a refusal leaves the folder as it was. The
 * list of output names runs parallel to the planned screens with the script's name last, and the
 * later loops rely on that order.
 */
#include "media/animation_writer.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "core/utf8_path.h"
#include "core/ascii.h"
#include "core/utf8_path.h"
#include "kx/byte_source.h"
#include "media/play_export.h"
#include "media/replacement_output.h"
#include "platform/platform.h"

namespace kinetor::media {
namespace {

namespace fs = std::filesystem;

// A script of 22 names and 10,000 words is far below this.
constexpr std::size_t kLargestScript = 1 << 20;

// The old script at the output, when there is one: its text, else empty.
std::string oldScript(const fs::path& script) {
  // A script that is absent or cannot be opened or read gives empty text. It then names no
  // screens, so importAnimation refuses to replace any that stand in the folder.
  std::string error;
  std::error_code ec;
  if (!fs::is_regular_file(script, ec)) return {};
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(utf8FromPath(script), error);
  if (!in) return {};
  std::string text(kLargestScript, '\0');
  const std::ptrdiff_t n =
      kx::readFully(*in, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return text;
}

// The folder's entries by their upper-case names: a screen file of another
// case is the same file to DOS, and is the one replaced.
std::map<std::string, std::string> entriesByDosName(const fs::path& folder) {
  std::map<std::string, std::string> names;
  std::error_code ec;
  // An error while listing ends the loop with the entries found so far. Of two names that differ
  // only in case, emplace keeps the one met first.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8FromPath(it->path().filename());
    names.emplace(upperAscii(name), name);
  }
  return names;
}

// Whether `name` is `stem` and two digits and .SCI: a screen an import made.
bool isImportedScreenName(const std::string& name, const std::string& stem) {
  // The 6 is two digits and the four characters of the extension: "WALKIN01.SCI" is 6 + 6 long.
  // The length is tested first, so that both digit positions exist. Case counts, so `name` must be
  // upper case, as screenFilesNamed returns it.
  return name.size() == stem.size() + 6 && name.starts_with(stem) && std::isdigit(static_cast<unsigned char>(name[stem.size()])) &&
         std::isdigit(static_cast<unsigned char>(name[stem.size() + 1])) && name.ends_with(kx::kScreenFileExtension);
}

}  // namespace

// `written` turns true only at the end, so every earlier return reports a play not written. A
// return because of a pending termination adds no error of its own.
AnimationImportResult importAnimation(const AnimationImportOptions& options) {
  AnimationImportResult result;
  Diagnostics& err = result.diagnostics;
  const std::string scriptName = utf8FromPath(options.script);
  // A bare file name has no parent path and "." stands in for it; shownPath leaves the "." out of
  // messages.
  const fs::path folder = options.script.has_parent_path() ? options.script.parent_path() : fs::path(".");
  std::error_code ec;
  if (fs::is_directory(options.script, ec)) {
    addError(err, scriptName, "is a directory; nothing written");
    return result;
  }

  const int threads = workThreads(options.jobs);
  SourceImages sources;
  {
    // The block ends this progress display before planAnimation can ask for the next one.
    const std::unique_ptr<Progress> reading = options.progress("files", options.sources.files.size());
    sources = readSourceImages(options.sources, err, *reading, threads);
  }
  // Must stay ahead of the use of `sources.format`, which is dereferenced below.
  if (sources.images.empty()) return result;
  result.format = sources.format;
  AnimationSettings settings;
  settings.format = *sources.format;
  settings.speed = options.speed;
  settings.dither = options.dither;
  settings.scriptStem = utf8FromPath(options.script.stem());
  settings.title = options.title;
  settings.origin = sources.origin;
  settings.threads = threads;
  AnimationPlan plan;
  plan = planAnimation(sources.images, settings, [&](std::uint64_t total) { return options.progress("images", total); });
  for (const std::string& warning : plan.warnings) addWarning(err, scriptName, warning);
  if (!plan.error.empty()) {
    addError(err, scriptName, plan.error + "; nothing written");
    return result;
  }

  // The names: each screen where one of that DOS name stands, else upper
  // case; taken only from a script being replaced.
  const std::map<std::string, std::string> entries = entriesByDosName(folder);
  // Read now because the commit below may replace this very script.
  const std::vector<std::string> named = screenFilesNamed(oldScript(options.script));
  auto shownPath = [&](const std::string& name) {
    return options.script.has_parent_path() ? utf8FromPath(folder / pathFromUtf8(name)) : name;
  };
  std::vector<std::string> names;
  for (const OutputFile& screen : plan.screens) {
    // Both sides are upper case here, while the value keeps the spelling on disk: a standing
    // "walkin01.sci" is found for "WALKIN01.SCI" and stays the name written.
    const auto found = entries.find(screen.name);
    names.push_back(found != entries.end() ? found->second : screen.name);
  }
  names.push_back(utf8FromPath(options.script.filename()));
  std::vector<std::string> inputs = options.sources.files;
  if (options.sources.sheetData) inputs.push_back(*options.sources.sheetData);
  for (const std::string& name : names) {
    for (const std::string& input : inputs) {
      // Every output, the script included, is held against every input, since moving the files
      // into place would otherwise replace a source. "-" is no path and is passed over.
      if (input != "-" && platform::sameHostFile(utf8FromPath(folder / pathFromUtf8(name)), input)) {
        addError(err, shownPath(name), "is the same file as the input " + input + "; nothing written");
        return result;
      }
    }
  }
  // The bound leaves out the script at the end of `names`. A standing WALKIN01.SCI may be replaced
  // only if the old script lists it; with no old script, any standing screen of a planned name
  // stops the import.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (entries.contains(plan.screens[i].name) &&
        std::find(named.begin(), named.end(), plan.screens[i].name) == named.end()) {
      addError(err, shownPath(names[i]),
               "is there already, and is no screen of the script " + utf8FromPath(options.script.filename()) +
                   "; nothing written: move it away, or import into a script of another name");
      return result;
    }
  }
  const std::string nameStem = screenNameStem(settings.scriptStem);
  std::vector<std::string> dropped;
  // Finds screens the old script needed and the new one does not: after five screens, an import of
  // three drops 04 and 05. Only names an import with this stem would make qualify, so other
  // screens listed in the old script stay.
  for (const std::string& old : named) {
    const auto found = entries.find(old);
    if (found == entries.end() || !isImportedScreenName(old, nameStem)) continue;
    if (std::find(names.begin(), names.end(), found->second) != names.end()) continue;
    // symlink_status looks at the entry itself, so a link is dropped as a link, and a directory of
    // that name is left alone.
    const fs::file_status status = fs::symlink_status(folder / pathFromUtf8(found->second), ec);
    if (fs::is_regular_file(status) || fs::is_symlink(status)) dropped.push_back(found->second);
  }

  // Written into a hidden folder and moved into place together.
  const std::unique_ptr<platform::TerminationWatch> watch = platform::watchTermination();
  std::string error;
  const std::unique_ptr<platform::HostFileBatch> batch =
      platform::createHostFileBatch(utf8FromPath(folder), names.back(), error);
  if (!batch) {
    addError(err, scriptName, "cannot write: " + error + "; nothing written");
    return result;
  }
  // A script named through a link is the user's: written through it, beside
  // the file it names, and put in place right after the screens, with the
  // signals still held; whole before the screens move, so that only its
  // rename is left.
  std::optional<ReplacementOutput> linkedScript;
  if (fs::is_symlink(fs::symlink_status(options.script, ec))) {
    linkedScript.emplace(scriptName, platform::LinkAtOutput::WriteThrough);
    // Written and flushed but not committed: a failure up to this point has replaced neither the
    // script nor a screen.
    if (!linkedScript->opened() || !linkedScript->write(plan.script) || !linkedScript->flush()) {
      addError(err, scriptName, "cannot write: " + linkedScript->error() + "; nothing written");
      return result;
    }
  }
  // With two screens and a linked script, `names` has three entries and the batch takes the first
  // two.
  const std::size_t batched = linkedScript ? names.size() - 1 : names.size();
  for (std::size_t i = 0; i < batched && error.empty(); ++i) {
    // Leaving here is harmless to the old files, as nothing moves into place before the batch's
    // commit.
    if (watch->pending()) return result;
    ReplacementOutput file(batch->pathOf(names[i]));
    if (!file.opened()) {
      error = names[i] + ": " + file.error();
      break;
    }
    // The last name is the script's; every index before it has its screen in the plan.
    file.write(i + 1 < names.size() ? plan.screens[i].bytes : plan.script);
    if (std::string why = file.commit(); !why.empty()) error = names[i] + ": " + why;
  }
  if (error.empty()) {
    const std::unique_ptr<platform::TerminationHold> held = platform::holdTermination();
    // Asked again once termination is held: a request that came before the hold still stops the
    // import here, before the first move. The hold lasts to the end of this block and so covers
    // both commits.
    if (watch->pending()) return result;
    const std::vector<std::string> moved(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(batched));
    if (error = batch->commit(moved, dropped); !error.empty()) error = utf8FromPath(folder / pathFromUtf8(error));
    if (error.empty() && linkedScript) error = linkedScript->commit();
  }
  if (!error.empty()) {
    addError(err, scriptName, "cannot write: " + error + "; nothing written");
    return result;
  }
  result.written = true;
  // Takes off the script's name, so that only screens are reported.
  names.pop_back();
  result.screens = std::move(names);
  result.dropped = std::move(dropped);
  result.images = plan.images;
  result.distinct = plan.distinct;
  result.colours = plan.colours;
  result.quantised = plan.quantised;
  result.sourceColours = plan.sourceColours;
  return result;
}

}  // namespace kinetor::media
