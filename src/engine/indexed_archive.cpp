/*
 * Opens an archive for reading its entries' data only while it is still the same file, of the same
 * length, that its index was read from. The enum-returning overload opens the file, checks it, and
 * closes it again on a mismatch. The int-returning overload turns those three outcomes into a
 * descriptor or a worded error.
 */
#include "engine/indexed_archive.h"

#include "platform/platform.h"
#include "util/report.h"

IndexedArchive openIndexedArchive(const std::string& path,
                                  const archive::IndexPositions& positions,
                                  int* fd, std::int64_t* size,
                                  std::string* reason) {
  *fd = platform::openRegularFile(path, size);
  if (*fd < 0) {
    *reason = platform::lastErrorText();
    return IndexedArchive::kUnopenable;
  }
  platform::FileIdentity opened;
  // Identity and length must both match; when the identity cannot be read, the file counts as
  // replaced.
  if (platform::identityOf(*fd, &opened) && opened == positions.identity &&
      *size == positions.archiveSize)
    return IndexedArchive::kSame;
  platform::closeFile(*fd);
  *fd = -1;
  return IndexedArchive::kReplaced;
}

int openIndexedArchive(const std::string& path,
                       const archive::IndexPositions& positions,
                       std::int64_t* size, std::string* error) {
  int fd = -1;
  std::string why;
  switch (openIndexedArchive(path, positions, &fd, size, &why)) {
    case IndexedArchive::kSame:
      return fd;
    case IndexedArchive::kUnopenable:
      *error = "cannot open " + printable(path) + ": " + why;
      return -1;
    case IndexedArchive::kReplaced:
      break;
  }
  *error = printable(path) +
           " is no longer the file whose index was read (replaced or "
           "changed since)";
  return -1;
}
