// The warning `kinetor compile` gives when a later screen file's palette
// differs from the first one's: said on the diagnostics stream, naming both
// files, with neither the status nor the KX file changed by it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/compile_command.h"
#include "platform/posix/posix_dos.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

using test::TempDir;

// A screen file: 10 bytes of head, a palette whose every byte is `tint`,
// pixels that depend on `seed`.
std::string screenFile(char tint, int seed) {
  std::string bytes(10, '\0');
  bytes += std::string(768, tint);
  for (int i = 0; i < 64000; ++i) bytes += static_cast<char>(i * 7 + seed);
  return bytes;
}

struct Compiled {
  int status = -1;
  std::string diagnostics;
  std::string kx;
};

// By its whole name: the compile enters the script's directory itself.
Compiled compile(const TempDir& dir) {
  const test::ScopedWorkingDirectory back;
  platform::PosixDos dos;
  CompileOptions options;
  options.files = {(dir / "A.KXS").string()};
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> diagnostics(std::tmpfile(), &std::fclose);
  Compiled result;
  result.status = compileScripts(options, dos, diagnostics.get(), false);
  std::rewind(diagnostics.get());
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, diagnostics.get())) result.diagnostics += buffer;
  result.kx = TempDir::read(dir / "A.KX");
  return result;
}

TEST(CompilePaletteWarning, NamesEachLaterScreenFileWithAnotherPaletteAndChangesNothing) {
  TempDir dir;
  dir.write("A.KXS", "Title\nMEDIUM\nP\nQ\nR\nP\n.\n1 5 9 13\n.\n");
  dir.write("P.SCI", screenFile(1, 0));
  dir.write("Q.SCI", screenFile(1, 1));
  dir.write("R.SCI", screenFile(2, 2));
  const Compiled differing = compile(dir);
  EXPECT_EQ(differing.status, 0);
  EXPECT_EQ(differing.diagnostics,
            (dir / "A.KXS").string() + ":5:1: warning: R.SCI: its palette differs from the one of P.SCI, which the KX file holds for every "
            "screen\n");

  dir.write("R.SCI", screenFile(1, 2));
  const Compiled same = compile(dir);
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.diagnostics, "");
  ASSERT_EQ(same.kx.size(), 47u + 768 + 4 * 64000 + 8);
  EXPECT_EQ(differing.kx, same.kx);
}

}  // namespace
}  // namespace kinetor::cli
