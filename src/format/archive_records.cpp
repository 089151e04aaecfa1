/*
 * Fills a StoredIndex in one pass of readIndex, through a private visitor that receives the
 * leading bytes, each directory record, each file record and the terminating record's name. It
 * copies each record into the raw lists and moves each record's entry into stored->index.entries,
 * so records and entries stay in the same order.
 */
#include "format/archive_records.h"

#include <utility>

namespace archive {

namespace {

// Keeps every record as readIndex shows it, and the entries beside them.
class StoredIndexBuilder : public IndexVisitor {
 public:
  explicit StoredIndexBuilder(StoredIndex* stored) : stored_(stored) {}

  void leadingBytes(const std::string& bytes) override {
    stored_->leadingBytes = bytes;
  }
  void directoryRecord(const std::string& name, unsigned fileCount) override {
    stored_->records.push_back({name, {}});
    stored_->records.back().files.reserve(fileCount);
  }
  // A file record joins the directory record that directoryRecord opened most recently, so a
  // directory record must come before any file record.
  void fileRecord(Entry& entry, std::uint32_t storedOffset) override {
    // The raw record copies the name and size before the next line moves the entry away.
    stored_->records.back().files.push_back(
        {entry.name, storedOffset, entry.size});
    stored_->index.entries.push_back(std::move(entry));
  }
  void terminatingRecord(const std::string& name) override {
    stored_->terminatorName = name;
  }

 private:
  StoredIndex* stored_;
};

}  // namespace

IndexStatus readStoredIndex(const std::string& path, StoredIndex* stored,
                            std::string* error) {
  *stored = StoredIndex();
  StoredIndexBuilder builder(stored);
  return readIndex(path, &builder, &stored->index, error);
}

}  // namespace archive
