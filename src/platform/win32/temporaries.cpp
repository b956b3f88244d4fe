/*
 * Names temporaries and later finds those whose process is gone. The maker's process id is part of
 * the name, so a later run needs no list: it searches by pattern, reads the id back and asks
 * Windows whether that process runs. A name that does not parse, or holds this process's own id,
 * is passed over.
 */
#include "platform/win32/temporaries.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <string_view>

namespace kinetor::platform {
namespace {

constexpr wchar_t kMarker[] = L".kinetor-";

// The process in the rest of a temporary's name, PROCESS-COUNTER-CLOCK; 0
// when the rest is not of that form.
DWORD ownerIn(const wchar_t* rest) {
  unsigned long owner = 0;
  for (int field = 0; field < 3; ++field) {
    if (field > 0 && *rest++ != L'-') return 0;
    // Checked first because wcstoul would also take leading spaces or a sign.
    if (!std::iswdigit(*rest)) return 0;
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long value = std::wcstoul(rest, &end, 10);
    if (errno == ERANGE) return 0;
    if (field == 0) owner = value;
    rest = end;
  }
  return *rest == L'\0' ? static_cast<DWORD>(owner) : 0;
}

}  // namespace

// For a.txt in process 1234 the first name is a.txt.kinetor-1234-1- and the clock. The counter
// starts again in each process, so the clock tells apart names made under a reused id.
std::wstring temporaryPathFor(const std::wstring& path) {
  static unsigned counter = 0;
  return path + kMarker + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L"-" +
         std::to_wstring(GetTickCount() % 1000000);
}

bool processRuns(DWORD id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  // Windows gives this error for an id no process has; after another one, such as access denied,
  // the process counts as running.
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  // An exited process can still be opened while someone holds a handle to it, but it is then
  // signalled and the wait does not time out.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

std::vector<std::wstring> abandonedTemporaries(const std::wstring& path, Abandoned kind) {
  const std::size_t leaf = path.find_last_of(L"\\/:") + 1;  // 0 for a bare name
  const bool anyName = leaf == path.size();
  const std::wstring prefix = path.substr(leaf) + kMarker;
  std::vector<std::wstring> abandoned;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = anyName ? path + L"*" + kMarker + L"*" : path + kMarker + L"*";
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return abandoned;
  do {
    const DWORD attributes = found.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != (kind == Abandoned::Folders)) continue;
    // The pattern matches without regard to case, and short names too.
    std::size_t rest = prefix.size();
    if (anyName) {
      const std::wstring_view name(found.cFileName);
      // The last marker counts, as the file's own name may hold one. In a.txt.kinetor-12-1-5 it is
      // at 5, and 9 characters on, at 14, the id begins.
      const std::size_t marker = name.rfind(kMarker);
      if (marker == std::wstring_view::npos || marker == 0) continue;
      rest = marker + prefix.size();
    } else if (std::wcsncmp(found.cFileName, prefix.c_str(), prefix.size()) != 0) {
      continue;
    }
    const DWORD owner = ownerIn(found.cFileName + rest);
    if (owner == 0 || owner == GetCurrentProcessId() || processRuns(owner)) continue;
    abandoned.push_back(path.substr(0, leaf) + found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return abandoned;
}

}  // namespace kinetor::platform
