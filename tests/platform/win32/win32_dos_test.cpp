// The Win32 services on real folders under Wine (or Windows): the DOS
// services' contract, then what only this host has: the file system's own
// short names, the hidden and system bits, drive letters with a current
// directory each, device failures, and the command processor.
#include "platform/win32/win32_dos.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32_command.h"
#include "platform/win32/win32_context.h"
#include "support/dos_contract.h"
#include "support/host_folder_world.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedWorkingDirectory;
using test::TempDir;

// Runs Win32Dos against real files, first through the contract shared with other hosts and then
// through tests of what Windows adds. Win32DosWorld supplies the folder, the services and the
// means to change files behind their back; the fixture wraps one such world for each test. Most
// expectations come from asking Windows directly, by its own calls for names, drives, attributes
// and variables, and comparing that with what the services say. Device errors and the command
// line's text are tested without the world, on Win32Context and commandProcessorLine alone.
void setAttributes(const fs::path& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes)) << path.string();
}

// The contract's world: a fresh folder in the user's temporary folder as the
// current directory.
class Win32DosWorld : public test::HostFolderWorld {
 public:
  // Windows refuses to remove a folder that is some process's current directory.
  static constexpr bool kCurrentDirectoryRemovable = false;
  dos::DosServices& dos() { return dos_; }
  // This replaces the whole set of attributes, so the archive bit goes as well.
  void makeReadOnly(std::string_view name) { setAttributes(work() / name, FILE_ATTRIBUTE_READONLY); }
  void setModified(std::string_view name, const dos::contract::Moment& m) {
    // Zeroed first, so the milliseconds are 0; the day of the week is ignored in the conversion.
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(m.year);
    local.wMonth = static_cast<WORD>(m.month);
    local.wDay = static_cast<WORD>(m.day);
    local.wHour = static_cast<WORD>(m.hour);
    local.wMinute = static_cast<WORD>(m.minute);
    local.wSecond = static_cast<WORD>(m.second);
    FILETIME localTime;
    // The moment is given in local time, while SetFileTime takes UTC.
    FILETIME utc;
    ASSERT_TRUE(SystemTimeToFileTime(&local, &localTime));
    ASSERT_TRUE(LocalFileTimeToFileTime(&localTime, &utc));
    // Asks only for the right to change attributes, which is all SetFileTime needs, and opens only
    // what exists, so a mistyped name fails rather than making a file.
    HANDLE file = CreateFileW((work() / name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Not an ASSERT, which would return before the handle is closed.
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &utc));
    CloseHandle(file);
  }
  // Wine counts no handles (GetProcessHandleCount gives 0): a file the
  // services hold open is one that cannot be opened without sharing.
  int openFiles() {
    int open = 0;
    for (const auto& e : fs::recursive_directory_iterator(work())) {
      if (!e.is_regular_file()) continue;
      // A share mode of 0 clashes with any handle already open for reading or writing. Only a
      // sharing violation is counted, so a file that fails to open for another reason adds
      // nothing.
      HANDLE file = CreateFileW(e.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        open += GetLastError() == ERROR_SHARING_VIOLATION;
      } else {
        CloseHandle(file);
      }
    }
    return open;
  }

  // The same object as dos() gives, but by its own type.
  Win32Dos& services() { return dos_; }

 private:
  Win32Dos dos_;
};

using namespace dos::contract;  // the macro wants the bare name
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, DosContract, Win32DosWorld);

class Win32DosTest : public ::testing::Test {
 protected:
  Win32DosWorld world_;
  Win32Dos& dos() { return world_.services(); }
};

// Gives the long spelling, so that two spellings of one file can be compared. On success the
// length leaves out the final zero; when the buffer is too small it is the size needed, at least
// MAX_PATH. In that case, or on failure, the path comes back as it was.
std::wstring longPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetLongPathNameW(path.c_str(), full, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(full, length) : path;
}

// The name Windows itself gives the file for programs that want 8.3 names.
std::string windowsShortName(const fs::path& path) {
  wchar_t shortPath[MAX_PATH];
  const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  // Empty means that Windows gave no answer, and the caller then skips its comparison.
  if (length == 0 || length >= MAX_PATH) return {};
  return fs::path(shortPath).filename().string();
}

TEST_F(Win32DosTest, ALongNameShowsAndOpensAsTheNameWindowsGivesIt) {
  world_.addFile("walking_man.kxs", "walk");
  world_.addFile("Intro Screen.sci", "intro");
  for (const char* longName : {"walking_man.kxs", "Intro Screen.sci"}) {
    SCOPED_TRACE(longName);
    const std::string expected = windowsShortName(world_.work() / longName);
    const std::string shown = sortedNames(dos(), longName[0] == 'w' ? "*.KXS" : "*.SCI", 0).at(0);
    // On a volume without short names Windows returns the long name itself, which says nothing
    // about the name to show; only the checks below then apply.
    if (!expected.empty() && expected != longName) {
      EXPECT_EQ(shown, dos::upperAscii(expected));
    }
    // Eight characters, a dot and three more.
    EXPECT_LE(shown.size(), 12u);
    EXPECT_EQ(shown.find(' '), std::string::npos);
    auto file = dos().openFile(shown, dos::OpenMode::ReadWriteBinary);
    ASSERT_TRUE(file);
    char buffer[16] = {};
    // The sizes of the contents: 4 for "walk", 5 for "intro".
    EXPECT_EQ(file->readBlock(buffer, 1, sizeof buffer - 1), std::string(longName).starts_with("w") ? 4u : 5u);
  }
}

TEST_F(Win32DosTest, HiddenAndSystemFilesListOnlyWhenAskedFor) {
  world_.addFile("plain.kxs", "");
  world_.addFile("hidden.kxs", "");
  world_.addFile("system.kxs", "");
  // Setting attributes replaces them all, so the archive bit that a new file gets is named again
  // here. That is why the listings show 0x22 and 0x24, not 0x02 and 0x04.
  setAttributes(world_.work() / "hidden.kxs", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  setAttributes(world_.work() / "system.kxs", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  struct Case {
    // Bit 0x02 asks for hidden files as well and 0x04 for system files; plain ones are listed
    // under every mask.
    std::uint8_t mask;
    std::vector<Listed> listed;
  };
  const Case cases[] = {
      {0x00, {{"PLAIN.KXS", 0x20}}},
      {0x02, {{"HIDDEN.KXS", 0x22}, {"PLAIN.KXS", 0x20}}},
      {0x04, {{"PLAIN.KXS", 0x20}, {"SYSTEM.KXS", 0x24}}},
      {0x06, {{"HIDDEN.KXS", 0x22}, {"PLAIN.KXS", 0x20}, {"SYSTEM.KXS", 0x24}}},
  };
  for (const Case& c : cases) {
    std::vector<Listed> listed = list(dos(), "*.KXS", c.mask);
    // Sorted so that the order in which the file system returns names does not matter.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed) << "mask " << int{c.mask};
  }
}

TEST_F(Win32DosTest, EachDriveKeepsItsCurrentDirectory) {
  // Wine's Z: is the Unix root; a Windows machine without one skips this.
  if (!(GetLogicalDrives() & (1u << 25))) GTEST_SKIP() << "no drive Z:";
  const auto start = dos().getCurrentDirectory(200);
  ASSERT_TRUE(start);
  ASSERT_EQ(dos().getCurrentDrive(), 2);
  EXPECT_EQ(dos().selectDrive(25), 26);
  EXPECT_EQ(dos().getCurrentDrive(), 25);
  ASSERT_EQ(dos().changeDirectory("\\TMP"), 0);
  EXPECT_EQ(dos().getCurrentDirectory(), "Z:\\TMP");
  dos().selectDrive(2);
  EXPECT_EQ(dos().getCurrentDrive(), 2);
  EXPECT_EQ(dos().getCurrentDirectory(200), start) << "C: is back where it was";
  dos().selectDrive(25);
  EXPECT_EQ(dos().getCurrentDirectory(), "Z:\\TMP") << "and so is Z:";
  dos().selectDrive(2);
}

TEST_F(Win32DosTest, ADriveThatIsNotThereChangesNothing) {
  const DWORD drives = GetLogicalDrives();
  // Finds the lowest letter not in use: with A:, C: and D: present the bits are 1101, bit 1 is the
  // first clear one, and B: is tried.
  int missing = 0;
  while (missing < 26 && (drives & (1u << missing))) ++missing;
  ASSERT_LT(missing, 26);
  const auto before = dos().getCurrentDirectory(200);
  dos().selectDrive(static_cast<std::uint8_t>(missing));
  EXPECT_EQ(dos().getCurrentDrive(), 2);
  EXPECT_EQ(dos().getCurrentDirectory(200), before);
}

TEST_F(Win32DosTest, TheProgramPathLeadsBackToTheProgram) {
  wchar_t module[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
  const std::string path = dos().programPath();
  EXPECT_EQ(path.find('/'), std::string::npos);
  EXPECT_TRUE(path.ends_with(".EXE")) << path;
  const auto host = dos().hostPathOf(path);
  ASSERT_TRUE(host) << path;
  // The path given to DOS programs is in upper case and may use short names, so the way back is
  // compared in its long form and without regard to case. The -1s say that both strings end at
  // their zero.
  EXPECT_EQ(CompareStringOrdinal(longPath(*host).c_str(), -1, module, -1, TRUE), CSTR_EQUAL) << path;
}

TEST(Win32Context, DeviceFailuresAreDiskErrorsOfTheirDrive) {
  struct Case {
    DWORD error;
    bool writing;
    std::optional<std::uint8_t> code;  // nothing: an ordinary failure
    std::uint16_t status;
  };
  // The handler's status has the drive, 3 in every case, in its low byte, and 0x0100 added for a
  // write. A full disk or a denied access is an ordinary failure even when writing: no handler
  // call, so the status keeps its 0.
  const Case cases[] = {
      {ERROR_WRITE_PROTECT, true, 0x00, 0x0103},
      {ERROR_NOT_READY, false, 0x02, 0x0003},
      {ERROR_CRC, false, 0x04, 0x0003},
      {ERROR_SECTOR_NOT_FOUND, false, 0x08, 0x0003},
      {ERROR_WRITE_FAULT, true, 0x0A, 0x0103},
      {ERROR_GEN_FAILURE, false, 0x0C, 0x0003},
      {ERROR_NO_MEDIA_IN_DRIVE, false, 0x02, 0x0003},
      {ERROR_FILE_NOT_FOUND, false, std::nullopt, 0},
      {ERROR_ACCESS_DENIED, true, std::nullopt, 0},
      {ERROR_DISK_FULL, true, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Win32Context context;
    // Stays empty unless the handler is called, which tells no call apart from a call with code
    // 0x00.
    std::optional<std::uint8_t> code;
    std::uint16_t status = 0;
    context.exchangeHandler([&](std::uint8_t errorCode, std::uint16_t s) {
      code = errorCode;
      status = s;
    });
    // The result says whether the error was a device failure, and so must agree with whether the
    // handler ran.
    EXPECT_EQ(context.report(c.error, c.writing, 3), c.code.has_value());
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(status, c.status);
  }
}

// ---- the command processor

TEST_F(Win32DosTest, AFileArgumentReachesTheCommandAsOneQuotedWord) {
  // Each name has characters that the command processor would act on outside quotes or while
  // expanding variables: & joins commands, ^ escapes, parentheses group, % and ! mark variables.
  const char* hostile[] = {"a&b.kxs", "c^d (e).kxs", "100% sure.kxs", "why!not!.kxs"};
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    world_.addFile(name, "");
    // The DOS name may be a shortened one, so it is found by listing the folder and comparing long
    // paths. An empty result means that no entry matched.
    const std::string dosName = [&] {
      for (const Listed& l : list(dos(), "*.KXS", 0)) {
        const auto host = dos().hostPathOf(l.name);
        if (host && longPath(*host) == longPath((world_.work() / name).wstring())) return l.name;
      }
      return std::string();
    }();
    ASSERT_FALSE(dosName.empty());
    // Otherwise the output of the round before could pass for this one's.
    fs::remove(world_.work() / "arg.txt");
    ASSERT_EQ(dos().runCommand("echo >arg.txt", dosName), 0);
    const std::string expected = "\"" + fs::path(longPath((world_.work() / name).wstring())).string() + "\"";
    // The space that follows the redirection stays in the text once the redirection is taken out,
    // and echo prints it.
    EXPECT_EQ(world_.content("arg.txt"), " " + expected + "\r\n");
    fs::remove(world_.work() / name);
  }
  // Every named file was removed in its round, so anything beyond the output file would come from
  // a stray command.
  EXPECT_EQ(world_.hostNames(), std::vector<std::string>{"arg.txt"}) << "nothing else ran";
}

TEST_F(Win32DosTest, TheChildSeesTheVariablesSetForIt) {
  ASSERT_EQ(dos().setEnvironmentVariable("KX_TEST=seen"), 0);
  // No space before the redirection, as echo would print it.
  ASSERT_EQ(dos().runCommand("echo %KX_TEST%>env.txt"), 0);
  EXPECT_EQ(world_.content("env.txt"), "seen\r\n");
  ASSERT_EQ(dos().setEnvironmentVariable("KX_TEST="), 0);
  // With no buffer the call returns the size needed, at least 1 for a variable that exists, so 0
  // means it is gone.
  EXPECT_EQ(GetEnvironmentVariableW(L"KX_TEST", nullptr, 0), 0u) << "an empty value removes it";
}

TEST(Win32Command, TheLineGoesToTheCommandProcessorWhole) {
  // With /s the processor strips only the outermost pair of quotes, so the inner ones survive.
  // /v:off keeps ! literal in names. The file's name is not in the line at all: it comes from the
  // variable KINETOR_FILE, inside quotes.
  EXPECT_EQ(commandProcessorLine(L"C:\\windows\\system32\\cmd.exe", "notepad", true),
            L"\"C:\\windows\\system32\\cmd.exe\" /v:off /s /c \"notepad \"%KINETOR_FILE%\"\"");
  EXPECT_EQ(commandProcessorLine(L"cmd.exe", "more < x", false), L"\"cmd.exe\" /v:off /s /c \"more < x\"");
  // Without /c the processor stays open for the user rather than running one command.
  EXPECT_EQ(commandProcessorLine(L"cmd.exe", "COMMAND.COM", false), L"\"cmd.exe\"") << "the shell itself";
}

}  // namespace
}  // namespace kinetor::platform
