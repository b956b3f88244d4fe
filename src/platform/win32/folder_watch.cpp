// Change notification through ReadDirectoryChangesW: one overlapped read per
// folder, all waited for at once, each started again once it has come in.
#include <windows.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_file.h"

namespace kinetor::platform {
namespace {

// Names coming and going (a save by rename, a file removed or made), writes
// and times set.
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// The system writes into overlapped and changes while a read is outstanding, so the object must
// stay at one address: folders_ holds it by pointer and can grow without moving it.
struct WatchedFolder {
  Win32Handle folder;
  Win32Handle event;
  OVERLAPPED overlapped{};
  // ReadDirectoryChangesW needs a buffer aligned to a DWORD. The records in it are not looked at:
  // a finished read is news enough.
  alignas(DWORD) char changes[16384];

  // To be called only with no read outstanding, as it clears overlapped: first in add, then in
  // wait once the last read has come in. Subfolders are not watched.
  bool start() {
    overlapped = {};
    overlapped.hEvent = event.get();
    return ReadDirectoryChangesW(folder.get(), changes, sizeof changes, FALSE, kChanges, nullptr, &overlapped,
                                 nullptr) != 0;
  }
};

class Win32FolderWatch final : public FolderWatch {
 public:
  ~Win32FolderWatch() override {
    for (const auto& watched : folders_) {
      // Cancelling only asks for the read to end. The wait after it keeps the buffer and the
      // OVERLAPPED alive until the system has let go of them.
      CancelIoEx(watched->folder.get(), &watched->overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(watched->folder.get(), &watched->overlapped, &ignored, TRUE);
    }
  }

  bool add(const std::string& hostPath, std::string& error) override {
    if (folders_.size() >= MAXIMUM_WAIT_OBJECTS) {
      error = "too many folders to watch";
      return false;
    }
    auto watched = std::make_unique<WatchedFolder>();
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS.
    watched->folder = Win32Handle(CreateFileW(wideFromUtf8(hostPath).c_str(), FILE_LIST_DIRECTORY,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                              nullptr));
    // Manual reset: the event stays set after the wait for all folders, so the loop in wait can
    // still see which ones have news.
    watched->event = Win32Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!watched->folder || !watched->event || !watched->start()) {
      error = "cannot watch the folder (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    folders_.push_back(std::move(watched));
    return true;
  }

  bool wait(int timeoutMs) override {
    std::vector<HANDLE> events;
    for (const auto& watched : folders_) events.push_back(watched->event.get());
    if (events.empty()) return false;
    const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                                timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    // A timeout (258) and a failure (0xFFFFFFFF) both lie above the at most 64 handles.
    if (result >= WAIT_OBJECT_0 + events.size()) return false;
    // Every folder that has news is read and watched again: one change to the caller.
    for (const auto& watched : folders_) {
      DWORD bytes = 0;
      if (WaitForSingleObject(watched->event.get(), 0) != WAIT_OBJECT_0) continue;
      // The byte count is not used: when too many changes overflow the buffer it is 0, and that is
      // a change too.
      GetOverlappedResult(watched->folder.get(), &watched->overlapped, &bytes, FALSE);
      ResetEvent(watched->event.get());
      watched->start();
    }
    return true;
  }

 private:
  std::vector<std::unique_ptr<WatchedFolder>> folders_;
};

}  // namespace

std::unique_ptr<FolderWatch> watchFolders(std::string&) { return std::make_unique<Win32FolderWatch>(); }

}  // namespace kinetor::platform
