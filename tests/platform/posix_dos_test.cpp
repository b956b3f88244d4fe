// The POSIX services on real temporary directories: what the search shows,
// how names resolve, which files open, replacement files, critical errors.
#include "platform/posix/posix_dos.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/host_memory.h"
#include "support/child_process.h"
#include "support/dos_contract.h"
#include "support/host_folder_world.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedWorkingDirectory;
using test::TempDir;

// The contract's world: a fresh folder under /tmp as the current directory.
class PosixDosWorld : public test::HostFolderWorld {
 public:
  dos::DosServices& dos() { return dos_; }
  void makeReadOnly(std::string_view name) {
    fs::permissions(work() / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  // The moment is in local time. struct tm counts years from 1900 and months from zero, so March
  // 1995 becomes 95 and 2, and a tm_isdst of -1 leaves mktime to work out whether summer time
  // applied. The access time is set to the same moment.
  void setModified(std::string_view name, const dos::contract::Moment& m) {
    std::tm local{};
    local.tm_year = m.year - 1900;
    local.tm_mon = m.month - 1;
    local.tm_mday = m.day;
    local.tm_hour = m.hour;
    local.tm_min = m.minute;
    local.tm_sec = m.second;
    local.tm_isdst = -1;
    const utimbuf times{std::mktime(&local), std::mktime(&local)};
    ASSERT_EQ(::utime((work() / name).c_str(), &times), 0);
  }
  // The count includes the descriptor the iterator itself holds while it reads the directory, so
  // only the difference between two calls means anything.
  int openFiles() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
  }

 private:
  PosixDos dos_;
};

using namespace dos::contract;  // the macro wants the bare name
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, DosContract, PosixDosWorld);

// The defaulted comparison also supplies ==, member by member, so vectors of entries can be
// compared directly.
struct Listed {
  std::string name;
  std::uint8_t attribute;
  std::uint32_t size;
  auto operator<=>(const Listed&) const = default;
};

// Keeps the entries in search order, with the dot entries and any repeated name, so its size is
// the true number of entries found. The default mask adds directories to the ordinary files.
std::vector<Listed> list(dos::DosServices& dos, std::string_view pattern = "*.*", std::uint8_t mask = 0x10) {
  std::vector<Listed> result;
  dos::FoundEntry entry;
  for (int r = dos.findFirstEntry(pattern, mask, entry); r == 0; r = dos.findNextEntry(entry)) {
    result.push_back({entry.name, entry.attribute, entry.size});
  }
  return result;
}

// What the grid asks for: the folders and the files of `pattern`.
std::vector<Listed> listForGrid(dos::DosServices& dos, std::string_view pattern) {
  std::vector<Listed> result;
  dos::FoundEntry entry;
  for (int r = dos.findFirstListed(pattern, entry); r == 0; r = dos.findNextListed(pattern, entry)) {
    result.push_back({entry.name, entry.attribute, entry.size});
  }
  return result;
}

// Drops the order and the sizes, and merges entries of the same name. Tests that care about the
// number of entries have to count the vector instead.
std::map<std::string, std::uint8_t> attributes(const std::vector<Listed>& listed) {
  std::map<std::string, std::uint8_t> result;
  for (const auto& l : listed) result[l.name] = l.attribute;
  return result;
}

// No value means the file did not open, while an empty string is an empty file. It opens for
// update, so a file marked read-only reads as no value too.
std::optional<std::string> readWhole(dos::DosServices& dos, std::string_view name) {
  auto file = dos.openFile(name, dos::OpenMode::ReadWriteBinary);
  if (!file) return std::nullopt;
  std::string content;
  char c;
  while (file->readBlock(&c, 1, 1) == 1) content += c;
  return content;
}

void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

void makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure was zeroed and one byte is held back, so the path stays terminated even when it
  // is cut. Binding is what creates the directory entry, and it remains after the descriptor is
  // closed.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// A directory of every kind of entry the listing has to deal with, and the
// services with it as the current directory.
class PosixDosTest : public ::testing::Test {
 protected:
  PosixDosTest() : cwd_(dir_.path()) {}

  // One entry for each way a listing can go wrong: hidden names, a read-only file, a FIFO, a
  // socket, and links to a file, to a folder, to a device, to nothing and to each other. Tests
  // name these entries directly, so a new one here changes the expected listings too.
  void makeMixedDirectory() {
    dir_.write("walk.kxs", "walk");
    dir_.write("walking_man.kxs", "walking man");
    dir_.write("sub/inner.kxs", "inner");
    dir_.write(".hidden", "hidden");
    dir_.makeDirectory(".hdir");
    dir_.write("readonly.kxs", "ro");
    // Done after the write, as the file could not be opened for writing by an ordinary user
    // afterwards.
    fs::permissions(dir_ / "readonly.kxs", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    makeFifo(dir_ / "fifo");
    makeSocket(dir_ / "sock");
    fs::create_symlink("walk.kxs", dir_ / "link");
    fs::create_symlink("nowhere", dir_ / "dangling");
    fs::create_symlink("loop2", dir_ / "loop1");
    fs::create_symlink("loop1", dir_ / "loop2");
    fs::create_symlink("/dev/null", dir_ / "device");
    fs::create_directory_symlink("sub", dir_ / "sublink");
    // A folder's link named as a file would be: a folder all the same.
    fs::create_directory_symlink("sub", dir_ / "sub.lnk");
  }

  TempDir dir_;
  ScopedWorkingDirectory cwd_;
  PosixDos dos_;
  // Collects the status word of each critical error. An empty list at the end of a test means that
  // nothing was reported as a device failure.
  std::vector<std::uint16_t> statuses_;
  // Stays the last member. The handler is installed on dos_ and writes to statuses_, so both must
  // exist before it, and it is destroyed before either of them.
  dos::CriticalErrorGuard handler_ =
      dos_.installCriticalErrorHandler([this](std::uint8_t, std::uint16_t status) { statuses_.push_back(status); });
};

TEST_F(PosixDosTest, ListingShowsFilesAndDirectoriesWithDosAttributes) {
  makeMixedDirectory();
  // The attributes are the DOS bits: 0x01 read-only, 0x02 hidden, 0x10 directory and 0x20 archive,
  // so 0x21 is a read-only file. The FIFO, the socket, the device link, the dangling link and the
  // loops are absent, since they are neither files nor folders to DOS.
  const std::map<std::string, std::uint8_t> expected = {
      {".", 0x10},        {"..", 0x10},   {"WALK.KXS", 0x20}, {"WALKIN~1.KXS", 0x20}, {"SUB", 0x10},
      {"READONLY.KXS", 0x21}, {"LINK", 0x20}, {"SUBLINK", 0x10}, {"SUB.LNK", 0x10},
  };
  EXPECT_EQ(attributes(list(dos_)), expected);
  // Mask 0x12 is directory plus hidden. It adds the two dot names, which lose their leading dot
  // and take an alias: .hidden becomes HIDDEN~1 with 0x22, and .hdir becomes HDIR~1 with 0x12.
  auto withHidden = expected;
  withHidden["HIDDEN~1"] = 0x22;
  withHidden["HDIR~1"] = 0x12;
  EXPECT_EQ(attributes(list(dos_, "*.*", 0x12)), withHidden);
  // Mask 0 asks for neither folders nor hidden files. The read-only file is still shown, so that
  // bit does not hide an entry.
  auto filesOnly = attributes(list(dos_, "*.*", 0));
  EXPECT_EQ(filesOnly, (std::map<std::string, std::uint8_t>{
                           {"WALK.KXS", 0x20}, {"WALKIN~1.KXS", 0x20}, {"READONLY.KXS", 0x21}, {"LINK", 0x20}}));
  EXPECT_EQ(attributes(list(dos_, "*.KXS")).size(), 3u) << "no dot entries either";
  // As in DOS, "*" alone matches only names without an extension, so SUB.LNK and the scripts drop
  // out.
  EXPECT_EQ(attributes(list(dos_, "*")), (std::map<std::string, std::uint8_t>{
                                             {".", 0x10}, {"..", 0x10}, {"SUB", 0x10}, {"LINK", 0x20}, {"SUBLINK", 0x10}}));
  // The grid applies its pattern to files alone: SUB.LNK appears although it does not match *.KXS,
  // and LINK is left out.
  EXPECT_EQ(attributes(listForGrid(dos_, "*.KXS")),
            (std::map<std::string, std::uint8_t>{{".", 0x10}, {"..", 0x10}, {"WALK.KXS", 0x20}, {"WALKIN~1.KXS", 0x20},
                                                  {"SUB", 0x10}, {"READONLY.KXS", 0x21}, {"SUBLINK", 0x10},
                                                  {"SUB.LNK", 0x10}}));
  EXPECT_TRUE(statuses_.empty()) << "loops and dangling links are no device failure";
}

TEST_F(PosixDosTest, TheHostsRootIsTheRootOfC) {
  EXPECT_TRUE(attributes(list(dos_, "C:\\*.*")).count("TMP")) << "the host's / is the root of C:";
}

// Whatever the host names, every name the listing shows opens the file it
// stands for, and every directory shown can be entered.
TEST_F(PosixDosTest, EveryListedNameOpensTheFileItNames) {
  // The names cover case variants, shell characters, a line feed, non-ASCII letters, bytes that
  // are not valid UTF-8, several dots, and a real WALKIN~1.KXS that competes with the aliases of
  // the two walking_ files.
  const std::vector<std::string> hostNames = {
      "walk.kxs",   "Walk.kxs",     "WALK.KXS",         "walking_man.kxs", "walking_woman.kxs",
      "with space.kxs", "quote'd \"name\".kxs", "$HOME.kxs", "semi;colon.kxs",  "new\nline.kxs",
      "caff\xC3\xA8.kxs", "bad\xFF\xFE.kxs", "plus+comma,.kxs", "-rf.kxs",    "WALKIN~1.KXS",
      "x.y.z",      "READMEFILE",   "a[1]=b.kxs",
  };
  for (const auto& name : hostNames) dir_.write(name, "content of " + name);
  dir_.makeDirectory("Long Directory Name");
  dir_.write("Long Directory Name/inside.kxs", "inside");

  std::set<std::string> contents;
  for (const auto& entry : list(dos_)) {
    SCOPED_TRACE(entry.name);
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.attribute == 0x10) {
      // The loop goes into the folder and straight back out, because the names still to come in
      // the list are relative to the starting directory.
      ASSERT_EQ(dos_.changeDirectory(entry.name), 0);
      EXPECT_EQ(readWhole(dos_, "INSIDE.KXS"), "inside");
      ASSERT_EQ(dos_.changeDirectory(".."), 0);
      continue;
    }
    const auto content = readWhole(dos_, entry.name);
    ASSERT_TRUE(content);
    contents.insert(*content);
  }
  std::set<std::string> expected;
  for (const auto& name : hostNames) expected.insert("content of " + name);
  // The contents are gathered in a set, so two listed names that opened the same file would leave
  // it one short.
  EXPECT_EQ(contents, expected) << "each file once, under its own name";
}

TEST_F(PosixDosTest, PathResolution) {
  dir_.write("walk.kxs", "walk");
  dir_.write("walking_man.kxs", "walking man");
  dir_.write("Sub Dir/inner.kxs", "inner");
  const std::string here = *dos_.getCurrentDirectory(200);
  // Names are found in any case, by alias or by long host name, with either slash. The third
  // "here" form swaps in a lower-case drive: substr(2) cuts "C:" from a path like C:\TMP\X and
  // leaves \TMP\X. C:WALK.KXS has no slash after the drive and means the current directory. No
  // value is expected for other drives, wildcards, a folder, or a file used as a folder.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"walk.kxs", "walk"},
      {"WALK.KXS", "walk"},
      {"Walk.Kxs", "walk"},
      {"WALKIN~1.KXS", "walking man"},
      {"walkin~1.kxs", "walking man"},
      {"WALKING_MAN.KXS", "walking man"},
      {"SUBDIR~1\\INNER.KXS", "inner"},
      {"subdir~1/inner.kxs", "inner"},
      {"Sub Dir\\inner.kxs", "inner"},
      {".\\WALK.KXS", "walk"},
      {"SUBDIR~1\\..\\WALK.KXS", "walk"},
      {here + "\\WALK.KXS", "walk"},
      {"c:" + here.substr(2) + "\\WALK.KXS", "walk"},
      {"C:WALK.KXS", "walk"},
      {"A:WALK.KXS", std::nullopt},
      {"D:\\TMP\\WALK.KXS", std::nullopt},
      {"NOPE.KXS", std::nullopt},
      {"WALK.KXS\\X", std::nullopt},
      {"WALK.*", std::nullopt},
      {"SUBDIR~1", std::nullopt},
  };
  for (const auto& [path, content] : cases) EXPECT_EQ(readWhole(dos_, path), content) << path;
}

TEST_F(PosixDosTest, OnlyRegularWritableFilesOpen) {
  makeMixedDirectory();
  // Some of these never show in a listing, but a name can still be typed, so each must be refused
  // by name, in the create mode and as a replacement target as well.
  const char* refused[] = {"SUB", "FIFO", "SOCK", "DANGLING", "LOOP1", "DEVICE", "READONLY.KXS", "SUBLINK"};
  for (const char* name : refused) {
    for (const dos::OpenMode mode : {dos::OpenMode::ReadWriteText, dos::OpenMode::ReadWriteBinary, dos::OpenMode::CreateBinary}) {
      EXPECT_FALSE(dos_.openFile(name, mode)) << name << " mode " << static_cast<int>(mode);
    }
    EXPECT_FALSE(dos_.createReplacement(name)) << name;
  }
  // A create or a replacement that went ahead would have left a regular file in place of the FIFO,
  // and one that followed the dangling link would have made "nowhere".
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  EXPECT_EQ(TempDir::read(dir_ / "readonly.kxs"), "ro");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere")) << "no file made through a dangling link";
  EXPECT_EQ(readWhole(dos_, "LINK"), "walk") << "a link to a file is the file";
  EXPECT_TRUE(statuses_.empty());
}

TEST_F(PosixDosTest, ReplacementKeepsTheMode) {
  dir_.write("walk.kx", "old");
  // This is mode 0640, unlikely to be what a new file gets by default. The replacement is a new
  // file put in the old one's place, so the mode has to be carried over.
  fs::permissions(dir_ / "walk.kx", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    auto file = dos_.createReplacement("WALK.KX");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeBlock("brand new", 9, 1), 1u);
    ASSERT_EQ(file->commit(), 0);
  }
  EXPECT_EQ(TempDir::read(dir_ / "walk.kx"), "brand new");
  EXPECT_EQ(fs::status(dir_ / "walk.kx").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PosixDosTest, ReplacementDroppedOrFailedLeavesTheOldFileAndNothingElse) {
  struct Case {
    const char* label;
    HostCall call;
    int error;
    bool critical;
  };
  const Case cases[] = {
      {"dropped without commit", HostCall::Open, 0, false},
      {"rename fails", HostCall::Rename, EIO, true},
      {"write fails", HostCall::Write, EIO, true},
      {"disk full", HostCall::Write, ENOSPC, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    statuses_.clear();
    dir_.write("walk.kx", "old");
    {
      auto file = dos_.createReplacement("WALK.KX");
      ASSERT_TRUE(file);
      // Set after createReplacement has succeeded, so the failure strikes the write or the rename
      // and not the opening. Error 0 belongs to the case that is dropped and never committed.
      dos_.injectHostError(c.call, 1, c.error);
      const bool written = file->writeBlock("new content", 11, 1) == 1;
      // A write error may show at once or only when the data is flushed, so the test accepts
      // either moment: if the write reported success, the commit has to fail.
      if (c.error != 0 && written) {
        EXPECT_NE(file->commit(), 0);
      }
    }
    EXPECT_EQ(TempDir::read(dir_ / "walk.kx"), "old");
    // The iterator leaves out the dot entries, so 1 means the old file alone, with no temporary
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(statuses_.size(), c.critical ? 1u : 0u);
    for (const auto status : statuses_) EXPECT_EQ(status & 0x8000, 0) << "a disk, not another device";
  }
  // A target that does not exist yet appears under its name only at the commit, so nobody sees it
  // half written.
  auto file = dos_.createReplacement("NEW.KX");
  ASSERT_TRUE(file);
  EXPECT_FALSE(fs::exists(dir_ / "NEW.KX"));
  ASSERT_EQ(file->commit(), 0);
  EXPECT_TRUE(fs::exists(dir_ / "NEW.KX"));
}

// Where the file system has no unnamed temporaries (O_TMPFILE refused), the
// new content waits in a hidden file beside the target.
TEST_F(PosixDosTest, ReplacementWithoutUnnamedTemporariesUsesAHiddenOne) {
  const auto count = [&] { return std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()); };
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    dir_.write("walk.kx", "old");
    fs::permissions(dir_ / "walk.kx", fs::perms::owner_read | fs::perms::owner_write);
    {
      // The first open that creating the replacement makes is the one refused. It stands for a
      // file system without O_TMPFILE and forces the hidden-file path on any host.
      dos_.injectHostError(HostCall::Open, 1, EOPNOTSUPP);
      auto file = dos_.createReplacement("WALK.KX");
      ASSERT_TRUE(file);
      ASSERT_EQ(file->writeBlock("new", 3, 1), 1u);
      // The target and its temporary. The inner block ends the file object's life, so the count of
      // 1 after it holds whether the temporary was renamed or removed.
      EXPECT_EQ(count(), 2);
      EXPECT_EQ(attributes(list(dos_)).size(), 3u) << "hidden from the listing: ., .. and WALK.KX";
      if (commit) {
        ASSERT_EQ(file->commit(), 0);
      }
    }
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(TempDir::read(dir_ / "walk.kx"), commit ? "new" : "old");
    EXPECT_EQ(fs::status(dir_ / "walk.kx").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_TRUE(statuses_.empty());
}

// The temporary's name is made from the target's, so a target whose host
// name is near the longest a directory entry may be still needs a temporary
// name that fits.
TEST_F(PosixDosTest, ReplacementOfAFileWithTheLongestHostName) {
  // 252 letters and ".kx" make 255 bytes, the longest name a directory entry may have on common
  // Linux file systems. A temporary name formed by adding anything to it would be refused.
  const std::string hostName = std::string(252, 'a') + ".kx";
  for (const bool unnamedTemporaries : {true, false}) {
    SCOPED_TRACE(unnamedTemporaries ? "unnamed temporary" : "hidden temporary");
    dir_.write(hostName, "old");
    if (!unnamedTemporaries) dos_.injectHostError(HostCall::Open, 1, EOPNOTSUPP);
    auto file = dos_.createReplacement("AAAAAA~1.KX");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeBlock("new", 3, 1), 1u);
    ASSERT_EQ(file->commit(), 0);
    EXPECT_EQ(TempDir::read(dir_ / hostName), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
  }
}

TEST_F(PosixDosTest, HostErrorsBecomeCriticalErrorsOnlyForDeviceFailures) {
  struct Case {
    const char* label;
    HostCall call;
    int error;
    bool critical;
    // Returns true when the operation failed in the way expected. Each one is run twice, with the
    // error injected and then without it, and the second run must return false.
    std::function<bool(PosixDos&)> fails;
  };
  // Gives false when the file does not open at all, so a failed open cannot pass for the read,
  // write or seek failure under test. `use` is captured by value because the returned function
  // outlives this call.
  const auto onFile = [](auto use) {
    return [use](PosixDos& dos) {
      auto file = dos.openFile("DATA.BIN", dos::OpenMode::ReadWriteText);
      return file && use(*file);
    };
  };
  // The same error can count differently by operation: EROFS is critical when creating a file but
  // an ordinary refusal when opening one for update. EACCES and ENOSPC are ordinary failures in
  // these rows, while EIO and ENXIO are device failures.
  const Case cases[] = {
      {"read EIO", HostCall::Read, EIO, true, onFile([](dos::DosFile& f) { char b[4]; return f.readBlock(b, 4, 1) == 0; })},
      {"read line EIO", HostCall::Read, EIO, true, onFile([](dos::DosFile& f) { char b[9]; return !f.readLine(b, 9); })},
      {"write EIO", HostCall::Write, EIO, true, onFile([](dos::DosFile& f) { return f.writeBlock("x", 1, 1) == 0; })},
      {"write ENOSPC", HostCall::Write, ENOSPC, false, onFile([](dos::DosFile& f) { return f.writeBlock("x", 1, 1) == 0; })},
      {"seek EIO", HostCall::Seek, EIO, true, onFile([](dos::DosFile& f) { return f.seekFile(2) != 0; })},
      {"open EIO", HostCall::Open, EIO, true,
       [](PosixDos& dos) { return !dos.openFile("DATA.BIN", dos::OpenMode::ReadWriteBinary); }},
      {"open EACCES", HostCall::Open, EACCES, false,
       [](PosixDos& dos) { return !dos.openFile("DATA.BIN", dos::OpenMode::ReadWriteBinary); }},
      {"create EROFS", HostCall::Open, EROFS, true,
       [](PosixDos& dos) { return !dos.openFile("NEW.BIN", dos::OpenMode::CreateBinary); }},
      {"open for update EROFS", HostCall::Open, EROFS, false,
       [](PosixDos& dos) { return !dos.openFile("DATA.BIN", dos::OpenMode::ReadWriteBinary); }},
      {"replacement ENXIO", HostCall::Open, ENXIO, true, [](PosixDos& dos) { return !dos.createReplacement("DATA.BIN"); }},
      {"directory read EIO", HostCall::ReadDirectory, EIO, true,
       [](PosixDos& dos) { dos::FoundEntry e; return dos.findFirstEntry("*.*", 0x10, e) != 0; }},
      {"directory read EACCES", HostCall::ReadDirectory, EACCES, false,
       [](PosixDos& dos) { dos::FoundEntry e; return dos.findFirstEntry("*.*", 0, e) != 0; }},
      {"entry status EIO", HostCall::Stat, EIO, true,
       [](PosixDos& dos) { dos::FoundEntry e; return dos.findFirstEntry("*.*", 0, e) != 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    statuses_.clear();
    // Written afresh in each round, because the unhindered second run of a write case changes the
    // file. For the same reason the content is checked before that second run.
    dir_.write("data.bin", "data\n");
    dos_.injectHostError(c.call, 1, c.error);
    EXPECT_TRUE(c.fails(dos_));
    EXPECT_EQ(statuses_.size(), c.critical ? 1u : 0u);
    for (const auto status : statuses_) EXPECT_EQ(status & 0x8000, 0);
    EXPECT_EQ(TempDir::read(dir_ / "data.bin"), "data\n");
    EXPECT_FALSE(c.fails(dos_)) << "the next call works again";
  }
}

TEST_F(PosixDosTest, CurrentDirectoryByItsAliasesOnTheOneDrive) {
  dir_.makeDirectory("Long Directory Name/sub");
  ASSERT_EQ(dos_.changeDirectory("LONGDI~1\\SUB"), 0);
  // The canonical path is needed on the expected side, since current_path() reports the directory
  // with its links resolved and the temporary folder may lie behind one.
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_ / "Long Directory Name/sub"));
  const auto text = dos_.getCurrentDirectory(200);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->ends_with("\\LONGDI~1\\SUB")) << *text;
  EXPECT_EQ(dos_.changeDirectory("A:\\"), -1);
  // A refused change of directory leaves the current one as it was.
  EXPECT_EQ(dos_.getCurrentDirectory(200), text);
  ASSERT_EQ(dos_.changeDirectory("c:\\"), 0);
  EXPECT_EQ(dos_.getCurrentDirectory(), "C:\\");
  // Asking for drive A (0) returns the number of drives, 3, and does not move: the current drive
  // stays 2, which is C counted from zero.
  EXPECT_EQ(dos_.selectDrive(0), 3);
  EXPECT_EQ(dos_.getCurrentDrive(), 2);
}

TEST_F(PosixDosTest, RemovedCurrentDirectoryStillShowsItsDotEntries) {
  dir_.makeDirectory("gone");
  ASSERT_EQ(dos_.changeDirectory("GONE"), 0);
  fs::remove(dir_ / "gone");
  // The host directory has no entries left to read at all, so the two dot entries have to come
  // from the services themselves, and the search must not fail.
  EXPECT_EQ(list(dos_).size(), 2u) << "only the dot entries are left";
}

TEST_F(PosixDosTest, ProgramPathNamesAnExeBesideWhichTheConfigurationOpens) {
  dir_.write("bin/kinetor", "program");
  dir_.write("bin/kinetor.cfg", "TED\nLIST\n");
  std::string path = dos_.programPathFor(fs::canonical(dir_ / "bin/kinetor").string());
  EXPECT_TRUE(path.ends_with("\\BIN\\KINETOR.EXE")) << path;
  // The last three characters are the EXE of the made-up program name. Changing them gives
  // \BIN\KINETOR.CFG, which must open the host's kinetor.cfg.
  path.replace(path.size() - 3, 3, "CFG");
  EXPECT_EQ(readWhole(dos_, path), "TED\nLIST\n");
  EXPECT_TRUE(dos_.programPath().starts_with("C:\\"));
  EXPECT_TRUE(dos_.programPath().ends_with(".EXE"));
}

TEST_F(PosixDosTest, CommandsGetTheHostFileAsOneArgument) {
  const std::string names[] = {"it's a $HOME; `x` \"q\".kxs", "-rf.kxs", "new\nline.kxs"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    // Otherwise the previous round's copy could satisfy the check, and it would also be among the
    // listed files searched for the alias.
    fs::remove(dir_ / "copy.txt");
    dir_.write(name, "text of " + name);
    std::string alias;
    for (const auto& entry : list(dos_)) {
      // The alias is found through the content, so the test does not depend on how such names are
      // shortened.
      if (readWhole(dos_, entry.name) == "text of " + name) alias = entry.name;
    }
    ASSERT_FALSE(alias.empty());
    // cat must receive one file name with its blanks, quotes and line feed intact, and "-rf.kxs"
    // must not be taken for options.
    EXPECT_EQ(dos_.runCommand("cat >copy.txt", alias), 0);
    EXPECT_EQ(TempDir::read(dir_ / "copy.txt"), "text of " + name);
  }
  // "touch made.txt " has 15 characters, so 108 blanks bring it to the limit of 123, and the 109
  // used for late.txt go one over.
  EXPECT_EQ(dos_.runCommand("touch made.txt " + std::string(108, ' ')), 0) << "123 characters";
  EXPECT_TRUE(fs::exists(dir_ / "made.txt"));
  EXPECT_EQ(dos_.runCommand("touch late.txt " + std::string(109, ' ')), -1);
  // The command alone is exactly 123 characters and would pass, so the refusal shows that the
  // blank and the file name count towards the limit.
  EXPECT_EQ(dos_.runCommand(std::string(118, ' ') + "touch", "A.KXS"), -1) << "118 + 5 + blank + 5";
  EXPECT_FALSE(fs::exists(dir_ / "late.txt"));

  ASSERT_EQ(dos_.setEnvironmentVariable("KINETOR_TEST_VARIABLE=[KINETOR] $p$g"), 0);
  EXPECT_EQ(dos_.runCommand("printf %s \"$KINETOR_TEST_VARIABLE\" >env.txt"), 0);
  EXPECT_EQ(TempDir::read(dir_ / "env.txt"), "[KINETOR] $p$g");
  // An empty value removes the variable, as SET NAME= does in DOS, so getenv gives null rather
  // than an empty string.
  ASSERT_EQ(dos_.setEnvironmentVariable("KINETOR_TEST_VARIABLE="), 0);
  EXPECT_EQ(::getenv("KINETOR_TEST_VARIABLE"), nullptr);
  EXPECT_EQ(dos_.setEnvironmentVariable("NO_EQUALS"), -1);
}

// `kinetor compile FILE`: the exact host name, else the alias, else the
// name in any case; the name handed to the compiler opens that file.
TEST_F(PosixDosTest, FindingAScriptGivenOnTheCommandLine) {
  dir_.write("scripts/walking_man.kxs", "");
  dir_.write("scripts/walk.kxs", "");
  dir_.write("scripts/a\\b.kxs", "");
  dir_.makeDirectory("scripts/folder.kxs");
  ASSERT_EQ(::mkfifo((dir_ / "scripts/pipe.kxs").c_str(), 0644), 0);
  struct Case {
    const char* given;
    std::optional<std::string> name;  // what the compiler is given
    dos::FileFault fault;
  };
  // When a name is returned, the fault stays Unknown. a\b.kxs cannot be handed on as it is because
  // the backslash would read as a separator, so its alias is given.
  const Case cases[] = {
      {"walking_man.kxs", "walking_man.kxs", dos::FileFault::Unknown},
      {"WALKIN~1.KXS", "walking_man.kxs", dos::FileFault::Unknown},
      {"walkin~1.kxs", "walking_man.kxs", dos::FileFault::Unknown},
      {"Walking_Man.KXS", "walking_man.kxs", dos::FileFault::Unknown},
      {"WALK.KXS", "walk.kxs", dos::FileFault::Unknown},
      {"a\\b.kxs", "A_B~1.KXS", dos::FileFault::Unknown},  // no DOS path as it is: its alias
      {"missing.kxs", std::nullopt, dos::FileFault::NotFound},
      {"folder.kxs", "folder.kxs", dos::FileFault::Unknown},  // the compile says what it is
      {"pipe.kxs", std::nullopt, dos::FileFault::NotRegularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // A successful lookup moves into the scripts directory, so each case has to start again from
    // the parent for the check on the current directory to mean anything.
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    const ScriptLookup lookup = enterScriptDirectoryOf((dir_ / "scripts" / c.given).string());
    EXPECT_EQ(lookup.name, c.name);
    EXPECT_EQ(lookup.fault, c.fault);
    EXPECT_EQ(fs::current_path(), fs::canonical(c.name ? dir_ / "scripts" : dir_.path())) << "moves only on success";
    // The name returned is relative to the directory just entered, and a new instance of the
    // services opens it from there. The folder is left out, since it is found but cannot open as a
    // file.
    if (c.name && *c.name != "folder.kxs") {
      EXPECT_TRUE(PosixDos().openFile(*c.name, dos::OpenMode::ReadWriteText));
    }
  }
  ASSERT_EQ(::chdir((dir_ / "scripts").c_str()), 0);
  EXPECT_EQ(enterScriptDirectoryOf("walking_man.kxs").name, "walking_man.kxs") << "a name without a directory";
}

TEST_F(PosixDosTest, HugeFileReadsLineByLineInConstantMemory) {
  // A sparse 300 MB file of zero bytes and no line feed: 254-byte lines.
  {
    std::ofstream out(dir_ / "huge.kxs", std::ios::binary);
    // Seeking to one byte before the end and writing that byte gives the full length at once, with
    // almost no disk space used.
    out.seekp(300LL * 1024 * 1024 - 1);
    out.put('\n');
  }
  // Resident memory in kilobytes, read from the VmRSS line. Lines with another key are skipped
  // whole, and 0 is returned if the line is not found.
  const auto residentKilobytes = [] {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
      if (key == "VmRSS:" && in >> value) return value;
      in.ignore(1 << 20, '\n');
    }
    return 0L;
  };
  const long before = residentKilobytes();
  auto file = dos_.openFile("HUGE.KXS", dos::OpenMode::ReadWriteText);
  ASSERT_TRUE(file);
  char line[255];
  long lines = 0;
  while (file->readLine(line, sizeof line)) ++lines;
  // Division rounded up. 300 MiB is 314572800 bytes, which makes 1238475 full lines of 254 bytes
  // and a last one of 150, so 1238476 in all. The 255th byte of the buffer is for the terminator.
  EXPECT_EQ(lines, (300L * 1024 * 1024 + 253) / 254);
  // The growth allowed is 8 MiB, far below the 300 MiB that keeping the file in memory would take.
  EXPECT_LT(residentKilobytes() - before, 8 * 1024);
}

// Under an address-space limit 200 MiB above what the process uses, that
// headroom is the figure (less what reading /proc itself takes).
TEST(PosixDosMemory, FreeMemoryIsTheHeadroomUnderAnAddressSpaceLimit) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const auto outcome = test::runInChild(
      [] {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        if (!(statm >> pages)) return 255;
        statm.close();
        // The first figure in statm is the address space in use, counted in pages, so the limit is
        // that size in bytes plus 200 MiB. It is set in a child because it would otherwise stay on
        // the test process.
        const rlimit limit{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + 200 * kMiB,
                           RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 254;
        PosixDos dos;
        // The result leaves the child as its exit status, which holds one byte. Capping it at 253
        // keeps 254 and 255 for a failed set-up.
        return static_cast<int>(std::min<std::uint64_t>(dos.freeMemory() / kMiB, 253));
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(outcome.exited);
  EXPECT_GE(outcome.code, 180) << "MiB";
  EXPECT_LE(outcome.code, 200) << "MiB";
}

// More than 4 GiB free reads as the largest 32-bit figure.
TEST(PosixDosMemory, FreeMemoryIsCappedAtTheLargest32BitFigure) {
  // Asking for 5 GiB leaves a margin over the 4 GiB cap, so memory taken by others between the two
  // readings is unlikely to upset the result.
  if (hostAvailableMemory() < 5ull * 1024 * 1024 * 1024) GTEST_SKIP() << "less than 5 GiB free here";
  PosixDos dos;
  EXPECT_EQ(dos.freeMemory(), 4294967295u);
}

}  // namespace
}  // namespace kinetor::platform
