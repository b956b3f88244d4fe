// Arbitrary bytes as a KX file given to `export`, with the palette and the
// script asked for: the PNGs, the GIMP palette, the script and its screen
// files are written into a folder of this process's own, emptied after each
// input. Whatever the input, export says why when it fails, and when it
// succeeds has written every file it names.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/kx_export.h"

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
  if (!condition) std::abort();
}

// Beside the fuzzer in the build, one a process: libFuzzer ends without
// running exit handlers, so a folder in /tmp would be left behind. Each
// input's files are removed after it; the empty folder stays in the build.
const fs::path& workFolder() {
  static const fs::path folder = [] {
    const fs::path path =
        fs::read_symlink("/proc/self/exe").parent_path() / ("fuzz_export-work-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& work = workFolder();
  const fs::path input = work / "walking.kx";
  const fs::path out = work / "out";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(file));
  }

  kinetor::media::ExportOptions options;
  options.input = input;
  options.directory = out;
  options.script = true;
  options.palette = true;
  const kinetor::media::ExportResult result = kinetor::media::exportFile(options);
  const auto isError = [](const kinetor::media::Diagnostic& d) { return d.kind == kinetor::media::Diagnostic::Kind::Error; };
  const bool failed = !result.written || std::any_of(result.diagnostics.begin(), result.diagnostics.end(), isError) ||
                      std::any_of(result.scriptDiagnostics.begin(), result.scriptDiagnostics.end(), isError);

  // A failure always says why.
  if (failed) require(!result.diagnostics.empty() || !result.scriptDiagnostics.empty());
  if (!failed) {
    // A sound file: its script, the palette, and a PNG and a screen file a screen.
    require(fs::is_regular_file(out / "WALKING.KXS"));
    require(fs::is_regular_file(out / "walking.gpl"));
    require(fs::is_regular_file(out / "walking-01.png") == fs::is_regular_file(out / "WALKIN01.SCI"));
  }

  std::error_code ignored;
  fs::remove_all(out, ignored);
  fs::remove(input, ignored);
  return 0;
}
