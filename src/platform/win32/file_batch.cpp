// Files written into a private hidden folder and moved into their folder
// together: the frames of a play, too many to hold open as replacements.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/temporaries.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_file.h"

namespace kinetor::platform {
namespace {

// Inside the batch's folder: the old files its commit replaced, kept until
// the batch goes so that a failure part-way can put them back.
constexpr wchar_t kReplacedFolder[] = L".replaced";

std::wstring join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder + name;
  return folder + L"\\" + name;
}

bool isPlainFolder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes the folder, the files in it and its folder of replaced files. A
// folder or a link to one that someone else put there keeps it.
void removeBatchFolder(const std::wstring& folder, bool withReplaced = true) {
  std::vector<std::pair<std::wstring, DWORD>> entries;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(join(folder, L"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") entries.emplace_back(name, found.dwFileAttributes);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  for (const auto& [name, attributes] : entries) {
    const std::wstring path = join(folder, name);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (withReplaced && name == kReplacedFolder && isPlainFolder(attributes)) removeBatchFolder(path, false);
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

class Win32FileBatch : public HostFileBatch {
 public:
  Win32FileBatch(std::wstring directory, std::wstring folder, std::string folderPath)
      : directory_(std::move(directory)), folder_(std::move(folder)), replaced_(join(folder_, kReplacedFolder)),
        folderPath_(std::move(folderPath)) {}

  // After a commit the folder holds the old files that were replaced.
  ~Win32FileBatch() override { removeBatchFolder(folder_); }
  Win32FileBatch(const Win32FileBatch&) = delete;
  Win32FileBatch& operator=(const Win32FileBatch&) = delete;

  std::string pathOf(const std::string& name) const override { return folderPath_ + name; }

  std::string commit(const BatchNames& names, const std::vector<std::string>& dropped) override {
    std::vector<DWORD> present(names.count, INVALID_FILE_ATTRIBUTES);
    for (std::size_t i = 0; i < names.count; ++i) {
      const std::string name = names.name(i);
      const std::wstring leaf = wideFromUtf8(name);
      const DWORD staged = GetFileAttributesW(join(folder_, leaf).c_str());
      if (staged == INVALID_FILE_ATTRIBUTES || (staged & FILE_ATTRIBUTE_DIRECTORY)) {
        return name + ": was not written";
      }
      // A link's own attributes: it is replaced, never followed.
      const DWORD attributes = GetFileAttributesW(join(directory_, leaf).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
          return name + ": " + win32ErrorText(error);
        }
        continue;
      }
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return name + ": is a directory";
      if (attributes & FILE_ATTRIBUTE_DEVICE) return name + ": exists and is not a regular file";
      // Windows will not replace it; refused here, before anything moves.
      if (attributes & FILE_ATTRIBUTE_READONLY) return name + ": is read-only";
      present[i] = attributes;
    }
    Made made;
    for (std::size_t i = 0; i < names.count; ++i) {
      const std::string name = names.name(i);
      const Move move = put(name, present[i]);
      if (move.error != ERROR_SUCCESS) {
        undo(names, dropped, made);
        return name + ": " + win32ErrorText(move.error);
      }
      made.kinds.push_back(move.kind);
    }
    for (std::size_t i = 0; i < dropped.size(); ++i) {
      const std::wstring leaf = wideFromUtf8(dropped[i]);
      const std::wstring target = join(directory_, leaf);
      const DWORD attributes = GetFileAttributesW(target.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        continue;
      }
      if (!MoveFileExW(target.c_str(), join(folder_, leaf).c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        undo(names, dropped, made);
        return dropped[i] + ": " + win32ErrorText(error);
      }
      made.dropped.push_back(i);
    }
    return {};
  }

 private:
  enum class Kind : std::uint8_t { Added, Replaced };
  struct Move {
    std::wstring leaf;
    Kind kind = Kind::Added;
    DWORD error = ERROR_SUCCESS;
  };
  // The moves a commit made, to undo it: how the nth of its names went in,
  // and which of the dropped went out.
  struct Made {
    std::vector<Kind> kinds;
    std::vector<std::size_t> dropped;
  };

  Move put(const std::string& name, DWORD present) {
    Move move{wideFromUtf8(name), Kind::Added, ERROR_SUCCESS};
    const std::wstring staged = join(folder_, move.leaf);
    const std::wstring target = join(directory_, move.leaf);
    if (present == INVALID_FILE_ATTRIBUTES) {
      // Without replacing: a file made there since the checks fails the move.
      if (MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return move;
      move.error = GetLastError();
      // Another run put it there meanwhile: this one's replaces it, as a run
      // after it would have.
      const DWORD now = GetFileAttributesW(target.c_str());
      if ((move.error == ERROR_ALREADY_EXISTS || move.error == ERROR_FILE_EXISTS) && now != INVALID_FILE_ATTRIBUTES) {
        return put(name, now);
      }
      return move;
    }
    move.kind = Kind::Replaced;
    // A file another program holds open without sharing its deletion cannot
    // be replaced: found before it has a second name, which could not be
    // removed while it stays open.
    if (!Win32Handle(CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr))) {
      move.error = GetLastError();
      return move;
    }
    if (!CreateDirectoryW(replaced_.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      move.error = GetLastError();
      return move;
    }
    const std::wstring old = join(replaced_, move.leaf);
    // The old file is kept by a second name, and the new one takes its place
    // in one step; a link, or a file system without hard links, has the old
    // one moved aside first instead.
    if (!(present & FILE_ATTRIBUTE_REPARSE_POINT) && CreateHardLinkW(old.c_str(), target.c_str(), nullptr)) {
      if (MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return move;
      }
      move.error = GetLastError();
      DeleteFileW(old.c_str());
      return move;
    }
    if (!MoveFileExW(target.c_str(), old.c_str(), MOVEFILE_WRITE_THROUGH)) {
      move.error = GetLastError();
      return move;
    }
    if (!MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      move.error = GetLastError();
      MoveFileExW(old.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    return move;
  }

  // Last move first.
  void undo(const BatchNames& names, const std::vector<std::string>& dropped, const Made& made) {
    for (auto i = made.dropped.rbegin(); i != made.dropped.rend(); ++i) {
      const std::wstring leaf = wideFromUtf8(dropped[*i]);
      MoveFileExW(join(folder_, leaf).c_str(), join(directory_, leaf).c_str(), MOVEFILE_WRITE_THROUGH);
    }
    for (std::size_t i = made.kinds.size(); i-- > 0;) {
      const std::wstring leaf = wideFromUtf8(names.name(i));
      const std::wstring target = join(directory_, leaf);
      switch (made.kinds[i]) {
        case Kind::Replaced:
          MoveFileExW(join(replaced_, leaf).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
          break;
        case Kind::Added:
          MoveFileExW(target.c_str(), join(folder_, leaf).c_str(), MOVEFILE_WRITE_THROUGH);
          break;
      }
    }
  }

  std::wstring directory_;
  std::wstring folder_;
  std::wstring replaced_;
  std::string folderPath_;  // the folder's path and a separator, as pathOf gives it
};

// The folders batches of runs now gone left in the folder, of any file.
void removeAbandonedIn(const std::wstring& directory) {
  for (const std::wstring& left : abandonedTemporaries(join(directory, L""), Abandoned::Folders)) {
    removeBatchFolder(left);
  }
}

}  // namespace

void removeAbandonedBatches(const std::string& directory) { removeAbandonedIn(wideFromUtf8(directory)); }

std::unique_ptr<HostFileBatch> createHostFileBatch(const std::string& directory, const std::string& name,
                                                   std::string& error) {
  const std::wstring wideDirectory = wideFromUtf8(directory);
  const DWORD attributes = GetFileAttributesW(wideDirectory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = win32ErrorText(GetLastError());
    return nullptr;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "Not a directory";
    return nullptr;
  }
  const std::wstring named = join(wideDirectory, wideFromUtf8(name));
  // A run killed before its batch went left the folder, for this file or
  // another: cleared once its process no longer runs.
  removeAbandonedIn(wideDirectory);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring folder = temporaryPathFor(named);
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      error = win32ErrorText(GetLastError());
      return nullptr;
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
    std::string folderPath = utf8FromWide(join(folder, L""));
    return std::make_unique<Win32FileBatch>(wideDirectory, std::move(folder), std::move(folderPath));
  }
  error = win32ErrorText(ERROR_ALREADY_EXISTS);
  return nullptr;
}

}  // namespace kinetor::platform
