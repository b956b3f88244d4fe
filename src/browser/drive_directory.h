// Where the browser looks: the current-directory line at the foot of the main
// screen, the drive change of F3, and entering the selected directory.
#pragma once

#include "browser/browser_state.h"
#include "screens/layout.h"

namespace kinetor::browser {

inline constexpr int kDirectoryColumn = screens::kPathColumn;
inline constexpr int kDirectoryRow = screens::kPathRow;
inline constexpr int kDirectoryCells = screens::kPathCells;  // texts of 46 or more are not shown

// Writes the current drive and directory into the line; the drive letter and
// a colon alone while a disk or device error waits to be reported, or when
// the directory cannot be read.
void showCurrentDirectory(BrowserContext& context);

// Asks for a drive letter in the status box and makes that drive current:
// true when it did. A refusal leaves its MessageCode pending.
bool changeDrive(BrowserContext& context);

// Changes into the selected directory record's directory (SUB, or ".." for
// the parent record). Its result is not examined: a directory that cannot be
// entered leaves the current one.
void enterSelectedDirectory(BrowserContext& context);

}  // namespace kinetor::browser
