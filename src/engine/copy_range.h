// Moving an entry's bytes from the archive to its output file.
#ifndef EXTRACTGAMEFILE_ENGINE_COPY_RANGE_H_
#define EXTRACTGAMEFILE_ENGINE_COPY_RANGE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/archive_entry.h"

// Copies |size| bytes of the file |in|, starting at byte |start|, to the
// current position of |out|. Uses the kernel's file-to-file copy where it is
// allowed and a buffered read and write where it is not; |in|'s own file
// position is not used or moved.
//
// Returns false when a read or write fails or |in| ends before |size| bytes;
// |error| then says which and why. Nothing is ever written that was not read.
// Several threads may copy at once.
bool copyRange(int in, std::int64_t start, std::uint64_t size, int out,
               std::string* error);

// Told of the bytes copyRange writes as it writes them, so that a progress
// display can follow one long copy as well as many short ones.
class CopyObserver {
 public:
  virtual ~CopyObserver() = default;
  // |bytes| more bytes were written to an output file.
  virtual void written(std::uint64_t bytes) = 0;
};

// From now on copyRange tells |observer| (none when null, as at the start)
// of every run of bytes it writes, at least every 64 MiB.
void observeCopies(CopyObserver* observer);

// Writes all |n| bytes at |data| to |out|, retrying short and interrupted
// writes. Returns false, with |error| giving the system's reason, when a
// write fails.
bool writeAll(int out, const char* data, std::size_t n, std::string* error);

// Reads exactly |n| bytes at byte |offset| of |in| into |buffer|, retrying
// short and interrupted reads; |in|'s own position is not used or moved.
// Every read of an entry's bytes comes here (copyRange's buffered copy,
// readEntryBytes, a comparison's or a download's chunks), so that a failure
// reads the same whoever met it: "read failed: " and the system's reason,
// or |endedEarly| when the file ends first (an archive's words unless a
// caller reads a file of another kind).
extern const char kEndedEarly[];
bool readExactly(int in, std::int64_t offset, void* buffer, std::size_t n,
                 std::string* error, const char* endedEarly = kEndedEarly);

// Reads into |bytes| the bytes of |entry| from its byte |from| on, at most
// |maxBytes| of them (fewer when the entry ends first), from the open
// archive |fd| of |archiveSize| bytes whose data area starts at |dataStart|.
// What is read, and so the memory taken, is bounded by |maxBytes| whatever
// the entry's size. False with |error| saying why, and |bytes| empty, when
// the entry's data does not lie wholly inside the archive (the archive
// named "the archive" in dataOutsideMessage's words) or a read fails
// (readExactly's words).
bool readEntryBytes(int fd, std::int64_t dataStart, std::int64_t archiveSize,
                    const archive::Entry& entry, std::uint64_t from,
                    std::uint64_t maxBytes, std::string* bytes,
                    std::string* error);

#endif  // EXTRACTGAMEFILE_ENGINE_COPY_RANGE_H_
