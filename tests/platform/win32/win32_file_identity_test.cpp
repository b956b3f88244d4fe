// Which file a name leads to on Windows: another letter case, the 8.3 alias
// and a hard link are the same file, a copy is not; a replacement knows the
// file it would replace, and an open file its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_context.h"
#include "platform/win32/win32_file.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(Win32FileIdentity, NamesOfOneFileAgreeAndOtherFilesDiffer) {
  TempDir dir;
  // The script and its copy hold the same bytes, so an identity drawn from content or size would
  // make the copy match and fail its row.
  const std::string script = dir.write("Walking man.kxs", "Walking man\r\n").string();
  const std::string copy = dir.write("Copy.kxs", "Walking man\r\n").string();
  const std::string linked = (dir / "LINKED.KX").string();
  ASSERT_TRUE(CreateHardLinkW(fs::path(linked).wstring().c_str(), fs::path(script).wstring().c_str(), nullptr));
  wchar_t shortPath[MAX_PATH];
  // GetShortPathNameW returns 0 on failure and the size it needs when the buffer is too small, so
  // shortPath holds a path only for a length above 0 and below MAX_PATH. On a volume without 8.3
  // names it gives back the long name, for which the check below still holds.
  const DWORD length = GetShortPathNameW(fs::path(script).wstring().c_str(), shortPath, MAX_PATH);

  const std::optional<FileIdentity> identity = hostFileIdentity(script);
  ASSERT_TRUE(identity);
  struct Row {
    std::string name;
    bool same;
  };
  const Row rows[] = {
      {(dir / "WALKING MAN.KXS").string(), true},
      {linked, true},
      {copy, false},
      {dir.path().string(), false},
  };
  for (const Row& row : rows) {
    const std::optional<FileIdentity> other = hostFileIdentity(row.name);
    // Each row names something that exists, the folder included, so each must yield an identity.
    // Stopping here also keeps the next line from dereferencing an empty optional.
    ASSERT_TRUE(other) << row.name;
    EXPECT_EQ(*other == *identity, row.same) << row.name;
  }
  if (length > 0 && length < MAX_PATH) {
    EXPECT_EQ(hostFileIdentity(fs::path(shortPath).string()), identity) << fs::path(shortPath).string();
  }
  // With nothing at the name the result is an empty optional, and sameHostFile below answers
  // false.
  EXPECT_FALSE(hostFileIdentity((dir / "none.kxs").string()));
  EXPECT_TRUE(sameHostFile(linked, script));
  EXPECT_FALSE(sameHostFile(copy, script));
  EXPECT_FALSE(sameHostFile((dir / "none.kx").string(), script));
}

TEST(Win32FileIdentity, AReplacementIsTheFileItReplaces) {
  TempDir dir;
  const std::string target = dir.write("WALK.KX", "old").string();
  const std::string other = dir.write("WALK1.SCI", "screen").string();
  std::string error;
  // The replacement is never committed here, so its identity is compared while the old file still
  // stands at the target.
  const std::unique_ptr<dos::DosFile> replacement = createHostReplacement(target, error);
  ASSERT_TRUE(replacement) << error;
  EXPECT_EQ(replacement->identity(), hostFileIdentity(target));
  EXPECT_NE(replacement->identity(), hostFileIdentity(other));
  const std::unique_ptr<dos::DosFile> fresh = createHostReplacement((dir / "NEW.KX").string(), error);
  ASSERT_TRUE(fresh) << error;
  EXPECT_FALSE(fresh->identity()) << "nothing stands there yet";
  const HostTextFile opened = openHostTextFile(other, false);
  ASSERT_TRUE(opened.file);
  EXPECT_EQ(opened.file->identity(), hostFileIdentity(other));
}

}  // namespace
}  // namespace kinetor::platform
