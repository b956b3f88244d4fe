// Arbitrary bytes as a KX file given to `export`, with the palette and the
// script asked for: the PNGs, the GIMP palette, the script and its screen
// files are written into a folder of this process's own, emptied after each
// input. Whatever the input, export ends with 0 or 1, says why on
// its error stream when it gives 1, and with 0 has written every file it
// names.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/kx_export.h"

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

  kinetor::cli::ExportOptions options;
  options.input = input;
  options.directory = out;
  options.script = true;
  options.palette = true;
  char* said = nullptr;
  std::size_t saidLength = 0;
  std::FILE* err = open_memstream(&said, &saidLength);
  std::FILE* sink = std::fopen("/dev/null", "w");
  require(err != nullptr && sink != nullptr);
  const int status = kinetor::cli::exportFile(options, sink, err);
  std::fclose(sink);
  std::fclose(err);
  const std::string message(said, saidLength);
  std::free(said);

  require(status == 0 || status == 1);
  if (status == 1) require(message.rfind("kinetor: ", 0) == 0);
  if (status == 0) {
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
