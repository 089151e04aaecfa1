#include "cfsi/cfsi_verify.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "cfsi/index_passes.h"
#include "cfsi/path_set.h"
#include "engine/copy_range.h"
#include "engine/entry_paths.h"
#include "engine/extractor.h"
#include "engine/indexed_archive.h"
#include "format/archive_index.h"
#include "listing/texture_facts.h"
#include "platform/platform.h"
#include "util/path_levels.h"
#include "util/report.h"
#include "util/windows_names.h"

namespace {

std::string label(std::size_t number, const archive::Entry& entry) {
  return "entry " + std::to_string(number) + " (" +
         printable(entry.directory + entry.name) + ")";
}

std::string byteRange(std::int64_t start, std::int64_t end) {
  return "bytes " + std::to_string(start) + " to " + std::to_string(end);
}

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char kCannot[] = ", cannot be extracted";

// The number of levels of a path in normalEntryPath's form.
std::size_t levelCount(const std::string& normalPath) {
  return normalPath.empty()
             ? 0
             : 1 + static_cast<std::size_t>(
                       std::count(normalPath.begin(), normalPath.end(), '/'));
}

// The first level of the entry's path that may be a Windows short name
// (windows_names::mayBeShortName), or "": on a volume that keeps short
// names, the system may take it for another name of its folder, which the
// index cannot tell.
std::string shortNameLevel(const archive::Entry& entry) {
  const std::string path = normalEntryPath(entry.directory + entry.name);
  std::string found;
  forEachLevel(path, [&](std::size_t begin, std::size_t end) {
    const std::string level = path.substr(begin, end - begin);
    if (windows_names::mayBeShortName(level)) found = level;
    return found.empty();
  });
  return found;
}

// What a first pass over the index learns, to size the second's memory.
struct IndexShape {
  std::size_t entries = 0;
  std::size_t withData = 0;      // entries of a size above 0
  std::size_t folderLevels = 0;  // at most this many folders are made
};

// An entry's data range, 12 bytes, for the overlap notes.
struct Range {
  std::int32_t offset;
  std::uint32_t size;
  std::uint32_t entry;  // counted from 0
};

class Verifier {
 public:
  Verifier(const archive::Index& index, const IndexShape& shape)
      : index_(index),
        files_(shape.entries),
        folders_(shape.folderLevels),
        maxLevel_(platform::maxNameLength()) {
    ranges_.reserve(shape.withData);
  }

  // Checks the next entry of the index; findings are printed at once.
  void check(const archive::Entry& entry) {
    const auto number = static_cast<std::uint32_t>(checked_++);
    const EntryRefusal refusal =
        refusalOf(entry, index_.dataStart, index_.archiveSize);
    if (refusal.unsafePath) {
      problem(label(number + 1, entry) +
              ": unsafe path (a \"..\" level or a zero byte), cannot be "
              "extracted");
    } else if (!refusal.windowsProblem.empty()) {
      problem(label(number + 1, entry) + ": unsafe path on Windows (" +
              refusal.windowsProblem + ")" + kCannot);
    } else if (!platform::windowsPaths()) {
      const std::string why = windowsPathProblem(entry.directory, entry.name);
      if (!why.empty())
        note(label(number + 1, entry) + ": not portable to Windows (" + why +
             ")");
    }
    if (!refusal.refused() && platform::windowsPaths()) {
      const std::string alias = shortNameLevel(entry);
      if (!alias.empty())
        note(label(number + 1, entry) + ": \"" + printable(alias) +
             "\" has the shape of a Windows short name, and may name another "
             "file or folder of its folder");
    }
    // Extraction makes nothing, no folder and no file, for an entry it
    // refuses.
    if (!refusal.refused()) checkPath(entry, number);
    checkData(entry, number, !refusal.dataOutside);
  }

  bool overflowed() const { return files_.full() || folders_.full(); }

  // Finds each range that starts before the furthest end of the ranges
  // before it: every overlap is seen, and the count stays linear. Returns
  // them as (entry, the entry it overlaps) in index order; the paths are
  // checked and their memory given back first.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> overlaps() {
    files_ = PathSet(0);
    folders_ = PathSet(0);
    std::stable_sort(
        ranges_.begin(), ranges_.end(),
        [](const Range& a, const Range& b) { return a.offset < b.offset; });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    const Range* reach = nullptr;
    for (const Range& range : ranges_) {
      if (reach != nullptr && range.offset < end(*reach))
        found.push_back({range.entry, reach->entry});
      if (reach == nullptr || end(range) > end(*reach)) reach = &range;
    }
    std::vector<Range>().swap(ranges_);
    std::sort(found.begin(), found.end());
    return found;
  }

  // The note for |entry|, the |number|th from 0, whose data overlaps that of
  // entry |other|.
  void noteOverlap(const archive::Entry& entry, std::uint32_t number,
                   std::uint32_t other) {
    const std::int64_t start = archive::entryStart(index_.dataStart, entry);
    note(label(number + 1, entry) + ": data at " +
         byteRange(start, start + entry.size) + " overlaps entry " +
         std::to_string(other + 1));
  }

  void problem(const std::string& text) {
    std::cout << "problem: " << text << '\n';
    ++problems_;
  }
  void note(const std::string& text) {
    std::cout << "note: " << text << '\n';
    ++notes_;
  }
  std::size_t problems() const { return problems_; }
  std::size_t notes() const { return notes_; }

 private:
  static std::int64_t end(const Range& range) {
    return static_cast<std::int64_t>(range.offset) + range.size;
  }

  // An entry's output path as extraction walks it.
  struct Walk {
    const archive::Entry& entry;
    std::uint32_t number;  // counted from 0
    std::string normal;    // normalOutputPath, to print and to measure
    std::string path;      // its key, to compare: the same levels
    std::size_t made = 0;  // its first |made| levels are the directory's
    // The directory's last level when no "/" ends it, in normal form: the
    // folder made beside the entry's file, after the first |made| levels;
    // "" for none.
    std::string beside;
    std::string me() const { return label(number + 1, entry); }
  };

  // Follows extraction (OutputFolders::walk, then the file) along the
  // path of an entry it does not refuse, level by level, and says where it
  // stops; the folders made before are recorded all the same, and the file
  // when it is made.
  void checkPath(const archive::Entry& entry, std::uint32_t number) {
    Walk walk{entry, number, normalOutputPath(entry), {}, 0, {}};
    // Compared as this system's names compare: on Windows, letter case and
    // the spellings of one Windows name make no difference.
    walk.path = platform::fileNameKey(walk.normal);
    const std::size_t slash = entry.directory.rfind('/');
    walk.made = levelCount(normalEntryPath(
        entry.directory.substr(0, slash == std::string::npos ? 0 : slash + 1)));
    walk.beside = normalFolderPath(entry);
    if (levelCount(walk.beside) == walk.made) walk.beside.clear();
    const bool endsInFolder = endsInAFolder(entry);
    const std::size_t levels = levelCount(walk.normal);
    if (!walkFolders(walk, endsInFolder ? levels : levels - 1)) return;
    std::uint32_t other;
    if (endsInFolder) {
      problem(walk.me() + ": its path names a folder, not a file" + kCannot);
    } else if (platform::nameLength(walk.normal.substr(walk.normal.rfind('/') +
                                                       1)) > maxLevel_) {
      problem(walk.me() + tooLong());
    } else if (folders_.find(walk.path, &other)) {
      problem(walk.me() +
              (namesAFolder(entry)
                   ? std::string(": its path names a folder, not a file")
                   : ": its path is a folder made for entry " +
                         std::to_string(other + 1)) +
              kCannot);
    } else if (!files_.insert(walk.path, number, &other) && !files_.full()) {
      problem(walk.me() + ": same output path as entry " +
              std::to_string(other + 1));
    }
  }

  // The first |folders| levels of the walk: the directory's are made when
  // missing, the others (a "/" in the name) must be folders already. False,
  // with the problem printed, when extraction stops at one of them.
  bool walkFolders(const Walk& walk, std::size_t folders) {
    std::size_t level = 0, begin = 0;  // |begin|: the level's, in |normal|
    bool stopped = false;
    forEachLevel(walk.path, [&](std::size_t, std::size_t keyEnd) {
      if (level == folders) return false;  // the file's own level
      if (level == walk.made) makeBeside(walk);
      const std::size_t end =
          std::min(walk.normal.find('/', begin), walk.normal.size());
      if (!folderAt(walk, begin, end, walk.path.substr(0, keyEnd),
                    level < walk.made)) {
        stopped = true;
        return false;
      }
      ++level;
      begin = end + 1;
      return true;
    });
    if (stopped) return false;
    if (level == walk.made) makeBeside(walk);
    return true;
  }

  // The folder that walk.normal[begin, end) is the last level of, |key| to
  // compare: made when |make| says so and it is missing, otherwise there
  // already. False, with the problem printed, when extraction stops there.
  bool folderAt(const Walk& walk, std::size_t begin, std::size_t end,
                const std::string& key, bool make) {
    std::uint32_t other;
    if (platform::nameLength(walk.normal.substr(begin, end - begin)) >
        maxLevel_) {
      problem(walk.me() + tooLong());
    } else if (files_.find(key, &other)) {
      problem(walk.me() + ": the folder " +
              printable(walk.normal.substr(0, end)) +
              " on its path is the file of entry " + std::to_string(other + 1) +
              kCannot);
    } else if (make) {
      folders_.insert(key, walk.number, &other);
      return true;
    } else if (folders_.find(key, &other)) {
      return true;
    } else {
      problem(walk.me() + ": its name holds a \"/\" and leads into " +
              printable(parentOf(walk.normal)) +
              ", a folder no entry before it makes" + kCannot);
    }
    return false;
  }

  // The folder a directory without a final "/" makes beside its file, when
  // it can: a level too long, or a file there, leaves it unmade, and
  // extraction goes on.
  void makeBeside(const Walk& walk) {
    if (walk.beside.empty()) return;
    const std::string key = platform::fileNameKey(walk.beside);
    std::uint32_t other;
    if (platform::nameLength(walk.beside.substr(walk.beside.rfind('/') + 1)) <=
            maxLevel_ &&
        !files_.find(key, &other))
      folders_.insert(key, walk.number, &other);
  }

  std::string tooLong() const {
    return ": a level of its path is longer than the " +
           std::to_string(maxLevel_) + " bytes this system allows" + kCannot;
  }

  void checkData(const archive::Entry& entry, std::uint32_t number,
                 bool dataInside) {
    if (entry.size == 0) return;
    if (!dataInside) {
      problem(label(number + 1, entry) + ": " +
              archive::dataOutsideMessage(index_.dataStart, entry,
                                          "the archive", index_.archiveSize));
      return;
    }
    const std::int64_t start = archive::entryStart(index_.dataStart, entry);
    const std::int64_t end = start + entry.size;
    if (start < index_.indexEnd)
      note(label(number + 1, entry) + ": data at " + byteRange(start, end) +
           " overlaps the index (bytes 0 to " +
           std::to_string(index_.indexEnd) + ")");
    if (ranges_.size() < ranges_.capacity())
      ranges_.push_back({entry.offset, entry.size, number});
  }

  const archive::Index& index_;
  PathSet files_;    // output paths of the files made so far
  PathSet folders_;  // folders made so far
  std::vector<Range> ranges_;
  std::size_t maxLevel_;
  std::size_t checked_ = 0;
  std::size_t problems_ = 0;
  std::size_t notes_ = 0;
};

// The checks of every entry, then the overlap notes, each in a pass of its
// own so that the paths' memory is given back before the notes' is taken.
bool checkEntries(const std::string& archivePath, const archive::Index& index,
                  const IndexShape& shape, Verifier* verifier,
                  std::string* error) {
  // More paths than the first pass counted room for: not the same index.
  if (!eachEntryAgain(archivePath, index, shape.entries, error,
                      [&](const archive::Entry& entry, std::uint32_t) {
                        verifier->check(entry);
                        return !verifier->overflowed();
                      }))
    return false;
  const auto overlaps = verifier->overlaps();
  if (overlaps.empty()) return true;
  std::size_t next = 0;
  return eachEntryAgain(
      archivePath, index, shape.entries, error,
      [&](const archive::Entry& entry, std::uint32_t number) {
        for (; next < overlaps.size() && overlaps[next].first == number; ++next)
          verifier->noteOverlap(entry, number, overlaps[next].second);
        return true;
      });
}

// A note for each entry with the extension "dds" whose bytes are not a
// well-formed DDS texture (readDdsHeader's checks against the entry's
// size), in one more pass that reads each such entry's first bytes. The
// archive still extracts: only a viewer or the game would stumble.
bool noteBrokenTextures(const std::string& archivePath,
                        const archive::Index& index, const IndexShape& shape,
                        Verifier* verifier, std::string* error) {
  std::int64_t size = -1;
  const int fd = openIndexedArchive(archivePath, index, &size, error);
  if (fd < 0) return false;
  std::string head, why;
  const bool same = eachEntryAgain(
      archivePath, index, shape.entries, error,
      [&](const archive::Entry& entry, std::uint32_t number) {
        // Data outside the archive is a problem of its own already.
        if (extensionOf(entry.name) != "dds" ||
            !archive::dataInsideArchive(index.dataStart, entry, size))
          return true;
        texture::DdsInfo info;
        if (!readEntryBytes(fd, index.dataStart, size, entry, 0,
                            texture::kDdsMaxHeaderBytes, &head, &why) ||
            !texture::readDdsHeader(
                reinterpret_cast<const std::uint8_t*>(head.data()), head.size(),
                entry.size, &info, &why))
          verifier->note(label(number + 1, entry) +
                         ": not a well-formed DDS texture (" + why + ")");
        return true;
      });
  platform::closeFile(fd);
  return same;
}

}  // namespace

int runVerify(const std::string& archivePath) {
  // First pass: whether the index is whole, where the data area starts, and
  // how much the checks will hold; no entry is kept.
  archive::Index index;
  IndexShape shape;
  std::string lastDirectory;
  bool first = true;
  std::string error;
  const archive::IndexStatus status = archive::readIndex(
      archivePath, &index, &error, [&](const archive::Entry& entry) {
        ++shape.entries;
        if (entry.size > 0) ++shape.withData;
        if (first || entry.directory != lastDirectory) {
          // Consecutive entries of one directory make the same folders.
          first = false;
          lastDirectory = entry.directory;
          shape.folderLevels += levelCount(normalFolderPath(entry));
        }
        return false;
      });
  // An incomplete index is a finding like the others.
  if (status == archive::IndexStatus::kUnopenable) {
    archive::reportIndexStatus(archivePath, status, error, nullptr);
    return 1;
  }
  Verifier verifier(index, shape);
  if (status != archive::IndexStatus::kComplete) {
    verifier.problem(error);
  } else if (!checkEntries(archivePath, index, shape, &verifier, &error) ||
             !noteBrokenTextures(archivePath, index, shape, &verifier,
                                 &error)) {
    verifier.problem(error);
  }
  std::cout << printable(archivePath) << ": "
            << count(shape.entries, "entry", "entries") << ", "
            << count(verifier.problems(), "problem", "problems") << ", "
            << count(verifier.notes(), "note", "notes") << '\n';
  if (!standardOutputWritten()) return 1;
  return verifier.problems() == 0 ? 0 : 1;
}
