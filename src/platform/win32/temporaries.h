// Hidden temporaries beside a path, named for it and for the process that
// made them, so that one a killed run left is known and cleared by the next.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kinetor::platform {

// A name beside `path` for a temporary that will become it, different at
// each call: `path`.kinetor-PROCESS-COUNTER-CLOCK.
std::wstring temporaryPathFor(const std::wstring& path);

// Whether the process `id` still runs; one closed to us (another user's)
// does.
bool processRuns(DWORD id);

// The paths of the temporaries temporaryPathFor(`path`) named whose process
// no longer runs: plain files (a replacement's) or plain folders (a batch's);
// a link or anything else of such a name is not ours. Lists only the names
// that begin so, not the whole folder. A `path` ending in a separator stands
// for every file of that folder.
enum class Abandoned { Files, Folders };
std::vector<std::wstring> abandonedTemporaries(const std::wstring& path, Abandoned kind);

}  // namespace kinetor::platform
