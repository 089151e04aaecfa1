/*
 * Checks archive entries against the refusal rules and writes them to output files through one
 * descriptor, opened once for the extractor's life. The constructor opens the archive and compares
 * it with the file the index was read from, recording failure in archiveSize_ and openError_ and a
 * different file in replaced_. extract, readEntry and extractBytes each call admit first. They
 * then either read the entry's bytes or hand the write to place, which gets a folder from
 * OutputFolders and calls writeFile to create, fill and commit the file. folders_ is the only
 * state that changes as entries are written.
 */
#include "engine/extractor.h"

#include <cerrno>

#include "engine/copy_range.h"
#include "engine/entry_paths.h"
#include "engine/indexed_archive.h"
#include "format/archive_index.h"
#include "util/report.h"

// Every check runs, so a refusal can carry several reasons. The Windows check is skipped for an
// already unsafe path, and runs only where platform::windowsPaths is true.
EntryRefusal refusalOf(const archive::Entry& entry, std::int64_t dataStart,
                       std::int64_t archiveSize) {
  EntryRefusal refusal;
  refusal.unsafePath = !isSafeEntryPath(entry.directory, entry.name);
  if (!refusal.unsafePath && platform::windowsPaths())
    refusal.windowsProblem = windowsPathProblem(entry.directory, entry.name);
  refusal.dataOutside =
      !archive::dataInsideArchive(dataStart, entry, archiveSize);
  return refusal;
}

EntryExtractor::EntryExtractor(const std::string& archivePath,
                               std::int64_t dataStart,
                               const platform::FileIdentity& identity,
                               std::int64_t archiveSize)
    : archivePath_(archivePath), dataStart_(dataStart), identity_(identity) {
  // Only an index that was read can be compared with; without one, every
  // entry with data fails anyway.
  if (dataStart < 0) {
    // With no index, no identity can be compared; the file is still opened, so an entry of size 0
    // can pass admit and an open failure is reported as such.
    fd_ = platform::openRegularFile(archivePath, &archiveSize_);
    if (fd_ < 0) {
      openError_ = platform::lastErrorText();
      // admit reads a negative archiveSize_ as an archive that could not be opened and reports
      // openError_ for any entry with data.
      archiveSize_ = -1;
    }
    return;
  }
  archive::IndexPositions indexed;
  indexed.identity = identity;
  indexed.archiveSize = archiveSize;
  // openIndexedArchive fills fd_, archiveSize_ and openError_. An unopenable archive gets size -1
  // for admit's test, and a replaced one sets replaced_, so admit refuses every entry.
  switch (openIndexedArchive(archivePath, indexed, &fd_, &archiveSize_,
                             &openError_)) {
    case IndexedArchive::kSame:
      break;
    case IndexedArchive::kUnopenable:
      archiveSize_ = -1;
      break;
    case IndexedArchive::kReplaced:
      replaced_ = true;
      break;
  }
}

EntryExtractor::~EntryExtractor() {
  // fd_ stays -1 when no open succeeded.
  if (fd_ >= 0) platform::closeFile(fd_);
}

bool EntryExtractor::writeFile(const platform::Folder& folder,
                               const std::string& fileName,
                               const std::string& outputPath,
                               std::int64_t start, std::uint32_t size,
                               const std::string* bytes, std::string* error) {
  // Made at the path itself when the name is free, which is the common
  // case and costs nothing more; only something already there makes the
  // file go beside it first.
  platform::OutputFile file;
  // The non-replacing create comes first; EEXIST means something already has the name and its kind
  // decides what follows.
  int err = file.create(folder, fileName, false);
  if (err == EEXIST) {
    platform::FileIdentity there;
    switch (platform::kindAt(folder, fileName, &there)) {
      case platform::FileKind::kFolder:
        // The folder is kept, and the failure is reported below with the system's text for EISDIR.
        err = EISDIR;
        break;
      case platform::FileKind::kFile:
        // Comparing identities catches the archive under any name, hard links included, so it is
        // never replaced while its bytes are being read.
        if (there == identity_) {
          *error = printable(outputPath) +
                   ": is the archive being extracted, not overwritten";
          return false;
        }
        // The second create, with true, is the replacing form that step 4 in the header describes.
        err = file.create(folder, fileName, true);
        break;
      case platform::FileKind::kSymbolicLink:
      // A name that vanished after the failed create is handled like a link, with the replacing
      // create.
      case platform::FileKind::kNone:  // gone meanwhile
        err = file.create(folder, fileName, true);
        break;
      case platform::FileKind::kNamedPipe:
      case platform::FileKind::kSocket:
      case platform::FileKind::kCharacterDevice:
      case platform::FileKind::kBlockDevice:
      case platform::FileKind::kOther:
        *error = "cannot create " + printable(outputPath) +
                 ": a FIFO, device or socket has that name; left as it is";
        return false;
    }
  }
  if (err != 0) {
    *error = "cannot create " + printable(outputPath) + ": " +
             platform::errorText(err);
    return false;
  }
  std::string copyError;
  // A non-null |bytes| writes bytes the caller already holds (extractBytes). Null copies |size|
  // bytes of the archive from |start|.
  if (bytes != nullptr
          ? !writeAll(file.descriptor(), bytes->data(), bytes->size(),
                      &copyError)
          : !copyRange(fd_, start, size, file.descriptor(), &copyError)) {
    // Discarded before the message is built, so a partial file never takes the output name.
    file.discard();
    *error = printable(outputPath) + ": " + copyError +
             "; the partial file was removed";
    return false;
  }
  // Commit is what gives the file its name; a failing commit is reported as a removed partial
  // file.
  err = file.commit();
  if (err != 0) {
    *error = printable(outputPath) +
             ": cannot complete the file: " + platform::errorText(err) +
             "; the partial file was removed";
    return false;
  }
  return true;
}

bool EntryExtractor::admit(const archive::Entry& entry,
                           const std::string& outputPath,
                           std::string* error) const {
  // The order of the tests decides which message wins. An unsafe path comes first, then a replaced
  // archive, a Windows problem, an unreadable archive, a missing index, and data outside. An entry
  // of size 0 skips the two tests that need data.
  const EntryRefusal refusal = refusalOf(entry, dataStart_, archiveSize_);
  if (refusal.unsafePath) {
    *error = printable(outputPath) +
             ": unsafe path (a \"..\" level or a zero byte), not extracted";
    return false;
  }
  if (replaced_) {
    *error = printable(outputPath) + ": " + printable(archivePath_) +
             " is no longer the file whose index was read (replaced or "
             "changed since), not extracted";
    return false;
  }
  if (!refusal.windowsProblem.empty()) {
    *error = printable(outputPath) + ": unsafe path on Windows (" +
             refusal.windowsProblem + "), not extracted";
    return false;
  }
  if (entry.size > 0 && archiveSize_ < 0) {
    *error = printable(outputPath) + ": cannot read " +
             printable(archivePath_) + ": " + openError_;
    return false;
  }
  if (entry.size > 0 && dataStart_ < 0) {
    *error = printable(outputPath) + ": the archive's index was not read";
    return false;
  }
  if (refusal.dataOutside) {
    *error = printable(outputPath) + ": " +
             archive::dataOutsideMessage(
                 dataStart_, entry, printable(archivePath_), archiveSize_) +
             ", not extracted";
    return false;
  }
  return true;
}

bool EntryExtractor::place(const archive::Entry& entry,
                           const std::string& outputRoot,
                           const std::string& outputPath, std::int64_t start,
                           std::uint32_t size, const std::string* bytes,
                           std::string* error) {
  std::string fileName;
  const platform::Folder* folder =
      folders_.folderFor(outputRoot, entry, &fileName, error);
  // A null folder means folderFor has already set |error|, and writeFile is skipped.
  const bool done =
      folder != nullptr &&
      writeFile(*folder, fileName, outputPath, start, size, bytes, error);
  // A failure may have changed what the folders hold (a file removed where
  // a later directory without a final "/" names a folder); look again.
  if (!done) folders_.forget();
  return done;
}

bool EntryExtractor::extract(const archive::Entry& entry,
                             const std::string& outputRoot,
                             std::string* error) {
  const std::string outputPath = outputPathOf(outputRoot, entry);
  if (!admit(entry, outputPath, error)) return false;
  // admit has already checked that the data lies inside the archive, so entryStart's offset is
  // read as it is.
  return place(entry, outputRoot, outputPath,
               archive::entryStart(dataStart_, entry), entry.size, nullptr,
               error);
}

bool EntryExtractor::readEntry(const archive::Entry& entry,
                               const std::string& outputRoot,
                               std::uint64_t from, std::uint64_t count,
                               std::string* bytes, std::string* error) {
  const std::string outputPath = outputPathOf(outputRoot, entry);
  bytes->clear();
  if (!admit(entry, outputPath, error)) return false;
  // readEntryBytes' message does not name the output path; it is put in front below, so the error
  // matches extract's wording.
  if (readEntryBytes(fd_, dataStart_, archiveSize_, entry, from, count, bytes,
                     error))
    return true;
  *error = printable(outputPath) + ": " + *error;
  return false;
}

bool EntryExtractor::extractBytes(const archive::Entry& target,
                                  const std::string& outputRoot,
                                  const std::string& bytes,
                                  std::string* error) {
  const std::string outputPath = outputPathOf(outputRoot, target);
  if (!admit(target, outputPath, error)) return false;
  // With |bytes| given, writeFile writes bytes->size() bytes and never reads the archive, so the
  // start of 0 and target.size only fill place's parameters.
  return place(target, outputRoot, outputPath, 0, target.size, &bytes, error);
}
