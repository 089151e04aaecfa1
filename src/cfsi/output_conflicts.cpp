#include "cfsi/output_conflicts.h"

#include <algorithm>
#include <string_view>

#include "engine/entry_paths.h"
#include "platform/platform.h"
#include "util/path_levels.h"
#include "util/windows_names.h"

namespace {

constexpr std::size_t kMinSlots = 1024;
constexpr std::size_t kMaxSlots = std::size_t{1} << 16;  // 2 MiB of slots

// The names of a folder are recorded under the folder's own key with these
// bits flipped: no hashing per entry, and under a key no one knows, a
// path's key equals another's with them flipped by chance alone.
constexpr std::uint64_t kNamesOf = 0x9e3779b97f4a7c15ULL;

// |path| in normalEntryPath's form (every spelling of one path the same),
// as the system's file names key it (platform::fileNameKey), then with ASCII
// letters in lower case and each level's trailing full
// stops and spaces dropped, for file systems that take those spellings for
// one name too. A level of nothing else stays a level, as ".". The levels
// are those of normalEntryPath(path), one for one.
std::string comparable(const std::string& path) {
  const std::string normal = platform::fileNameKey(normalEntryPath(path));
  std::string out;
  out.reserve(normal.size());
  std::size_t start = 0;
  while (start < normal.size()) {
    std::size_t end = normal.find('/', start);
    if (end == std::string::npos) end = normal.size();
    std::size_t last = end;
    while (last > start && (normal[last - 1] == '.' || normal[last - 1] == ' '))
      --last;
    if (!out.empty()) out += '/';
    if (last == start) out += '.';
    for (std::size_t i = start; i < last; ++i) {
      const char c = normal[i];
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    start = end + 1;
  }
  return out;
}

std::size_t tableSize(std::size_t entries) {
  std::size_t size = kMinSlots;
  while (size < kMaxSlots && size * 2 < entries) size *= 2;
  return size;
}

}  // namespace

OutputConflicts::OutputConflicts(std::size_t entries)
    : slots_(tableSize(entries)),
      mask_(slots_.size() - 1),
      rootKey_(hash_(std::string_view())) {}

void OutputConflicts::describeDirectory(const std::string& directory) {
  directory_ = directory;
  haveDirectory_ = true;
  directoryEndsInSlash_ = !directory.empty() && directory.back() == '/';
  folderUses_.clear();
  folderKeys_.clear();
  const std::string key = comparable(directory);
  const std::string spelling = normalEntryPath(directory);
  std::uint64_t parent = rootKey_;
  if (!key.empty()) {
    std::size_t spellingEnd = 0;
    forEachLevel(key, [&](std::size_t begin, std::size_t end) {
      spellingEnd = spelling.find('/', spellingEnd + 1);
      if (spellingEnd == std::string::npos) spellingEnd = spelling.size();
      const std::uint64_t level = hash_(std::string_view(key.data(), end));
      const bool alias =
          windows_names::mayBeShortName(key.substr(begin, end - begin));
      folderUses_.push_back(
          {level, hash_(std::string_view(spelling.data(), spellingEnd)),
           false});
      folderUses_.push_back({parent ^ kNamesOf, 0, alias});
      folderKeys_.push_back(level);
      parent = level;
      return true;
    });
  }
  directoryKey_ = parent;
}

// A path may be recorded in any of the kWays slots of its bucket. A new
// record takes the one of them whose record was used least recently, so that
// what a slot gives up is almost always long finished, and a wait for it
// costs nothing: only when every slot of the bucket was used by the last few
// hundred entries does one of those give up its place.
OutputConflicts::Slot* OutputConflicts::bucketOf(std::uint64_t key) {
  return &slots_[key & mask_ & ~std::size_t{kWays - 1}];
}

OutputConflicts::Slot* OutputConflicts::find(Slot* bucket, std::uint64_t key) {
  for (std::size_t i = 0; i < kWays; ++i)
    if (bucket[i].key == key) return &bucket[i];
  return nullptr;
}

std::uint32_t OutputConflicts::waitFor(const Use& use) {
  Slot* bucket = bucketOf(use.key);
  // Any slot of the bucket may have given up an earlier record of this path.
  std::uint32_t after = 0;
  for (std::size_t i = 0; i < kWays; ++i)
    after = std::max(after, bucket[i].givenUp);
  const Slot* slot = find(bucket, use.key);
  if (slot == nullptr) return after;
  after = std::max(after, slot->lastWriter);
  if (use.exclusive) return std::max(after, slot->lastMaker);
  // The last maker spelled otherwise than this use.
  return std::max(after, slot->lastMaker != 0 && slot->spelling != use.spelling
                             ? slot->lastMaker
                             : slot->lastOtherSpelling);
}

void OutputConflicts::record(const Use& use, std::uint32_t self) {
  Slot* bucket = bucketOf(use.key);
  Slot* slot = find(bucket, use.key);
  if (slot == nullptr) {
    const auto lastUse = [](const Slot& s) {
      return std::max(s.lastWriter, s.lastMaker);
    };
    slot = bucket;
    for (std::size_t i = 1; i < kWays; ++i)
      if (lastUse(bucket[i]) < lastUse(*slot)) slot = &bucket[i];
    const std::uint32_t givenUp = std::max(slot->givenUp, lastUse(*slot));
    *slot = Slot();
    slot->key = use.key;
    slot->givenUp = givenUp;
  }
  if (use.exclusive) {
    slot->lastWriter = self;
    return;
  }
  if (slot->lastMaker != 0 && slot->spelling != use.spelling)
    slot->lastOtherSpelling = slot->lastMaker;
  slot->lastMaker = self;
  slot->spelling = use.spelling;
}

std::size_t OutputConflicts::add(const archive::Entry& entry) {
  const std::uint32_t self = ++count_;  // this entry's index + 1
  if (!haveDirectory_ || entry.directory != directory_)
    describeDirectory(entry.directory);
  std::vector<Use>& uses = uses_;
  uses = folderUses_;

  // The file's path is written. The levels of it that the entry does not
  // make itself are needed as they are (a "/" in the name). Both are
  // exclusive uses; the levels it makes are shared ones. Each level is also
  // one of the names of its folder.
  const std::string path = comparable(entry.directory + entry.name);
  const std::string_view name = entry.name;
  if (directoryEndsInSlash_ && !name.empty() && name != "." &&
      name.find('/') == std::string_view::npos) {
    // The common case, a plain name below the directory's folders: only its
    // own level is new.
    uses.push_back({hash_(path), 0, true});
    uses.push_back(
        {directoryKey_ ^ kNamesOf, 0,
         windows_names::mayBeShortName(path.substr(path.rfind('/') + 1))});
  } else if (!path.empty()) {
    std::uint64_t parent = rootKey_;
    forEachLevel(path, [&](std::size_t begin, std::size_t end) {
      const std::uint64_t level = hash_(std::string_view(path.data(), end));
      const bool made = end != path.size() &&
                        std::find(folderKeys_.begin(), folderKeys_.end(),
                                  level) != folderKeys_.end();
      if (!made) {
        uses.push_back({level, 0, true});
        uses.push_back(
            {parent ^ kNamesOf, 0,
             windows_names::mayBeShortName(path.substr(begin, end - begin))});
      }
      parent = level;
      return true;
    });
  }

  std::uint32_t after = 0;
  for (const Use& use : uses) after = std::max(after, waitFor(use));
  // Recorded only now, so that an entry never waits for itself.
  for (const Use& use : uses) record(use, self);
  return after;
}
