#include "cfsi/cfsi_list.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "engine/copy_range.h"
#include "engine/indexed_archive.h"
#include "format/archive_index.h"
#include "listing/json_names.h"
#include "listing/texture_facts.h"
#include "platform/platform.h"
#include "util/report.h"

namespace {

// Prints each entry as the index reader reads it, so that no entry is ever
// held: memory stays the same whatever the archive.
class Printer {
 public:
  // With |archive| (open, its positions those of the index being read),
  // each entry's first bytes are read for its texture facts.
  Printer(bool json, const archive::IndexPositions* archive, int fd)
      : archive_(archive), fd_(fd) {
    if (json) json_.reset(new JsonArrayStream(&std::cout));
  }

  void print(const archive::Entry& entry) {
    if (!std::cout) return;  // the reader went away: nothing more to say
    const bool texture = archive_ != nullptr && readFacts(entry);
    if (json_) {
      nlohmann::json object = {{"directory", jsonName(entry.directory)},
                               {"name", jsonName(entry.name)},
                               {"offset", entry.offset},
                               {"size", entry.size}};
      if (texture) object["texture"] = textureFactsJson(facts_);
      json_->add(object);
    } else {
      char size[16];
      std::snprintf(size, sizeof size, "%10lu",
                    static_cast<unsigned long>(entry.size));
      line_.assign(size);
      line_ += "  ";
      appendPrintable(&line_, entry.directory + entry.name);
      if (texture) line_ += "  " + textureFactsText(facts_);
      line_ += '\n';
      std::cout << line_;
    }
  }

  void finish() {
    if (json_) json_->finish();
    std::cout.flush();
  }

 private:
  // Reads the entry's header into facts_; false when it is no texture, or
  // its bytes cannot be read (data outside the archive): nothing is known
  // of what it holds then.
  bool readFacts(const archive::Entry& entry) {
    std::string error;
    if (!readEntryBytes(fd_, archive_->dataStart, archive_->archiveSize, entry,
                        0, texture::kDdsMaxHeaderBytes, &head_, &error) ||
        !hasDdsMagic(head_))
      return false;
    facts_ = textureFactsOf(reinterpret_cast<const std::uint8_t*>(head_.data()),
                            head_.size(), entry.size);
    return true;
  }

  std::unique_ptr<JsonArrayStream> json_;  // none for text
  std::string line_;
  const archive::IndexPositions* archive_;
  int fd_;
  std::string head_;
  TextureFacts facts_;
};

// The archive opened for its entries' first bytes, after a first read of
// its index found where its data area starts.
struct OpenArchive {
  archive::IndexPositions positions;
  int fd = -1;
  ~OpenArchive() {
    if (fd >= 0) platform::closeFile(fd);
  }
};

// Reads the index once for its positions and opens the archive for data;
// false when either fails, which the listing pass then reports itself.
bool openForFacts(const std::string& archivePath, OpenArchive* open) {
  archive::IndexVisitor positionsOnly;
  std::string error;
  if (archive::readIndex(archivePath, &positionsOnly, &open->positions,
                         &error) != archive::IndexStatus::kComplete)
    return false;
  std::int64_t size = -1;
  return openIndexedArchive(archivePath, open->positions, &open->fd, &size,
                            &error) == IndexedArchive::kSame;
}

}  // namespace

int runList(const std::string& archivePath, bool json, const PathFilter& filter,
            bool textures) {
  OpenArchive open;
  const bool facts = textures && openForFacts(archivePath, &open);
  archive::Index index;
  std::string error;
  EntrySelection selection(filter);
  // The archive is opened before anything is printed, so that an archive
  // that cannot be opened prints nothing on standard output.
  std::unique_ptr<Printer> printer;
  const auto makePrinter = [&] {
    printer.reset(
        new Printer(json, facts ? &open.positions : nullptr, open.fd));
  };
  const archive::IndexStatus status = archive::readIndex(
      archivePath, &index, &error, [&](const archive::Entry& entry) {
        if (!printer) makePrinter();
        if (selection.takes(entry)) printer->print(entry);
        return false;
      });
  if (status == archive::IndexStatus::kUnopenable) {
    archive::reportIndexStatus(archivePath, status, error, nullptr);
    return 1;
  }
  if (!printer) makePrinter();
  printer->finish();
  int exitStatus = 0;
  if (!archive::reportIndexStatus(archivePath, status, error,
                                  "the entries before it are listed")) {
    exitStatus = 1;
  } else if (facts && !archive::readAsBefore(archivePath, status, error, index,
                                             true, open.positions, &error)) {
    // The facts came from the file of the first read, the entries from
    // another: they may not belong together.
    reportError(error + "; the texture facts may not match the entries");
    exitStatus = 1;
  } else if (selection.reportUnmatched() > 0) {
    exitStatus = 1;
  }
  if (!standardOutputWritten()) exitStatus = 1;
  return exitStatus;
}
