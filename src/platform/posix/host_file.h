// A DOS file over a host file descriptor: text or binary reading through the
// shared DOS reader, whole-item writes, and for a replacement the hidden
// new content that commit() puts in place of the old file.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/buffered_file.h"
#include "platform/posix/host_context.h"
#include "platform/posix/host_fd.h"

namespace kinetor::platform {

class HostFile : public dos::BufferedDosFile {
 public:
  // Where a replacement goes: the target's directory, its name there, and
  // the temporary's name (empty for an unnamed O_TMPFILE one).
  struct Replacement {
    HostFd directory;
    std::string targetName;
    std::string temporaryName;
    std::optional<FileIdentity> replaced;  // of the file that stands there now
  };

  HostFile(std::shared_ptr<HostContext> context, HostFd fd, bool textMode);
  HostFile(std::shared_ptr<HostContext> context, HostFd fd, Replacement replacement);
  ~HostFile() override;

  int seekFile(std::uint32_t offset) override;
  int commit() override;
  std::optional<FileIdentity> identity() const override;
  dos::FileFault writeFault() const override { return writeFault_; }

 private:
  dos::FileFault writeFault_ = dos::FileFault::Unknown;
  std::ptrdiff_t readRaw(char* buffer, std::size_t size) override;
  std::size_t writeRaw(const char* bytes, std::size_t size) override;
  bool stepBack(std::size_t bytes) override;
  bool linkAs(const std::string& name);  // names the unnamed temporary in the target's directory
  bool linkTemporary();  // gives an unnamed temporary a hidden name beside the target
  int putInPlace();      // the named temporary takes the target's place: 0 or an errno

  std::shared_ptr<HostContext> context_;
  HostFd fd_;
  std::unique_ptr<Replacement> replacement_;  // until committed
};

// The identity of the file `status` describes.
inline FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Who the program runs as: asked once, it does not change while it runs.
class HostIdentity {
 public:
  HostIdentity();
  // What a DOS user means by read-only: no write permission for us in the
  // mode bits (for root: for nobody).
  bool mayWrite(mode_t mode, uid_t owner, gid_t ownerGroup) const;

 private:
  uid_t user_;
  gid_t group_;
  std::vector<gid_t> groups_;
};

// The same for one file, asking who we are afresh.
bool writableByMode(const struct stat& status);

// The signals that end the program through a handler: held back from
// naming an unnamed temporary to the rename, so none of them can leave it
// behind. A temporary made with its name (no O_TMPFILE) is named while it is
// written; one left by a signal then is cleared by the next commit.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A hidden name for a temporary beside its target, different at each call:
// for a replacement written under a name from the start (no unnamed files
// here), or while another replacement holds the target's shared one.
std::string temporaryNameFor(const std::string& targetName);
// The name for the process, the call's counter and the clock's last digits given.
std::string temporaryNameFor(const std::string& targetName, pid_t process, unsigned counter, long clock);

// Removes the temporaries of `targetName` named by temporaryNameFor whose
// process no longer runs: the files a replacement makes, or the folders of
// files a batch makes; anything else of such a name is not ours. Reads the
// whole directory: only where such names are made. An empty `targetName`
// stands for every target.
enum class Abandoned { Files, Folders };
void removeAbandonedTemporaries(int directoryFd, const std::string& targetName, Abandoned kind);

// The one folder a temporary folder may hold (a batch's replaced files).
inline constexpr char kTemporaryInnerFolder[] = ".replaced";

// Removes the folder `name` in the directory and the files in it, and those
// in its folder `inner` when it has one.
void removeTemporaryFolder(int directoryFd, const std::string& name, const std::string& inner);

}  // namespace kinetor::platform
