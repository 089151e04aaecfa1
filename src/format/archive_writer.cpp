/*
 * Encodes the archive index byte by byte. The append functions write records with one-byte name
 * lengths and counts, and appendCheckedFileRecord refuses what a file record cannot hold before
 * writing anything. planArchive chooses how entries are cut into directory records and hands the
 * cut to planArchiveWithRecords. That function checks the cut, lays each entry's data at the next
 * aligned offset, ends the index with a zero-count record and places the data area after the
 * index.
 */
#include "format/archive_writer.h"

#include "format/archive_coding.h"
#include "format/archive_index.h"

namespace archive {

namespace {

// The bits of a stored offset that offsetFromStored shifts out.
constexpr std::uint32_t kIgnoredOffsetBits = 0xf0000000u;

// Rounds up to a multiple of kDataAlignment: with a unit of 16, 33 gives 48 and 32 stays 32.
std::uint64_t alignUp(std::uint64_t n) {
  const auto unit = static_cast<std::uint64_t>(kDataAlignment);
  return (n + unit - 1) / unit * unit;
}

}  // namespace

void appendDirectoryHeader(std::string* out, const std::string& name,
                           unsigned fileCount) {
  // The length byte holds the name's size only while the caller keeps it within kMaxNameLength.
  out->push_back(static_cast<char>(name.size()));
  *out += name;
  out->push_back(static_cast<char>(fileCount));
}

void appendFileRecord(std::string* out, const std::string& name,
                      std::uint32_t storedOffset, std::uint32_t size) {
  out->push_back(static_cast<char>(name.size()));
  *out += name;
  putFixed32(out, storedOffset);
  putFixed32(out, size);
}

bool appendCheckedFileRecord(std::string* out, const std::string& name,
                             std::uint64_t offset, std::uint64_t size,
                             std::uint32_t ignoredOffsetBits,
                             const std::string& path, std::string* error) {
  // The largest byte offset a stored offset can give without turning
  // negative: 2^27 - 1 units.
  constexpr std::uint64_t kMaxOffset = ((std::uint64_t{1} << 27) - 1)
                                       << kOffsetUnitShift;
  // All three checks come before anything is appended, so a refused entry leaves |out| as it was.
  if (name.size() > kMaxNameLength) {
    *error = "file name over 255 bytes: " + path;
    return false;
  }
  if (size > UINT32_MAX) {
    *error = "file of 4 GiB or more: " + path;
    return false;
  }
  if (offset > kMaxOffset) {
    *error = "data beyond the 2 GiB an offset can reach: " + path;
    return false;
  }
  // With 16-byte units (a shift of 4), an offset of 48 gives 3. Since kMaxOffset caps units below
  // 2^27, only the kept top four bits can set bits 28 to 31: units 3 with ignored bits 0x30000005
  // store 0x30000003.
  const auto units = static_cast<std::uint32_t>(offset >> kOffsetUnitShift);
  appendFileRecord(out, name, units | (ignoredOffsetBits & kIgnoredOffsetBits),
                   static_cast<std::uint32_t>(size));
  return true;
}

bool planArchive(const std::string& leadingBytes,
                 const std::vector<PlannedEntry>& entries, PlannedArchive* plan,
                 std::string* error) {
  // Consecutive entries of one directory share a record, as long as the
  // record's one-byte count can hold them.
  std::vector<std::size_t> recordSizes;
  std::size_t i = 0;
  // Directories a, a, a, b give record sizes 3 and 1; 300 entries of one directory give 255 and
  // 45.
  while (i < entries.size()) {
    std::size_t end = i;
    while (end < entries.size() && end - i < kMaxFilesPerDirectoryRecord &&
           entries[end].directory == entries[i].directory)
      ++end;
    recordSizes.push_back(end - i);
    i = end;
  }
  // A chosen cut always has an unnamed terminating record.
  return planArchiveWithRecords(leadingBytes, entries, recordSizes, "", plan,
                                error);
}

namespace {
// Appends the directory record of entries[*i, *i + count) to the plan's
// index and lays out their data from *nextOffset; on success *i is past
// them.
bool planDirectoryRecord(const std::vector<PlannedEntry>& entries,
                         std::size_t count, std::size_t* i,
                         std::uint64_t* nextOffset, PlannedArchive* plan,
                         std::string* error) {
  // A count of 0 would end the index early, and one over 255 does not fit
  // its byte.
  if (count == 0 || count > kMaxFilesPerDirectoryRecord ||
      count > entries.size() - *i) {
    *error = "directory record of " + std::to_string(count) +
             " files cannot be written here";
    return false;
  }
  const std::string& directory = entries[*i].directory;
  if (directory.size() > kMaxNameLength) {
    *error = "directory name over 255 bytes: " + directory;
    return false;
  }
  appendDirectoryHeader(&plan->index, directory, static_cast<unsigned>(count));
  // The loop advances *i itself, so on failure *i is left at the entry that was refused.
  for (const std::size_t end = *i + count; *i < end; ++*i) {
    const PlannedEntry& entry = entries[*i];
    // Every entry of a record must have the first entry's directory, which names the record.
    if (entry.directory != directory) {
      *error = "entries of two directories in one record: " + directory +
               " and " + entry.directory;
      return false;
    }
    if (!appendCheckedFileRecord(&plan->index, entry.name, *nextOffset,
                                 entry.size, entry.ignoredOffsetBits,
                                 entry.directory + entry.name, error))
      return false;
    // An offset is recorded only after its file record was accepted, so dataOffsets keeps entry
    // order. An entry of 20 bytes at offset 0 moves the next entry to 32.
    plan->dataOffsets.push_back(*nextOffset);
    *nextOffset = alignUp(*nextOffset + entry.size);
  }
  return true;
}
}  // namespace

bool planArchiveWithRecords(const std::string& leadingBytes,
                            const std::vector<PlannedEntry>& entries,
                            const std::vector<std::size_t>& recordSizes,
                            const std::string& terminatorName,
                            PlannedArchive* plan, std::string* error) {
  *plan = PlannedArchive();
  if (leadingBytes.size() != static_cast<std::size_t>(kLeadingBytes)) {
    *error = "the leading bytes must be exactly 3";
    return false;
  }
  if (terminatorName.size() > kMaxNameLength) {
    *error = "terminating record's name over 255 bytes";
    return false;
  }
  plan->index = leadingBytes;
  std::uint64_t nextOffset = 0;
  std::size_t i = 0;
  for (const std::size_t count : recordSizes)
    if (!planDirectoryRecord(entries, count, &i, &nextOffset, plan, error))
      return false;
  // This catches record sizes that add up to fewer entries than were given. Sizes that add up to
  // more are already refused by planDirectoryRecord's bounds check.
  if (i != entries.size()) {
    *error = "the directory records list " + std::to_string(i) + " of " +
             std::to_string(entries.size()) + " entries";
    return false;
  }
  // A count of 0 is what marks this record as the terminator.
  appendDirectoryHeader(&plan->index, terminatorName, 0);
  const auto indexEnd = static_cast<std::int64_t>(plan->index.size());
  // Data offsets are counted from dataStart, not from the file's start, so the index's length
  // moves only dataStart.
  plan->dataStart = indexEnd + alignmentGap(indexEnd);
  return true;
}

}  // namespace archive
