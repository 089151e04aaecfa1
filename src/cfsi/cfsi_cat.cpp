#include "cfsi/cfsi_cat.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cfsi/entry_selection.h"
#include "engine/copy_range.h"
#include "engine/entry_paths.h"
#include "engine/indexed_archive.h"
#include "format/archive_index.h"
#include "picture/entry_picture.h"
#include "platform/platform.h"
#include "util/path_pattern.h"
#include "util/report.h"

namespace {

// The entries of |entries| that |pattern| names, each output path once, by
// extraction's rule (outputPathKey): for each path an entry it names goes
// to, the last entry of |entries| with that path, the one extraction leaves
// there, in index order.
std::vector<const archive::Entry*> namedEntries(
    const std::vector<archive::Entry>& entries, const PathPattern& pattern) {
  std::vector<std::string> keys;                            // per entry
  std::unordered_map<std::string, std::size_t> lastOfPath;  // of named paths
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keys.push_back(outputPathKey(entries[i]));
    if (namesEntry(pattern, entries[i])) lastOfPath[keys[i]] = i;
  }
  // A later entry with a named path stands for it, named itself or not.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto found = lastOfPath.find(keys[i]);
    if (found != lastOfPath.end()) found->second = i;
  }
  std::vector<const archive::Entry*> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto found = lastOfPath.find(keys[i]);
    if (found != lastOfPath.end() && found->second == i)
      kept.push_back(&entries[i]);
  }
  return kept;
}

// Reads |archivePath|'s index into |index|, keeping only the entries
// |selection| takes and the later entries with their output paths, one of
// which extraction leaves there: a few entries of a big index. Reports and
// returns false when the index cannot be read in full.
bool readNamedIndex(const std::string& archivePath, EntrySelection* selection,
                    archive::Index* index) {
  std::string error;
  std::unordered_set<std::string> namedPaths;
  const archive::IndexStatus status = archive::readIndex(
      archivePath, index, &error, [&](const archive::Entry& entry) {
        const bool named = selection->takes(entry);
        const std::string key = outputPathKey(entry);
        if (named) namedPaths.insert(key);
        return named || namedPaths.count(key) > 0;
      });
  return archive::reportIndexStatus(archivePath, status, error,
                                    "nothing was written");
}

enum class Written { kInFull, kRefused, kCopyFailed };

// Copies |entry| to standard output from the open archive |fd| of |size|
// bytes, or says why not.
Written writeEntry(int fd, std::int64_t size, std::int64_t dataStart,
                   const archive::Entry& entry,
                   const std::string& archivePath) {
  const std::string path = printable(outputPathOf(std::string(), entry));
  const std::int64_t start = archive::entryStart(dataStart, entry);
  if (!archive::dataInsideArchive(dataStart, entry, size)) {
    reportError(path + ": " +
                archive::dataOutsideMessage(dataStart, entry,
                                            printable(archivePath), size) +
                ", not written");
    return Written::kRefused;
  }
  std::string error;
  if (copyRange(fd, start, entry.size, platform::kStandardOutput, &error))
    return Written::kInFull;
  reportError(path + ": " + error +
              "; standard output may hold part of it, nothing more is written");
  return Written::kCopyFailed;
}

}  // namespace

int runCat(const std::string& archivePath,
           const std::vector<std::string>& paths, const MatchChoices& choices) {
  if (platform::standardOutputIsTerminal()) {
    reportError(
        "standard output is a terminal, where an entry's bytes could "
        "garble the screen; redirect it: cfsi cat ARCHIVE PATH... > FILE, "
        "or ... | less");
    return 1;
  }

  PathFilter filter;
  filter.patterns = paths;
  filter.choices = choices;
  EntrySelection selection(filter);
  archive::Index index;
  if (!readNamedIndex(archivePath, &selection, &index)) return 1;
  bool ok = selection.reportUnmatched() == 0;

  std::string error;
  std::int64_t size = -1;
  const int fd = openIndexedArchive(archivePath, index, &size, &error);
  if (fd < 0) {
    reportError(error + "; nothing was written");
    return 1;
  }
  for (const std::string& path : paths) {
    for (const archive::Entry* entry :
         namedEntries(index.entries, PathPattern(path, choices))) {
      const Written written =
          writeEntry(fd, size, index.dataStart, *entry, archivePath);
      if (written == Written::kCopyFailed) {
        platform::closeFile(fd);
        return 1;
      }
      if (written == Written::kRefused) ok = false;
    }
  }
  platform::closeFile(fd);
  return ok ? 0 : 1;
}

int runCatPng(const std::string& archivePath,
              const std::vector<std::string>& paths,
              const MatchChoices& choices, texture::PngLevel level) {
  if (platform::standardOutputIsTerminal()) {
    reportError(
        "standard output is a terminal, where a PNG's bytes could garble "
        "the screen; redirect it: cfsi cat --png ARCHIVE PATH > FILE.png");
    return 1;
  }
  PathFilter filter;
  filter.patterns = paths;
  filter.choices = choices;
  EntrySelection selection(filter);
  archive::Index index;
  if (!readNamedIndex(archivePath, &selection, &index) ||
      selection.reportUnmatched() != 0)
    return 1;
  // The entries every path names, each output path once: those cat writes.
  std::vector<const archive::Entry*> named;
  std::unordered_set<const archive::Entry*> seen;
  for (const std::string& path : paths)
    for (const archive::Entry* entry :
         namedEntries(index.entries, PathPattern(path, choices)))
      if (seen.insert(entry).second) named.push_back(entry);
  if (named.size() != 1) {
    reportError("--png writes one texture, and the paths name " +
                std::to_string(named.size()) + " entries; nothing was written");
    return 1;
  }
  const archive::Entry& entry = *named[0];
  const std::string shown = printable(outputPathOf(std::string(), entry));

  std::string error;
  std::int64_t size = -1;
  const int fd = openIndexedArchive(archivePath, index, &size, &error);
  if (fd < 0) {
    reportError(error + "; nothing was written");
    return 1;
  }
  std::string png;
  const picture::Outcome outcome = picture::mainPictureAsPng(
      picture::archiveReader(fd, index.dataStart, size, entry), entry.size,
      &png, &error, level);
  const bool converted = outcome == picture::Outcome::kMade;
  if (outcome == picture::Outcome::kUnreadable)
    error = shown + ": " + error;
  else if (outcome == picture::Outcome::kNotTexture)
    error = shown + ": not a DDS texture (no \"DDS \" magic)";
  else if (!converted)
    error = shown + ": cannot convert to PNG: " + error;
  platform::closeFile(fd);
  if (!converted) {
    reportError(error + "; nothing was written");
    return 1;
  }
  if (!writeAll(platform::kStandardOutput, png.data(), png.size(), &error)) {
    reportError("standard output: " + error);
    return 1;
  }
  return 0;
}
