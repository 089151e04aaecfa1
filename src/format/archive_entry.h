// One entry of an archive's index, as the format stores it: the record that
// readIndex (archive_index.h) gives and the writer takes. The layers above
// the format share it as it is; the program's own interface (fileInfo, in
// engine/QVRFunction.h) is made from it.
#ifndef EXTRACTGAMEFILE_FORMAT_ARCHIVE_ENTRY_H_
#define EXTRACTGAMEFILE_FORMAT_ARCHIVE_ENTRY_H_

#include <cstdint>
#include <string>

namespace archive {

struct Entry {
  // Byte distance of the entry's first byte from the data area's start.
  std::int32_t offset = 0;
  // Length of the entry in bytes.
  std::uint32_t size = 0;
  // Name of the directory record that lists the entry, byte for byte.
  std::string directory;
  // The entry's file name, byte for byte, extension included.
  std::string name;
};

}  // namespace archive

#endif  // EXTRACTGAMEFILE_FORMAT_ARCHIVE_ENTRY_H_
