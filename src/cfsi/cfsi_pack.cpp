#include "cfsi/cfsi_pack.h"

#include "cfsi/path_set.h"
#include "cfsi/png_edits.h"
#include "cfsi/source_tree.h"
#include "engine/copy_range.h"
#include "engine/entry_paths.h"
#include "engine/indexed_archive.h"
#include "format/archive_index.h"
#include "format/archive_writer.h"
#include "platform/platform.h"
#include "util/report.h"

namespace {

std::string systemError(const std::string& what) {
  return what + ": " + platform::lastErrorText();
}

std::string withoutTrailingSlashes(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return trimmed;
}

// A pack must never read what it writes: an output inside the tree would be
// packed into the next run's archive (or, with --like, be taken for an
// edited entry), and an output that is the old archive would be destroyed
// while it is still the source.
bool checkPlaces(const PackOptions& options, std::string* error) {
  platform::FileKind dirKind;
  if (!platform::kindOf(options.dir, &dirKind)) {
    *error = systemError("cannot read " + printable(options.dir));
    return false;
  }
  if (dirKind != platform::FileKind::kFolder) {
    *error = printable(options.dir) + ": not a folder";
    return false;
  }
  const std::string& output = options.output;
  if (output.empty() || platform::isFolderSeparator(output.back())) {
    *error = "-o " + printable(output) + ": not a file name";
    return false;
  }
  const std::size_t slash = platform::lastFolderSeparator(output);
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                          : output.substr(0, slash);
  std::string dirReal, parentReal;
  if (!platform::canonicalPath(options.dir, &dirReal)) {
    *error = systemError("cannot read " + printable(options.dir));
    return false;
  }
  if (!platform::canonicalPath(parent, &parentReal)) {
    *error = systemError("cannot write " + printable(output));
    return false;
  }
  const std::string outputReal =
      (parentReal == "/" ? "" : parentReal) + "/" + output.substr(slash + 1);
  const std::string dirPrefix = dirReal == "/" ? "/" : dirReal + "/";
  if (outputReal.compare(0, dirPrefix.size(), dirPrefix) == 0) {
    *error = "the archive " + printable(output) + " would be inside " +
             printable(options.dir) +
             ", the folder being packed; write it somewhere else";
    return false;
  }
  if (!options.like.empty() && platform::sameFile(options.like, output)) {
    *error = printable(output) + " is the archive being repacked (" +
             printable(options.like) +
             "); write the new one under another name";
    return false;
  }
  return true;
}

// Why |file| could not take the place of |output|: |err| is the reason
// |doing| ("cannot write") failed. The pack never writes through a link,
// nor over a device or a folder.
std::string outputFailure(const std::string& output,
                          const platform::OutputFile& file, int err,
                          const char* doing) {
  if (err == platform::kNotARegularFile)
    return printable(output) + ": is a " + platform::kindName(file.refused()) +
           ", not a regular file; it is left as it is";
  return std::string(doing) + " " + printable(output) + ": " +
         platform::errorText(err);
}

// Opens |file| to take the place of |output|, or says why it cannot.
bool openOutput(const std::string& output, platform::OutputFile* file,
                std::string* error) {
  const int err = file->replace(output);
  if (err != 0)
    *error = outputFailure(output, *file, err, "cannot create a file beside");
  return err == 0;
}

// Puts the complete |file| at |output|, or says why it cannot.
bool commitOutput(const std::string& output, platform::OutputFile* file,
                  std::string* error) {
  const int err = file->commit();
  if (err != 0) *error = outputFailure(output, *file, err, "cannot write");
  return err == 0;
}

bool writeZeros(int fd, std::uint64_t n, std::string* error) {
  static const char zeros[archive::kDataAlignment] = {};
  while (n > 0) {
    const std::size_t chunk = n < sizeof zeros ? n : sizeof zeros;
    if (!writeAll(fd, zeros, chunk, error)) return false;
    n -= chunk;
  }
  return true;
}

// Copies the tree's file |file| below |root|, |expected| bytes long, to
// |out|.
bool copyFromFile(const std::string& root, const TreeFile& file,
                  std::uint64_t expected, int out, std::string* error) {
  std::int64_t size;
  const int in = openTreeFile(root, file, &size, error);
  if (in < 0) return false;
  // The index already gives the size the file had when the tree was
  // listed, so a file that changes size fails the pack, whether it changed
  // before the copy or during it (the copy then runs short, or the file
  // ends up longer than what was copied); the message names the file.
  const auto sameSize = [&] {
    std::int64_t now;
    return platform::sizeOfOpenFile(in, &now) &&
           static_cast<std::uint64_t>(now) == expected;
  };
  bool ok = static_cast<std::uint64_t>(size) == expected &&
            copyRange(in, 0, expected, out, error) && sameSize();
  if (!ok) {
    *error = printable(shownPath(root, file)) + ": " +
             (sameSize() ? *error : "changed size while being packed");
  }
  platform::closeFile(in);
  return ok;
}

// Writes the planned archive with each entry's bytes from its file below
// |root|.
bool writeArchive(const std::string& output,
                  const archive::PlannedArchive& plan, const std::string& root,
                  const std::vector<TreeFile>& files, std::string* error) {
  platform::OutputFile file;
  bool ok =
      openOutput(output, &file, error) &&
      writeAll(file.descriptor(), plan.index.data(), plan.index.size(),
               error) &&
      writeZeros(file.descriptor(), plan.dataStart - plan.index.size(), error);
  std::uint64_t position = 0;  // in the data area
  for (std::size_t i = 0; ok && i < files.size(); ++i) {
    ok = writeZeros(file.descriptor(), plan.dataOffsets[i] - position, error) &&
         copyFromFile(root, files[i], files[i].size, file.descriptor(), error);
    position = plan.dataOffsets[i] + files[i].size;
  }
  return ok && commitOutput(output, &file, error);
}

// Lists the files below |root| as the entries' sources, warning about what
// is skipped. Returns false, after saying why, when the tree cannot be read.
bool listSources(const std::string& root, std::vector<TreeFile>* files) {
  std::vector<std::string> skipped;
  std::string error;
  if (!listTree(root, files, &skipped, &error)) {
    reportError(error + "; no archive written");
    return false;
  }
  for (const std::string& line : skipped) reportWarning(line);
  return true;
}

// Plans the archive of |entries| with planArchive's rules, writes it with
// each entry's bytes from its file of |files| below |root|, and says why
// when it cannot. Returns whether the archive was written.
bool planAndWrite(const PackOptions& options,
                  const std::vector<archive::PlannedEntry>& entries,
                  const std::string& root, const std::vector<TreeFile>& files) {
  archive::PlannedArchive plan;
  std::string error;
  if (!archive::planArchive(std::string(archive::kLeadingBytes, '\0'), entries,
                            &plan, &error)) {
    reportError(printable(error) +
                "; the archive cannot hold it, no archive written");
    return false;
  }
  if (!writeArchive(options.output, plan, root, files, &error)) {
    reportError(error + "; no archive written");
    return false;
  }
  return true;
}

int packTree(const PackOptions& options, const std::string& root) {
  std::vector<TreeFile> files;
  if (!listSources(root, &files)) return 1;
  std::vector<archive::PlannedEntry> entries;
  std::uint64_t bytes = 0;
  for (const TreeFile& file : files) {
    entries.push_back({file.directory, file.name, file.size});
    bytes += file.size;
  }
  if (!planAndWrite(options, entries, root, files)) return 1;
  reportInfo(std::to_string(files.size()) +
             (files.size() == 1 ? " file, " : " files, ") +
             std::to_string(bytes) + " bytes packed into " +
             printable(options.output));
  return 0;
}

// Repacks an old archive in two passes over its index, holding no entry:
// the first writes the new index as the old one is read (the same records
// and names; offsets and sizes of the new layout), the second the data.
// Both passes take the same decisions, from the same tree listing.
class Repacker : public archive::IndexVisitor {
 public:
  Repacker(const PackOptions& options, const std::string& root,
           const archive::IndexPositions& old, TreeLookup* tree,
           const PngEdits* edits, int oldFd, int out)
      : options_(options),
        root_(root),
        old_(old),
        tree_(tree),
        edits_(edits),
        oldFd_(oldFd),
        out_(out) {}

  // Starts a pass: the index when |data| is false, the data otherwise.
  void startPass(bool data) {
    data_ = data;
    entries_ = fromTree_ = 0;
    nextOffset_ = position_ = 0;
  }

  void leadingBytes(const std::string& bytes) override {
    if (!data_) buffer_ += bytes;
  }
  void directoryRecord(const std::string& name, unsigned count) override {
    if (!data_) archive::appendDirectoryHeader(&buffer_, name, count);
  }
  void terminatingRecord(const std::string& name) override {
    if (!data_) archive::appendDirectoryHeader(&buffer_, name, 0);
  }
  void fileRecord(archive::Entry& entry, std::uint32_t storedOffset) override;

  // Writes what the index pass left in its buffer. False on a failure.
  bool flush() {
    if (failed_) return false;
    if (!writeAll(out_, buffer_.data(), buffer_.size(), &error_)) {
      failed_ = true;
      return false;
    }
    buffer_.clear();
    return true;
  }

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  std::size_t entries() const { return entries_; }
  std::size_t fromTree() const { return fromTree_; }

 private:
  void fail(const std::string& error) {
    if (!failed_) error_ = error;
    failed_ = true;
  }

  const PackOptions& options_;
  const std::string& root_;
  const archive::IndexPositions& old_;
  TreeLookup* tree_;
  const PngEdits* edits_;
  int oldFd_;
  int out_;
  bool data_ = false;
  bool failed_ = false;
  std::string error_;
  std::string buffer_;
  std::size_t entries_ = 0;
  std::size_t fromTree_ = 0;
  std::uint64_t nextOffset_ = 0;  // where the next entry's data goes
  std::uint64_t position_ = 0;    // how much of the data area is written
};

void Repacker::fileRecord(archive::Entry& entry, std::uint32_t storedOffset) {
  ++entries_;
  if (failed_) return;
  std::vector<const TreeFile*> ambiguous;
  const TreeFile* file = tree_->find(entry, &ambiguous);
  const std::string path = entry.directory + entry.name;
  if (!ambiguous.empty()) {
    std::string names;
    for (const TreeFile* candidate : ambiguous)
      names += (names.empty() ? "" : " and ") +
               printable(root_ + "/" + candidate->directory + candidate->name);
    fail(names + " are one name on this system and none is spelt as entry " +
         std::to_string(entries_) + " (" + printable(path) +
         "): rename or remove all but one");
    return;
  }
  std::uint64_t size = entry.size;
  // A texture taken from its PNG keeps its size (same format and sizes).
  const bool fromPng = file == nullptr && edits_->takes(entries_);
  if (file != nullptr) {
    size = file->size;
    ++fromTree_;
  } else if (fromPng) {
    ++fromTree_;
  } else if (!archive::dataInsideArchive(old_.dataStart, entry,
                                         old_.archiveSize)) {
    fail("entry " + std::to_string(entries_) + " (" + printable(path) +
         ") of " + printable(options_.like) +
         ": its data lies outside the archive and " + printable(options_.dir) +
         " has no file for it");
    return;
  }
  const std::uint64_t offset = nextOffset_;
  nextOffset_ = offset + size;
  nextOffset_ += static_cast<std::uint64_t>(
      archive::alignmentGap(static_cast<std::int64_t>(nextOffset_)));
  if (!data_) {
    // The ignored top bits of the offset are kept as they were.
    std::string error;
    if (!archive::appendCheckedFileRecord(&buffer_, entry.name, offset, size,
                                          storedOffset, path, &error)) {
      fail(printable(error) + "; the archive cannot hold it");
    } else if (buffer_.size() >= 64 * 1024) {
      flush();
    }
    return;
  }
  if (!writeZeros(out_, offset - position_, &error_)) {
    failed_ = true;
    return;
  }
  if (file != nullptr) {
    if (!copyFromFile(root_, *file, size, out_, &error_)) failed_ = true;
  } else if (fromPng) {
    if (!edits_->write(entries_, entry, out_, &error_)) failed_ = true;
  } else if (!copyRange(oldFd_, archive::entryStart(old_.dataStart, entry),
                        size, out_, &error_)) {
    error_ = printable(options_.like) + ": " + error_;
    failed_ = true;
  }
  position_ = offset + size;
}

// Reads where the stretches of the archive |like| lie into |old|, and opens
// it for its data: the file whose index was read, or none. Returns the
// descriptor, or -1 with |error| saying why.
int openOldArchive(const std::string& like, archive::IndexPositions* old,
                   std::string* error) {
  archive::IndexVisitor nothing;
  if (archive::readIndex(like, &nothing, old, error) !=
      archive::IndexStatus::kComplete) {
    *error = printable(like) + ": " + *error;
    return -1;
  }
  std::int64_t size;
  return openIndexedArchive(like, *old, &size, error);
}

// Writes the new archive through |repacker| in two passes over the old
// index: the index first (with the gap before the data area), then the data.
// Each pass reads the index again and must find the one |old| describes.
// Returns false with |error| saying why; sets |entries| to the count.
bool writeInTwoPasses(const std::string& like,
                      const archive::IndexPositions& old, Repacker* repacker,
                      int out, std::size_t* entries, std::string* error) {
  *entries = 0;
  for (const bool data : {false, true}) {
    repacker->startPass(data);
    archive::IndexPositions again;
    std::string passError;
    const archive::IndexStatus status =
        archive::readIndex(like, repacker, &again, &passError);
    const bool sameEntries = !data || repacker->entries() == *entries;
    *entries = repacker->entries();
    const bool written =
        data || (repacker->flush() &&
                 writeZeros(out, old.dataStart - old.indexEnd, error));
    if (repacker->failed()) {
      *error = repacker->error();
      return false;
    }
    if (!written) return false;  // |error| says why
    if (!archive::readAsBefore(like, status, passError, again, sameEntries, old,
                               error))
      return false;
  }
  return true;
}

// How much the encoded PNGs changed, as " (4 of 131072 blocks changed)":
// blocks of block formats, pixels of the other layouts.
std::string changedSummary(const PngEdits& edits) {
  std::string parts;
  for (bool blocks : {true, false}) {
    const texture::EditCount count = edits.changedUnits(blocks);
    if (count.total == 0) continue;
    parts += (parts.empty() ? "" : ", ") + std::to_string(count.changed) +
             " of " + std::to_string(count.total) +
             (blocks ? " blocks" : " pixels");
  }
  return parts.empty() ? "" : " (" + parts + " changed)";
}

// What the PNGs did, for the summary line: "" when none was taken.
std::string pngSummary(const PngEdits& edits) {
  if (edits.taken() == 0) return "";
  return "; " + std::to_string(edits.taken()) +
         (edits.taken() == 1 ? " PNG" : " PNGs") +
         " taken: " + std::to_string(edits.unchanged()) +
         " unchanged (old bytes kept), " + std::to_string(edits.encoded()) +
         " encoded" + changedSummary(edits);
}

int repackLike(const PackOptions& options, const std::string& root) {
  std::string error;
  archive::IndexPositions old;
  const int oldFd = openOldArchive(options.like, &old, &error);
  if (oldFd < 0) {
    reportError(error + "; no archive written");
    return 1;
  }
  std::vector<TreeFile> files;
  platform::OutputFile file;
  if (!listSources(root, &files)) {
    platform::closeFile(oldFd);
    return 1;
  }
  PngEdits edits(root, options.like, old, oldFd, files, options.fast,
                 options.remakeMips);
  if (!edits.plan()) {
    platform::closeFile(oldFd);
    return 1;
  }
  if (!openOutput(options.output, &file, &error)) {
    platform::closeFile(oldFd);
    reportError(error + "; no archive written");
    return 1;
  }
  TreeLookup tree(files);
  Repacker repacker(options, root, old, &tree, &edits, oldFd,
                    file.descriptor());
  std::size_t entries = 0;
  bool ok = writeInTwoPasses(options.like, old, &repacker, file.descriptor(),
                             &entries, &error);
  platform::closeFile(oldFd);
  if (ok) ok = commitOutput(options.output, &file, &error);
  if (!ok) {
    reportError(error + "; no archive written");
    return 1;
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!tree.used(i) && !edits.uses(&files[i]))
      reportWarning(printable(root + "/" + files[i].directory + files[i].name) +
                    ": not listed in " + printable(options.like) +
                    ", not added");
  reportInfo(std::to_string(entries) + (entries == 1 ? " entry" : " entries") +
             " packed into " + printable(options.output) + ": " +
             std::to_string(repacker.fromTree()) + " from " +
             printable(options.dir) + ", " +
             std::to_string(entries - repacker.fromTree()) + " from " +
             printable(options.like) + pngSummary(edits));
  return 0;
}

}  // namespace

int runPack(const PackOptions& options) {
  std::string error;
  if (!checkPlaces(options, &error)) {
    reportError(error);
    return 1;
  }
  const std::string root = withoutTrailingSlashes(options.dir);
  return options.like.empty() ? packTree(options, root)
                              : repackLike(options, root);
}
