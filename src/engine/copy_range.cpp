/*
 * Copies byte ranges of an open archive into output files, preferring the platform's file-to-file
 * copy in chunks of at most 64 MiB and falling back to a per-thread 1 MiB read-and-write loop when
 * the platform refuses. Both ways report each written run to the one process-wide observer through
 * tell. readExactly and writeAll loop over partial reads and writes. readEntryBytes first checks
 * that an entry lies inside the archive, then reads at most a caller's limit of its bytes.
 */
#include "engine/copy_range.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "format/archive_index.h"
#include "platform/platform.h"

// Defined outside the anonymous namespace, so the header's extern declaration and readExactly's
// default argument name this one array.
extern const char kEndedEarly[] =
    "the archive ended before the entry's last byte";

namespace {

// 1 << 20 is 1,048,576 bytes, the most that one buffered read and one write move.
constexpr std::size_t kBufferBytes = 1 << 20;
// What the kernel is asked to copy at once: small enough that an observer
// hears of a long copy several times a second, large enough that the calls
// cost nothing beside the bytes.
constexpr std::size_t kKernelCopyBytes = std::size_t{64} << 20;

// Set before the copies it observes start, read by every copying thread.
std::atomic<CopyObserver*> observer{nullptr};

void tell(std::uint64_t bytes) {
  // The atomic is loaded once into a local, so the null test and the call use the same pointer
  // even if observeCopies changes it meanwhile.
  if (CopyObserver* const o = observer.load()) o->written(bytes);
}

std::string systemError(const char* what) {
  return std::string(what) + ": " + platform::lastErrorText();
}

// Starts at |start|, where the kernel copy stopped, with |size| the bytes still owed. Each round
// writes only what it has just read in full. Example: 2.5 MiB left gives rounds of 1 MiB, 1 MiB
// and 0.5 MiB, each told to the observer.
bool copyBuffered(int in, std::int64_t start, std::uint64_t size, int out,
                  std::string* error) {
  // One buffer per thread: extractions may run on several at once.
  thread_local std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
  while (size > 0) {
    const std::size_t want =
        size < kBufferBytes ? static_cast<std::size_t>(size) : kBufferBytes;
    if (!readExactly(in, start, buffer.get(), want, error) ||
        !writeAll(out, buffer.get(), want, error))
      return false;
    tell(want);
    start += static_cast<std::int64_t>(want);
    size -= want;
  }
  return true;
}

}  // namespace

bool copyRange(int in, std::int64_t start, std::uint64_t size, int out,
               std::string* error) {
  // The loop never advances position itself; it relies on copyBetweenFiles moving it past the
  // bytes copied, and on a refusal hands it to copyBuffered as the resume point.
  std::int64_t position = start;
  while (size > 0) {
    // Example: 100 MiB goes as a 64 MiB chunk and then a 36 MiB one, so the observer hears of at
    // least every 64 MiB.
    const std::size_t want = size < kKernelCopyBytes
                                 ? static_cast<std::size_t>(size)
                                 : kKernelCopyBytes;
    bool refused;
    const std::int64_t moved =
        platform::copyBetweenFiles(in, &position, out, want, &refused);
    if (moved < 0) {
      // Only the remainder goes to the buffered copy; bytes already moved stay written.
      if (refused) return copyBuffered(in, position, size, out, error);
      *error = systemError("copy failed");
      return false;
    }
    // Nothing moved while bytes are still owed means the input ended; without this test the loop
    // would never finish.
    if (moved == 0) {
      *error = kEndedEarly;
      return false;
    }
    size -= static_cast<std::uint64_t>(moved);
    tell(static_cast<std::uint64_t>(moved));
  }
  return true;
}

void observeCopies(CopyObserver* newObserver) { observer = newObserver; }

bool writeAll(int out, const char* data, std::size_t n, std::string* error) {
  while (n > 0) {
    const std::int64_t put = platform::writeSome(out, data, n);
    if (put < 0) {
      *error = systemError("write failed");
      return false;
    }
    data += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool readExactly(int in, std::int64_t offset, void* buffer, std::size_t n,
                 std::string* error, const char* endedEarly) {
  auto* at = static_cast<char*>(buffer);
  while (n > 0) {
    const std::int64_t got = platform::readAt(in, at, n, offset);
    if (got < 0) {
      *error = systemError("read failed");
      return false;
    }
    if (got == 0) {
      *error = endedEarly;
      return false;
    }
    at += got;
    offset += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool readEntryBytes(int fd, std::int64_t dataStart, std::int64_t archiveSize,
                    const archive::Entry& entry, std::uint64_t from,
                    std::uint64_t maxBytes, std::string* bytes,
                    std::string* error) {
  bytes->clear();
  if (!archive::dataInsideArchive(dataStart, entry, archiveSize)) {
    *error = archive::dataOutsideMessage(dataStart, entry, "the archive",
                                         archiveSize);
    return false;
  }
  const std::uint64_t left = from < entry.size ? entry.size - from : 0;
  bytes->resize(static_cast<std::size_t>(std::min(left, maxBytes)));
  if (readExactly(fd,
                  archive::entryStart(dataStart, entry) +
                      static_cast<std::int64_t>(from),
                  &(*bytes)[0], bytes->size(), error))
    return true;
  bytes->clear();
  return false;
}
