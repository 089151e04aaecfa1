// The index as stored: record boundaries, raw offset fields and the
// terminator's name are read back, and written again byte for byte.
#include "format/archive_records.h"

#include <gtest/gtest.h>

#include "archive_builder.h"
#include "format/archive_writer.h"
#include "same_bytes.h"
#include "scratch.h"

namespace {

using fixture::RawDirectory;

// One index layout, given as its directory records, terminator name and three leading bytes, which
// rawIndex writes out and the test reads back.
struct LayoutCase {
  const char* what;
  std::vector<RawDirectory> directories;
  std::string terminator;
  const char* leading;  // three bytes, zero bytes allowed
};

// The cases cover a record split across consecutive same-named records, a named terminator, a
// directory without a final slash, stored offsets whose top bits the reader ignores, and an index
// with no directory records.
const LayoutCase kLayouts[] = {
    {"one record",
     {{"tex/", {{"a.dds", 0, 5}, {"b.dds", 1, 3}}}},
     "",
     "\0\0\0"},
    {"two records of one name in a row",
     {{"tex/", {{"a.dds", 0, 5}}}, {"tex/", {{"b.dds", 1, 3}}}},
     "",
     "LDB"},
    {"a named terminator and a directory without a final slash",
     {{"tex", {{"a.dds", 0, 1}}}, {"", {{"top", 1, 0}}}},
     "END",
     "\x01\x02\x03"},
    {"offset fields with the ignored top bits set",
     {{"d/", {{"x", 0xf0000000u, 2}, {"y", 0x30000001u, 2}}}},
     "",
     "abc"},
    {"no entries at all", {}, "t", "xyz"},
};

// Each layout is read with readStoredIndex, which keeps the raw records beside the scaled index.
// It is then handed back to the writer, cut into the same records with the same raw offsets.
TEST(ArchiveRecords, ReadsTheIndexAsStoredAndTheWriterGivesItBack) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.what);
    // The length keeps leading zero bytes that building from the C string alone would stop at.
    const std::string leading(c.leading, 3);
    const std::string index =
        fixture::rawIndex(c.directories, c.terminator, leading);
    fixture::ScratchDir dir;
    fixture::writeFile(dir.at("a.cfsi"),
                       fixture::withDataArea(index, std::string(32, 'd')));

    archive::StoredIndex stored;
    std::string error;
    ASSERT_EQ(archive::readStoredIndex(dir.at("a.cfsi"), &stored, &error),
              archive::IndexStatus::kComplete)
        << error;
    EXPECT_EQ(stored.leadingBytes, leading);
    EXPECT_EQ(stored.terminatorName, c.terminator);
    ASSERT_EQ(stored.records.size(), c.directories.size());
    std::vector<archive::PlannedEntry> entries;
    std::vector<std::size_t> sizes;
    for (std::size_t r = 0; r < c.directories.size(); ++r) {
      const archive::RawDirectoryRecord& record = stored.records[r];
      EXPECT_EQ(record.name, c.directories[r].name);
      ASSERT_EQ(record.files.size(), c.directories[r].files.size());
      // The file count of each record lets the writer cut records where the stored index did, so
      // two same-named records stay two.
      sizes.push_back(record.files.size());
      for (std::size_t f = 0; f < record.files.size(); ++f) {
        EXPECT_EQ(record.files[f].name, c.directories[r].files[f].name);
        EXPECT_EQ(record.files[f].storedOffset,
                  c.directories[r].files[f].storedOffset);
        EXPECT_EQ(record.files[f].size, c.directories[r].files[f].size);
        // The fourth field carries the raw stored offset, top bits included, for the writer to put
        // back.
        entries.push_back({record.name, record.files[f].name,
                           record.files[f].size, record.files[f].storedOffset});
      }
    }
    // The scaled entries are one per file record, in the same order.
    EXPECT_EQ(stored.index.entries.size(), entries.size());

    // The writer lays the data out afresh, in index order: the table's
    // offsets are those, as the reader places them, so that the whole index
    // must come back byte for byte, ignored bits included.
    archive::PlannedArchive plan;
    ASSERT_TRUE(archive::planArchiveWithRecords(leading, entries, sizes,
                                                c.terminator, &plan, &error))
        << error;
    ASSERT_EQ(plan.dataOffsets.size(), stored.index.entries.size());
    for (std::size_t i = 0; i < plan.dataOffsets.size(); ++i)
      EXPECT_EQ(static_cast<std::int64_t>(plan.dataOffsets[i]),
                stored.index.entries[i].offset)
          << stored.index.entries[i].name;
    EXPECT_PRED_FORMAT2(fixture::SameBytes, plan.index, index);
  }
}

// The cut removes the terminator's last byte. readStoredIndex reports this with the same status
// and wording as readIndex, and reports a missing file as kUnopenable.
TEST(ArchiveRecords, AnIncompleteIndexIsReportedAsReadIndexReportsIt) {
  const std::string index = fixture::rawIndex({{"tex/", {{"a.dds", 0, 5}}}});
  fixture::ScratchDir dir;
  fixture::writeFile(dir.at("cut.cfsi"), index.substr(0, index.size() - 1));
  archive::StoredIndex stored;
  std::string error;
  EXPECT_EQ(archive::readStoredIndex(dir.at("cut.cfsi"), &stored, &error),
            archive::IndexStatus::kTruncated);
  EXPECT_NE(error.find("index truncated"), std::string::npos) << error;
  EXPECT_EQ(archive::readStoredIndex(dir.at("none.cfsi"), &stored, &error),
            archive::IndexStatus::kUnopenable);
}

// A record with no files would read back as the terminator, and the writer caps a record at 255
// files. The counts must add up to the entries given, a record carries only one directory name,
// and the terminator's name is bounded like other names.
TEST(ArchiveRecords, TheWriterRefusesACutThatDoesNotFitTheEntries) {
  const std::vector<archive::PlannedEntry> two{{"a/", "x", 1}, {"a/", "y", 1}};
  const std::vector<archive::PlannedEntry> mixed{{"a/", "x", 1},
                                                 {"b/", "y", 1}};
  // 256 copies of one entry, one more than a record holds.
  const std::vector<archive::PlannedEntry> many(256, {"a/", "x", 1});
  struct Case {
    const char* what;
    const std::vector<archive::PlannedEntry>* entries;
    std::vector<std::size_t> sizes;
    std::string terminator;
  };
  const Case cases[] = {
      {"a record of no files", &two, {0, 2}, ""},
      {"a record of 256 files", &many, {256}, ""},
      {"fewer entries listed than given", &two, {1}, ""},
      {"more entries listed than given", &two, {2, 1}, ""},
      {"two directories in one record", &mixed, {2}, ""},
      {"a terminator name over 255 bytes", &two, {2}, std::string(256, 't')},
  };
  archive::PlannedArchive plan;
  std::string error;
  // A cut that fits is accepted first, so the refusals below come from the cuts alone.
  ASSERT_TRUE(archive::planArchiveWithRecords(std::string(3, '\0'), two, {1, 1},
                                              "", &plan, &error))
      << "a cut that fits is accepted: " << error;
  for (const Case& c : cases) {
    // Clearing the error makes each case show its own message, not one left over from an earlier
    // case.
    error.clear();
    EXPECT_FALSE(archive::planArchiveWithRecords(
        std::string(3, '\0'), *c.entries, c.sizes, c.terminator, &plan, &error))
        << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
