// The seams every port provides, each made by one factory below: the
// process's set-up, its command line and text output, the DOS services over
// the host's files, host files, replacement files and file batches, signals
// that end a run (watched or held off), input files, the console on the
// host's terminal and its sizes, the environment, processors, shared
// libraries; the image codecs are in image_codec.h. Nothing above platform/
// names a host type, includes an operating-system header or reads the
// environment (scripts/check-layers refuses it); a port implements every
// seam in a folder of its own (posix/, win32/).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/author_setting.h"
#include "core/file_identity.h"
#include "dos/dos_services.h"
#include "kx/byte_source.h"
#include "terminal/console.h"
#include "terminal/raw_terminal.h"

namespace kinetor::platform {

// Process-wide settings every command runs with, called first: a write past
// the file-size limit (ulimit -f) fails with its error instead of ending the
// process, so the command's own error path reports it.
void prepareProcess();

// Standard output and error carry UTF-8 text, the program's own: on Windows
// a console shows it as such while the program runs, its own code page back
// on every way out. For the commands; the full-screen program draws through
// its console backend, and its children get the console as the user set it.
void prepareTextOutput();

// The command line's words in UTF-8, the program's name first: on POSIX
// argv as given, on Windows the wide command line's, whatever the ANSI code
// page holds.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The encoding of the user's locale (LC_CTYPE as the environment sets it),
// which names typed by the user come in.
LocaleEncoding localeEncoding();

// The DOS services over the host's file system, in the process's current
// directory.
std::unique_ptr<dos::DosServices> makeHostDos();

// For the headless command line: finds the script `hostFilePath` as the
// browser finds a name (the exact host name, with one look, else the alias,
// else the name in any letter case), makes its directory the current one and
// gives the name to compile it under there. Nothing, no change and the
// reason, when it is not there, not a regular file or its directory cannot
// be entered.
struct ScriptLookup {
  std::optional<std::string> name;
  dos::FileFault fault = dos::FileFault::Unknown;
};
ScriptLookup enterScriptDirectoryOf(const std::string& hostFilePath);

// For the headless command line: the host path of a file the user named
// (a KX or screen file), found as a script is: the exact name with one look,
// else its alias or the name in another letter case in its directory. The
// name as given when none of these is there, so that opening it says why.
std::string findInputFile(const std::string& hostPath);

// A place outside the program's folder where the host keeps KINETOR's
// configuration file. `forUpdate`: opened for reading and writing, as the
// file beside the program is, so one the user may not write is not read;
// otherwise opened for reading, as a system file that users cannot write.
struct HostConfigurationPlace {
  std::string hostPath;
  bool forUpdate = true;
};

// The places in the order they are looked in, after the file beside the
// program: the user's own file, then the system's. A port whose host has no
// such places returns none, and only the file beside the program is read.
std::vector<HostConfigurationPlace> hostConfigurationPlaces();

// A file named by its host path, read as DOS text. `exists` when a regular
// file is there by that name (a FIFO, a device or a folder counts as
// nothing); `file` is null when nothing is there or what is there may not be
// read as asked (read-only for an update).
struct HostTextFile {
  bool exists = false;
  std::unique_ptr<dos::DosFile> file;
};
HostTextFile openHostTextFile(const std::string& hostPath, bool forUpdate);

// For the headless command line: a new content for the host file `path`,
// written beside it and put in place by commit() in one step, as the
// compiler writes its KX file; until then, and on any failure, the old file
// stays as it was. Null, with `error` saying why, where it cannot be made.
// A link at `path` is written through (the new file put in place beside the
// file it names, the link kept) for a name the user gave; a name KINETOR
// made inside a folder replaces the link with a file and never follows it.
enum class LinkAtOutput { WriteThrough, Replace };
std::unique_ptr<dos::DosFile> createHostReplacement(const std::string& path, std::string& error,
                                                    LinkAtOutput link = LinkAtOutput::WriteThrough);

// Which file the host path leads to, through links: none when nothing is
// there or the host cannot tell. A command compares its outputs with its
// inputs by this, never by their names.
std::optional<FileIdentity> hostFileIdentity(const std::string& hostPath);

// Whether something stands at `output` that is the file at `input`: an
// output there would replace that input.
inline bool sameHostFile(const std::string& output, const std::string& input) {
  const std::optional<FileIdentity> replaced = hostFileIdentity(output);
  if (!replaced) return false;
  const std::optional<FileIdentity> read = hostFileIdentity(input);
  return read && *read == *replaced;
}

// For the headless command line: new files for the folder `directory`, more
// than may be held open at once (the frames of a play), written under their
// own names into a private hidden folder inside it, named after `name` as
// the replacements' temporaries are so that one a killed run left is known
// and cleared. commit() then moves them all into the folder; until then, on
// any failure and when the batch goes, the folder stays as it was and the
// hidden one is removed. Null, with `error` saying why, where it cannot be
// made.
// The names of a batch's files, each made when it is needed: the frames of
// a long play are too many to hold all their names at once.
struct BatchNames {
  std::size_t count = 0;
  std::function<std::string(std::size_t)> name;  // of 0 to count - 1
};

class HostFileBatch {
 public:
  virtual ~HostFileBatch() = default;
  // The host path to write the file `name` at until the commit.
  virtual std::string pathOf(const std::string& name) const = 0;
  // Puts each of `names`, all written, in the folder under its name: what
  // stands there is replaced (a link too, never followed), a directory or a
  // special file refuses the whole batch before anything moves, and when a
  // move fails those already made are undone. The files of the folder named
  // in `dropped` (none of `names`; a link or a file, else kept) leave it with
  // the same commit, undone alike. Empty on success, else "NAME: why".
  // Signals are not held here: hold them over the call. What the commit
  // keeps to undo it is a byte a file.
  virtual std::string commit(const BatchNames& names, const std::vector<std::string>& dropped) = 0;
  std::string commit(const std::vector<std::string>& names, const std::vector<std::string>& dropped) {
    return commit(BatchNames{names.size(), [&names](std::size_t i) { return names[i]; }}, dropped);
  }
};
std::unique_ptr<HostFileBatch> createHostFileBatch(const std::string& directory, const std::string& name,
                                                   std::string& error);
// Removes the hidden folders that batches of runs killed before they ended
// left in `directory`, whatever file they were for; a running batch's stays.
// Making a batch does this too.
void removeAbandonedBatches(const std::string& directory);

// While the hold lives, the signals that end the program (hang-up, interrupt,
// quit, terminate) wait, and take effect once it goes: outputs put in place
// one after another are then all put there or, the signal coming first, none.
class TerminationHold {
 public:
  virtual ~TerminationHold() = default;
};
std::unique_ptr<TerminationHold> holdTermination();

// While the watch lives, those signals (on Windows Ctrl-C, Ctrl-Break and the
// console closing) only make it pending: a long job looks between its steps
// and stops, removing what it made. When the last watch goes, the handling
// before it is back, and a signal that came ends the program as it would
// have (a hold over part of the job delays it as ever).
class TerminationWatch {
 public:
  virtual ~TerminationWatch() = default;
  virtual bool pending() const = 0;
};
std::unique_ptr<TerminationWatch> watchTermination();

// The system's change notification for folders (inotify on Linux,
// ReadDirectoryChangesW on Windows), never a look again and again: wait()
// returns once a file in a watched folder was written and closed, made,
// renamed into or out of it, removed, or had its times set. What changed is
// for the caller to find out; several changes may come as one.
class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  // Watches the folder `hostPath` as well; false, with `error` saying why,
  // when it cannot.
  virtual bool add(const std::string& hostPath, std::string& error) = 0;
  // Waits up to timeoutMs (-1: no limit) for a change: true when one came.
  virtual bool wait(int timeoutMs) = 0;
};
// Null, with `error` saying why, when the system has no notification to give.
std::unique_ptr<FolderWatch> watchFolders(std::string& error);

// For the headless command line: a file it reads, opened as the compiler
// opens its inputs. Only a regular file is taken, opened without blocking so
// that a FIFO or a device cannot hold the command, and its size comes from
// fstat. "-" and "/dev/stdin" are standard input, which may be a pipe: that
// is read through, and past kPipeReadLimit bytes a read fails. Null, with
// `error` saying why ("not a regular file", "is a directory", the system's
// text), when the file cannot be read.
inline constexpr std::uint64_t kPipeReadLimit = std::uint64_t{16} << 20;
std::unique_ptr<kx::ByteSource> openInputFile(const std::string& path, std::string& error);

// The console on the user's terminal, in raw mode until it is destroyed; null
// with `error` set when there is no usable terminal.
std::unique_ptr<terminal::ConsoleBackend> openPlatformConsole(std::string& error);

// The size of the terminal standard output is; none when it is no terminal.
std::optional<terminal::WindowSize> standardOutputWindowSize();

// How the lines of a text file people edit end on this host: "\r\n" on
// Windows, "\n" elsewhere.
std::string_view textFileLineEnd();

// Whether the standard stream `fd` (1 or 2) shows colour sequences: on POSIX
// a terminal whose TERM is not "dumb"; on Windows a console that takes
// virtual-terminal sequences (prepareTextOutput turns them on).
bool streamShowsColour(int fd);

// The width in columns of the terminal standard error is, where long work
// shows how far it is; none when it is no terminal (a pipe, a file).
std::optional<int> standardErrorColumns();

// The processors this process may run on: the count in its affinity mask,
// which taskset, a container or a job object narrows, not the machine's.
// At least 1.
int usableProcessorCount();

// The terminal for a program that draws its own bytes (the player), in raw
// mode on the alternate screen until it is destroyed; null with `error` set
// when there is no usable terminal.
std::unique_ptr<terminal::RawTerminal> openPlatformRawTerminal(const terminal::RawTerminalOptions& options,
                                                               std::string& error);

// A shared library loaded at run time, for a dependency only one command
// needs (the player's chafa): the program itself does not link it, so no
// other command pays for loading it. Never unloaded: a library may keep
// threads and keys that outlive its unloading.
class SharedLibrary {
 public:
  virtual ~SharedLibrary() = default;
  // The address of the exported `name`, null when there is none; the
  // library's own dependencies are searched too.
  virtual void* symbol(const char* name) = 0;
};

// Loads the library by its file name (a soname: "libchafa.so.0"); null with
// `error` saying why when it cannot be loaded.
std::unique_ptr<SharedLibrary> loadSharedLibrary(const char* name, std::string& error);

// The process's environment, NAME=value strings ended by a null.
char** processEnvironment();

// The value of one variable of the process's environment; null when it is
// not set. Valid until the environment changes.
const char* environmentVariable(const char* name);

// Whether the file descriptor (0, 1, 2: standard input, output, error) is a
// terminal, or on Windows a console.
bool isTerminal(int fd);

}  // namespace kinetor::platform
