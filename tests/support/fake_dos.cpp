/*
 * Plays a DOS machine in memory for tests: drives hold trees of nodes, and the services read and
 * change those trees instead of a disk. Test code builds the trees and plans faults through the
 * building methods, which look paths up without needing a medium in the drive. The services that
 * open, search or change directories ask faulted first and then, given a path, resolve it with
 * locate. Open files share the State and their Node with the machine, so both live as long as the
 * file does. A replacement file keeps its bytes to itself until commit puts them into the tree.
 */
#include "support/fake_dos.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "dos/critical_error.h"
#include "dos/dos_path.h"
#include "dos/dos_text_reader.h"

namespace kinetor::dos {

namespace {

constexpr std::uint8_t kMaxDrives = 26;
// A search not read to its end stays in State::searches, so findFirstEntry drops the oldest once
// more than this many are held.
constexpr std::size_t kKeptSearches = 32;
constexpr int kNoMoreFiles = 18;
constexpr int kPathNotFound = 3;

// A file, directory or volume label, told apart by the attribute bits. The name keeps the letter
// case it was made with; child ignores case and listings show it in upper case. There is no link
// to the parent, so whoever needs the way up carries the chain of nodes, as Drive::current and
// Location::parentPath do.
struct Node {
  std::string name;
  std::uint8_t attribute = kAttrArchive;
  std::string content;
  std::vector<std::shared_ptr<Node>> children;
  std::uint16_t time = FakeDos::kDefaultTime;
  std::uint16_t date = FakeDos::kDefaultDate;
  // Set by remove on a node and what lies below it. A shared pointer can still lead to such a
  // node, so services test this flag before they work in a directory.
  bool removed = false;

  bool isDirectory() const { return (attribute & kAttrDirectory) != 0; }

  std::shared_ptr<Node> child(std::string_view wanted) const {
    for (const auto& c : children) {
      if (equalsIgnoringCase(c->name, wanted)) return c;
    }
    return nullptr;
  }
};

struct Drive {
  std::shared_ptr<Node> root = std::make_shared<Node>(Node{"", kAttrDirectory, {}, {}});
  // Outermost first; empty means the root is current. Each drive keeps its own, so a change on one
  // leaves the others where they were.
  std::vector<std::shared_ptr<Node>> current;  // directories below the root
  bool noMedium = false;
};

struct SearchResult {
  std::string name;
  std::uint8_t attribute;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
};

struct Injection {
  FakeDos::Operation operation;
  // Matching calls left until the fault fires, the failing one included: 1 fails the next call.
  int remaining;
  FakeDos::Fault fault;
  bool persistent;
};

// Where a path leads: the drive, the directory holding the last component,
// that component's name, and the node when it exists.
struct Location {
  // Points into State::drives, which keeps its full size from the start, so the pointer stays good
  // while the State lives.
  Drive* drive = nullptr;
  std::vector<std::shared_ptr<Node>> parentPath;  // below the root
  // Not null once locate has succeeded; it is the drive's root when parentPath is empty.
  std::shared_ptr<Node> parent;
  std::string leaf;  // empty when the path names a directory itself
  // Null when the last component does not exist, which is how callers that create files learn
  // there is a free name.
  std::shared_ptr<Node> node;
};

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

void fillEntry(FoundEntry& entry, const SearchResult& result) {
  entry.attribute = result.attribute;
  entry.time = result.time;
  entry.date = result.date;
  entry.size = result.size;
  // Clearing the whole array first and copying at most its size less one leaves a zero at the end;
  // a longer name is cut.
  std::memset(entry.name, 0, sizeof entry.name);
  std::memcpy(entry.name, result.name.data(), std::min(result.name.size(), sizeof entry.name - 1));
}

// Packs the search's id and the index of its next result into the entry itself, so findNextEntry
// needs nothing but the entry to go on. The copies go through memcpy because the state is a plain
// block of bytes. The layout must match what findNextEntry reads back.
void storeSearchState(FoundEntry& entry, std::uint32_t id, std::uint32_t next) {
  std::memset(entry.searchState, 0, sizeof entry.searchState);
  std::memcpy(entry.searchState, &id, sizeof id);
  std::memcpy(entry.searchState + sizeof id, &next, sizeof next);
}

}  // namespace

struct FakeDos::State {
  // Made for the highest drive count at once; driveCount alone decides which are reachable, so
  // raising it later moves no Drive.
  std::vector<Drive> drives = std::vector<Drive>(kMaxDrives);
  std::uint8_t driveCount = 3;
  std::uint8_t currentDrive = 2;
  SearchOrder order = SearchOrder::Insertion;

  std::vector<Injection> injections;
  std::map<Operation, int> counts;
  // Bytes that writes may still store; no value means no limit.
  std::optional<std::uint64_t> diskSpace;
  std::vector<CriticalError> criticalErrors;
  CriticalErrorHandler handler;

  std::uint32_t freeMemory = 400000;
  bool commandProcessor = true;
  CommandHook hook;
  std::vector<CommandRun> runs;
  std::map<std::string, std::string> environment;
  std::string programPath = "C:\\KINETOR\\KINETOR.EXE";
  int openFiles = 0;

  std::map<std::uint32_t, std::vector<SearchResult>> searches;
  // Starts at 1, so an entry whose search state is all zero matches no search.
  std::uint32_t nextSearchId = 1;

  void raise(std::uint8_t errorCode, std::uint16_t status) {
    // Recorded before the handler runs, so the error is listed even when no handler is installed.
    criticalErrors.push_back({errorCode, status});
    if (handler) handler(errorCode, status);
  }

  // Counts the call; true when an injected fault makes it fail.
  bool faulted(Operation operation) {
    // Counted before anything can fail, so callCount includes the calls that a fault stops.
    ++counts[operation];
    for (auto it = injections.begin(); it != injections.end(); ++it) {
      if (it->operation != operation) continue;
      // An injection for the third call goes 3, 2, 1 on two passing calls and fires on the next.
      // The loop goes on after a countdown, so several injections for one operation count side by
      // side until one fires and ends the walk.
      if (it->remaining > 1) {
        --it->remaining;
        continue;
      }
      // Copied out first because erase invalidates the iterator. A persistent injection stays at 1
      // and so fails each later call too.
      const Fault fault = it->fault;
      if (!it->persistent) injections.erase(it);
      raise(dos::kCriticalGeneralFailure, fault == Fault::DeviceError ? dos::kCriticalNotDiskBit : 0);
      return true;
    }
    return false;
  }

  // A drive without a medium fails every access with "drive not ready".
  bool ready(const Drive& drive) {
    if (!drive.noMedium) return true;
    raise(dos::kCriticalDriveNotReady, 0);
    return false;
  }

  // Resolves a path to a Location. A missing last component still gives one, with a null node; a
  // missing or non-directory component before it gives nothing. With access the drive must be
  // ready, and a missing medium raises a critical error; createParents makes missing directories
  // on the way.
  std::optional<Location> locate(std::string_view path, bool access, bool createParents) {
    const auto parsed = parseDosPath(path);
    if (!parsed) return std::nullopt;
    const std::uint8_t driveNumber = parsed->drive.value_or(currentDrive);
    if (driveNumber >= driveCount) return std::nullopt;
    Drive& drive = drives[driveNumber];
    if (access && !ready(drive)) return std::nullopt;
    // A copy, so walking up and down does not move the drive's current directory.
    std::vector<std::shared_ptr<Node>> walk = parsed->fromRoot ? std::vector<std::shared_ptr<Node>>{}
                                                               : drive.current;
    const auto& parts = parsed->components;
    Location location;
    location.drive = &drive;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      const bool last = i + 1 == parts.size();
      if (part == ".") {
        continue;
      }
      if (part == "..") {
        // Going above the root fails the whole path instead of staying at the root.
        if (walk.empty()) return std::nullopt;
        walk.pop_back();
        continue;
      }
      // May refer to an element of walk, so it must not be used after the push_back below.
      const auto& here = walk.empty() ? drive.root : walk.back();
      auto next = here->child(part);
      // The last name is looked up but not entered, so it may be a file, a directory, a pattern or
      // nothing. In "SUB\.." the last component is "..", so SUB is entered and left again and the
      // leaf stays empty.
      if (last) {
        location.leaf = part;
        location.node = next;
        break;
      }
      if (!next) {
        if (!createParents) return std::nullopt;
        next = std::make_shared<Node>(Node{part, kAttrDirectory, {}, {}});
        here->children.push_back(next);
      }
      if (!next->isDirectory()) return std::nullopt;
      walk.push_back(next);
    }
    location.parent = walk.empty() ? drive.root : walk.back();
    location.parentPath = std::move(walk);
    // The path ended in a dot component or had no components, so it names the directory the walk
    // stopped in.
    if (location.leaf.empty()) location.node = location.parent;
    return location;
  }

  std::optional<Location> locateForBuilding(std::string_view path) const {
    // The cast is sound because these arguments neither create nodes nor check the medium, so
    // locate changes nothing in the State.
    return const_cast<State*>(this)->locate(path, false, false);
  }
};

// ---------------------------------------------------------------- files

namespace {

class FakeFile : public DosFile {
 public:
  // Opens a node already in the tree: reads and writes go straight to its content, even after
  // remove has taken it out. Only ReadWriteText turns on the reader's text mode.
  FakeFile(std::shared_ptr<FakeDos::State> state, std::shared_ptr<Node> node, OpenMode mode)
      : state_(std::move(state)), node_(std::move(node)), reader_(mode == OpenMode::ReadWriteText) {
    ++state_->openFiles;
  }
  // A replacement for `leaf` in `parent`: its content stays here until commit.
  FakeFile(std::shared_ptr<FakeDos::State> state, std::shared_ptr<Node> parent, std::string leaf)
      : state_(std::move(state)), parent_(std::move(parent)), leaf_(std::move(leaf)), replacement_(true),
        reader_(false) {
    // Counted like any other open file, and counted back in the destructor whether or not commit
    // was called.
    ++state_->openFiles;
  }
  ~FakeFile() override { --state_->openFiles; }

  std::size_t readBlock(void* buffer, std::size_t itemSize, std::size_t count) override {
    if (state_->faulted(FakeDos::Operation::Read) || itemSize == 0) return 0;
    // Keeps itemSize * count from wrapping around to a small size.
    if (count > std::numeric_limits<std::size_t>::max() / itemSize) return 0;
    bool failed = false;
    const std::size_t got = reader_.read(static_cast<char*>(buffer), itemSize * count, raw(), failed);
    // Only whole items count: 10 bytes got in items of 4 give 2. The failed flag is not needed, as
    // raw never reports an error.
    return got / itemSize;
  }

  std::size_t writeBlock(const void* buffer, std::size_t itemSize, std::size_t count) override {
    if (state_->faulted(FakeDos::Operation::Write) || itemSize == 0) return 0;
    if (count > std::numeric_limits<std::size_t>::max() / itemSize) return 0;
    std::uint64_t bytes = itemSize * count;
    if (state_->diskSpace) {
      // A nearly full disk takes what fits: with 10 bytes left, 5 items of 4 store 10 bytes,
      // return 2 and leave no space. Overwriting old bytes uses up space as well.
      bytes = std::min(bytes, *state_->diskSpace);
      *state_->diskSpace -= bytes;
    }
    // The reader may have fetched more than the caller has consumed, and writing must start where
    // the caller stands. With 512 bytes fetched and 500 still unread it starts at 12. The position
    // has to be worked out before discard drops the unread bytes.
    const std::size_t position = rawPosition_ - reader_.readAhead();
    reader_.discard();
    std::string& data = content();
    // Also fills the gap after a seek beyond the end: 3 bytes of content, a seek to 10 and a write
    // of 2 give 12 bytes, with zeros from 3 to 9.
    if (data.size() < position + bytes) data.resize(position + bytes, '\0');
    std::memcpy(data.data() + position, buffer, bytes);
    rawPosition_ = position + bytes;
    return static_cast<std::size_t>(bytes / itemSize);
  }

  int seekFile(std::uint32_t offset) override {
    if (state_->faulted(FakeDos::Operation::Seek)) return -1;
    // Bytes fetched ahead belong to the old position, and writeBlock would subtract them from the
    // new one. An offset beyond the end is accepted: reading there gives nothing.
    reader_.discard();
    rawPosition_ = offset;
    return 0;
  }

  bool readLine(char* buffer, int size) override {
    if (state_->faulted(FakeDos::Operation::ReadLine)) return false;
    return reader_.readLine(buffer, size, raw());
  }

  int commit() override {
    if (state_->faulted(FakeDos::Operation::Commit)) return -1;
    // An ordinary file has written into its node all along, so there is nothing left to do.
    if (!replacement_) return 0;
    // The tree may have changed since the file was opened, so the directory and the target are
    // checked again here. On a refusal the old content is untouched.
    if (parent_->removed) return -1;
    auto target = parent_->child(leaf_);
    if (target && (target->isDirectory() || (target->attribute & kAttrReadOnly))) return -1;
    if (!target) {
      target = std::make_shared<Node>(Node{leaf_, kAttrArchive, {}, {}});
      parent_->children.push_back(target);
    }
    // Copied, not moved, so the file can be read, written and committed again. An existing target
    // keeps its name, attribute and timestamp.
    target->content = replacementContent_;
    return 0;
  }

 private:
  std::string& content() { return replacement_ ? replacementContent_ : node_->content; }

  // The source the reader fetches from. It advances rawPosition_ by what it hands over and returns
  // 0 at or beyond the end. The lambda holds this, so it must not outlive the file.
  RawReader raw() {
    return [this](char* buffer, std::size_t size) -> std::ptrdiff_t {
      const std::string& data = content();
      if (rawPosition_ >= data.size()) return 0;
      const std::size_t n = std::min(size, data.size() - rawPosition_);
      std::memcpy(buffer, data.data() + rawPosition_, n);
      rawPosition_ += n;
      return static_cast<std::ptrdiff_t>(n);
    };
  }

  std::shared_ptr<FakeDos::State> state_;
  std::shared_ptr<Node> node_;
  std::shared_ptr<Node> parent_;
  std::string leaf_;
  bool replacement_ = false;
  std::string replacementContent_;
  DosTextReader reader_;
  std::size_t rawPosition_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- building

FakeDos::FakeDos() : state_(std::make_shared<State>()) {}
FakeDos::~FakeDos() = default;

void FakeDos::addFile(std::string_view path, std::string content, std::uint8_t attribute) {
  // Missing parents are created. A path that is invalid or names no last component, such as the
  // root, is ignored without a report.
  auto location = state_->locate(path, false, true);
  if (!location || location->leaf.empty()) return;
  if (!location->node) {
    location->node = std::make_shared<Node>(Node{location->leaf, attribute, {}, {}});
    location->parent->children.push_back(location->node);
  }
  location->node->attribute = attribute;
  location->node->content = std::move(content);
  // Matters when the path named a directory before: its entries go, and the node is now what the
  // attribute says.
  location->node->children.clear();
}

void FakeDos::addDirectory(std::string_view path, std::uint8_t attribute) {
  auto location = state_->locate(path, false, true);
  if (!location || location->leaf.empty()) return;
  if (!location->node) {
    location->node = std::make_shared<Node>(Node{location->leaf, attribute, {}, {}});
    location->parent->children.push_back(location->node);
  }
  // The directory bit is added whatever the caller passes. An existing directory keeps its
  // entries.
  location->node->attribute = static_cast<std::uint8_t>(attribute | kAttrDirectory);
}

bool FakeDos::remove(std::string_view path) {
  auto location = state_->locateForBuilding(path);
  // The empty-leaf test keeps a drive's root from being removed.
  if (!location || !location->node || location->leaf.empty()) return false;
  auto& siblings = location->parent->children;
  std::erase(siblings, location->node);
  // Directories below stay reachable from a current directory inside them,
  // as on a real disk, but are marked gone.
  std::vector<std::shared_ptr<Node>> pending{location->node};
  // Walks the subtree with a list of its own instead of recursion; location still holds the
  // removed node, so it is alive here.
  while (!pending.empty()) {
    auto node = pending.back();
    pending.pop_back();
    node->removed = true;
    for (const auto& c : node->children) pending.push_back(c);
  }
  return true;
}

bool FakeDos::setAttribute(std::string_view path, std::uint8_t attribute) {
  auto location = state_->locateForBuilding(path);
  if (!location || !location->node || location->leaf.empty()) return false;
  // Replaces the whole byte, so a directory stays one only if the new value has the directory bit.
  location->node->attribute = attribute;
  return true;
}

bool FakeDos::setTimestamp(std::string_view path, std::uint16_t time, std::uint16_t date) {
  auto location = state_->locateForBuilding(path);
  // Unlike setAttribute this accepts a path without a leaf, so the root can be stamped too.
  if (!location || !location->node) return false;
  location->node->time = time;
  location->node->date = date;
  return true;
}

std::optional<std::string> FakeDos::fileContent(std::string_view path) const {
  auto location = state_->locateForBuilding(path);
  if (!location || !location->node || location->node->isDirectory()) return std::nullopt;
  return location->node->content;
}

std::optional<std::uint8_t> FakeDos::attribute(std::string_view path) const {
  auto location = state_->locateForBuilding(path);
  if (!location || !location->node || location->leaf.empty()) return std::nullopt;
  return location->node->attribute;
}

bool FakeDos::exists(std::string_view path) const {
  auto location = state_->locateForBuilding(path);
  return location && location->node;
}

std::vector<std::string> FakeDos::directoryNames(std::string_view path) const {
  std::vector<std::string> names;
  auto location = state_->locateForBuilding(path);
  if (!location || !location->node || !location->node->isDirectory()) return names;
  for (const auto& c : location->node->children) names.push_back(c->name);
  return names;
}

void FakeDos::setSearchOrder(SearchOrder order) { state_->order = order; }
void FakeDos::setDriveCount(std::uint8_t count) {
  state_->driveCount = std::clamp<std::uint8_t>(count, 1, kMaxDrives);
  // When the current drive falls away, drive 0, which is A:, takes over.
  if (state_->currentDrive >= state_->driveCount) state_->currentDrive = 0;
}
void FakeDos::setCurrentDrive(std::uint8_t drive) {
  if (drive < state_->driveCount) state_->currentDrive = drive;
}
void FakeDos::setNoMedium(std::uint8_t drive, bool noMedium) {
  if (drive < kMaxDrives) state_->drives[drive].noMedium = noMedium;
}

void FakeDos::injectFault(Operation operation, int nthCall, Fault fault, bool persistent) {
  // The count starts from this moment, not from the calls already made; values below 1 are
  // ignored.
  if (nthCall < 1) return;
  state_->injections.push_back({operation, nthCall, fault, persistent});
}
void FakeDos::clearFaults() {
  // Call counts, recorded critical errors and drives without a medium stay as they are.
  state_->injections.clear();
  state_->diskSpace.reset();
}
void FakeDos::setDiskSpace(std::optional<std::uint64_t> bytes) { state_->diskSpace = bytes; }
int FakeDos::callCount(Operation operation) const {
  // Looked up with find, as the method is const and an operation never called has no entry.
  const auto it = state_->counts.find(operation);
  return it == state_->counts.end() ? 0 : it->second;
}
const std::vector<FakeDos::CriticalError>& FakeDos::criticalErrors() const { return state_->criticalErrors; }

void FakeDos::setFreeMemory(std::uint32_t bytes) { state_->freeMemory = bytes; }
void FakeDos::setCommandProcessor(bool present) { state_->commandProcessor = present; }
void FakeDos::setCommandHook(CommandHook hook) { state_->hook = std::move(hook); }
const std::vector<FakeDos::CommandRun>& FakeDos::commandRuns() const { return state_->runs; }
const std::map<std::string, std::string>& FakeDos::environment() const { return state_->environment; }
void FakeDos::setProgramPath(std::string path) { state_->programPath = std::move(path); }
int FakeDos::openFileCount() const { return state_->openFiles; }

// ---------------------------------------------------------------- services

int FakeDos::findFirstEntry(std::string_view pattern, std::uint8_t attributeMask, FoundEntry& entry) {
  // Gathers the matches at once and keeps them under an id, so files added or removed later do not
  // change a running search. A bad path gives 3 and no match gives 18, both without touching the
  // entry.
  State& s = *state_;
  if (s.faulted(Operation::Search)) return kPathNotFound;
  auto location = s.locate(pattern, true, false);
  if (!location || location->leaf.empty() || location->parent->removed) return kPathNotFound;
  const std::string_view namePattern = location->leaf;
  // The search returns normal files always; hidden, system and directory
  // entries only when the mask asks for them, volume labels only on request.
  const auto wanted = [&](std::uint8_t attribute) {
    // A label is judged by its own bit alone. For other entries each special bit must be in the
    // mask: a hidden directory is left out when the mask asks for directories only.
    if (attribute & kAttrVolume) return (attributeMask & kAttrVolume) != 0;
    const std::uint8_t special = attribute & (kAttrHidden | kAttrSystem | kAttrDirectory);
    return (special & ~attributeMask) == 0;
  };
  std::vector<SearchResult> results;
  // An empty parentPath means the root, which has no dot entries. They are added before the
  // children, so no search order moves them.
  if (!location->parentPath.empty() && wanted(kAttrDirectory)) {
    for (const char* dot : {".", ".."}) {
      if (matchesDosPattern(namePattern, dot)) {
        results.push_back({dot, kAttrDirectory, kDefaultTime, kDefaultDate, 0});
      }
    }
  }
  // A copy, so reversing or sorting leaves the order in the tree alone.
  std::vector<std::shared_ptr<Node>> children = location->parent->children;
  if (s.order == SearchOrder::ReverseInsertion) std::reverse(children.begin(), children.end());
  if (s.order == SearchOrder::ByName) {
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return upperAscii(a->name) < upperAscii(b->name); });
  }
  for (const auto& c : children) {
    const std::string name = upperAscii(c->name);
    if (!wanted(c->attribute) || !matchesDosPattern(namePattern, name)) continue;
    results.push_back({name, c->attribute, c->time, c->date,
                       c->isDirectory() ? 0u : static_cast<std::uint32_t>(c->content.size())});
  }
  if (results.empty()) return kNoMoreFiles;
  const std::uint32_t id = s.nextSearchId++;
  // Must come before the results are moved into the map. The stored index is 1 because the first
  // result is handed out here.
  fillEntry(entry, results.front());
  storeSearchState(entry, id, 1);
  s.searches.emplace(id, std::move(results));
  while (s.searches.size() > kKeptSearches) s.searches.erase(s.searches.begin());
  return 0;
}

int FakeDos::findNextEntry(FoundEntry& entry) {
  State& s = *state_;
  // The search itself is kept, so after a fault that fires once the same entry can be continued
  // from where it was.
  if (s.faulted(Operation::Search)) return kNoMoreFiles;
  std::uint32_t id = 0;
  std::uint32_t next = 0;
  std::memcpy(&id, entry.searchState, sizeof id);
  std::memcpy(&next, entry.searchState + sizeof id, sizeof next);
  // An id can be missing because the search ended or because newer ones pushed it out; either way
  // the caller sees an ordinary end.
  const auto it = s.searches.find(id);
  if (it == s.searches.end()) return kNoMoreFiles;
  if (next >= it->second.size()) {
    s.searches.erase(it);
    return kNoMoreFiles;
  }
  fillEntry(entry, it->second[next]);
  storeSearchState(entry, id, next + 1);
  return 0;
}

std::uint8_t FakeDos::getCurrentDrive() { return state_->currentDrive; }

std::uint8_t FakeDos::selectDrive(std::uint8_t drive) {
  if (drive < state_->driveCount) state_->currentDrive = drive;
  // The count comes back whether or not the drive was accepted, so a caller checks with
  // getCurrentDrive.
  return state_->driveCount;
}

int FakeDos::changeDirectory(std::string_view path) {
  State& s = *state_;
  if (s.faulted(Operation::ChangeDirectory)) return -1;
  auto location = s.locate(path, true, false);
  if (!location || !location->node || !location->node->isDirectory() || location->node->removed) return -1;
  // A leaf is appended to its parent's chain; without one the chain already ends in the wanted
  // directory. The change applies to the drive the path names, which need not be the current one,
  // and the current drive stays selected.
  auto walk = location->parentPath;
  if (!location->leaf.empty()) walk.push_back(location->node);
  location->drive->current = std::move(walk);
  return 0;
}

std::optional<std::string> FakeDos::getCurrentDirectory(int bufferSize) {
  State& s = *state_;
  if (s.faulted(Operation::CurrentDirectory)) return std::nullopt;
  const Drive& drive = s.drives[s.currentDrive];
  if (!s.ready(drive)) return std::nullopt;
  // A current directory removed under the program has no path any more.
  if (!drive.current.empty() && drive.current.back()->removed) return std::nullopt;
  std::string text(1, static_cast<char>('A' + s.currentDrive));
  text += ":\\";
  for (std::size_t i = 0; i < drive.current.size(); ++i) {
    // The root's text already ends in a backslash, so one is added only from the second directory
    // on: C:\GAMES\KX.
    if (i > 0) text += '\\';
    text += upperAscii(drive.current[i]->name);
  }
  // The size includes the closing zero: C:\GAMES has 8 characters, so 8 is refused and 9 is
  // enough.
  if (bufferSize <= 0 || text.size() >= static_cast<std::size_t>(bufferSize)) return std::nullopt;
  return text;
}

CriticalErrorHandler FakeDos::exchangeCriticalErrorHandler(CriticalErrorHandler handler) {
  // The previous handler goes back to the caller, who can put it in place again later.
  return std::exchange(state_->handler, std::move(handler));
}

std::uint32_t FakeDos::freeMemory() { return state_->freeMemory; }

std::unique_ptr<std::uint8_t[]> FakeDos::allocateMemory(std::size_t bytes) {
  // Each request is compared with the set figure by itself; a granted one does not lower it.
  if (bytes > state_->freeMemory) return nullptr;
  return DosServices::allocateMemory(bytes);
}

int FakeDos::runCommand(std::string_view line, std::string_view fileArgument) {
  State& s = *state_;
  // The blank between line and argument counts: 120 characters and an argument of 3 make 124.
  const std::size_t length = line.size() + (fileArgument.empty() ? 0 : 1 + fileArgument.size());
  int result = -1;
  if (s.commandProcessor && length <= kMaxCommandLine) {
    result = s.hook ? s.hook(*this, line, fileArgument) : 0;
  }
  // Refused commands are recorded too, with -1. The entry is added after the hook has run, so it
  // shows the environment as the hook left it, and commands the hook runs itself come before it.
  s.runs.push_back({std::string(line), std::string(fileArgument), result, s.environment});
  return result;
}

int FakeDos::setEnvironmentVariable(std::string_view assignment) {
  // The first equals sign divides, so A=B=C sets A to B=C. An empty value removes the variable.
  const std::size_t equals = assignment.find('=');
  if (equals == 0 || equals == std::string_view::npos) return -1;
  const std::string name(assignment.substr(0, equals));
  const std::string value(assignment.substr(equals + 1));
  if (value.empty()) {
    state_->environment.erase(name);
  } else {
    state_->environment[name] = value;
  }
  return 0;
}

std::unique_ptr<DosFile> FakeDos::openFile(std::string_view name, OpenMode mode) {
  State& s = *state_;
  if (s.faulted(Operation::Open)) return nullptr;
  auto location = s.locate(name, true, false);
  if (!location || location->leaf.empty() || hasWildcard(location->leaf) || location->parent->removed) {
    return nullptr;
  }
  auto node = location->node;
  // A read-only file is refused in each mode, since each of them allows writing.
  if (node && (node->isDirectory() || (node->attribute & (kAttrVolume | kAttrReadOnly)))) return nullptr;
  if (mode == OpenMode::CreateBinary) {
    if (!node) {
      node = std::make_shared<Node>(Node{location->leaf, kAttrArchive, {}, {}});
      location->parent->children.push_back(node);
    }
    // An existing file is emptied on opening, not on the first write, and keeps its node and so
    // its stored name and attribute.
    node->content.clear();
  } else if (!node) {
    return nullptr;
  }
  return std::make_unique<FakeFile>(state_, node, mode);
}

std::unique_ptr<DosFile> FakeDos::createReplacement(std::string_view name) {
  State& s = *state_;
  if (s.faulted(Operation::CreateReplacement)) return nullptr;
  auto location = s.locate(name, true, false);
  if (!location || location->leaf.empty() || hasWildcard(location->leaf) || location->parent->removed) {
    return nullptr;
  }
  const auto& node = location->node;
  if (node && (node->isDirectory() || (node->attribute & (kAttrVolume | kAttrReadOnly)))) return nullptr;
  // Takes the same refusals as openFile but changes nothing in the tree. The existing spelling of
  // the name is passed on, so Walk.kx opened as WALK.KX keeps it.
  return std::make_unique<FakeFile>(state_, location->parent, node ? node->name : location->leaf);
}

// The names as stored are the machine's host names: a name written in any
// letter case keeps it.
std::optional<std::string> FakeDos::hostNameFor(std::string_view name, std::string_view source) {
  State& s = *state_;
  auto location = s.locate(name, false, false);
  if (!location || location->leaf.empty()) return std::nullopt;
  std::string leaf = location->node ? location->node->name : location->leaf;
  // Holds when name is source with its end cut off, compared with letter case: CASE0\TILES.KX for
  // CASE0\TILES.KXS. The result is then cut from the source's host name.
  if (!name.empty() && name.size() < source.size() && source.substr(0, name.size()) == name) {
    const auto made = s.locate(source, false, false);
    if (made && made->node && made->node->name.size() > source.size() - name.size()) {
      // The same number of characters is dropped from the stored name: one off Tiles.KXS gives
      // Tiles.KX. The test above makes sure at least one character remains.
      leaf = made->node->name.substr(0, made->node->name.size() - (source.size() - name.size()));
      // A file already there under another letter case lends its spelling, so walk.kxs beside
      // WALK.kx gives WALK.kx.
      if (const auto existing = made->parent->child(leaf)) leaf = existing->name;
    }
  }
  return leaf;
}

std::unique_ptr<DosFile> FakeDos::createReplacementFor(std::string_view name, std::string_view source) {
  const auto leaf = hostNameFor(name, source);
  // Does the refusals, counts the call and lets an injected fault act. The file it gives is then
  // dropped for one that carries the host name.
  auto file = createReplacement(name);
  if (!file || !leaf) return file;
  // Needs no test, as createReplacement has just resolved the same path.
  const auto location = state_->locate(name, false, false);
  return std::make_unique<FakeFile>(state_, location->parent, *leaf);
}

std::optional<std::string> FakeDos::hostNameOf(std::string_view name) {
  const auto location = state_->locate(name, false, false);
  if (!location || !location->node || location->leaf.empty()) return std::nullopt;
  return location->node->name;
}

std::string FakeDos::programPath() { return state_->programPath; }

}  // namespace kinetor::dos
