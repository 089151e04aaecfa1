// The one path from an archive's entry to a picture: the entry's bytes, its
// DDS header, one picture's stored bytes, its pixels, and a PNG of them.
// extract --png, cat --png, pack --like (for the old texture's picture) and
// the viewer all come here, so that each reads as little and refuses as
// much as the others.
//
// Reading is bounded by what is shown, never by the entry: the header
// (texture::kDdsMaxHeaderBytes at most), then the stored bytes of the one
// picture asked for, and nothing before or after it. A 16384x16384 texture
// with mip levels costs the bytes of the level shown, and an entry of
// hundreds of megabytes whose first bytes are no DDS header costs those
// first bytes. A failed allocation on the way is a refusal like any other
// ("not enough memory to convert it"), never an exception to the caller.
#ifndef EXTRACTGAMEFILE_PICTURE_ENTRY_PICTURE_H_
#define EXTRACTGAMEFILE_PICTURE_ENTRY_PICTURE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "format/archive_entry.h"
#include "texture/dds.h"
#include "texture/decode.h"
#include "texture/png.h"

namespace picture {

// Reads |count| bytes of one entry from its byte |from| on (fewer where the
// entry ends) into |bytes|, whose memory it may reuse. False with |error|
// worded as its owner words a failed read of the entry.
using EntryReader = std::function<bool(std::uint64_t from, std::uint64_t count,
                                       std::string* bytes, std::string* error)>;

// The reader of |entry| in the open archive |fd| of |archiveSize| bytes
// whose data area starts at |dataStart| (readEntryBytes and its words).
// |entry| must outlive the reader.
EntryReader archiveReader(int fd, std::int64_t dataStart,
                          std::int64_t archiveSize,
                          const archive::Entry& entry);

enum class Outcome {
  kMade,
  kNotTexture,  // its first bytes are not the DDS magic (|error| says so
                // in readDdsHeader's words)
  kRefused,     // a texture that does not become this picture; |error| is
                // a short reason: its header's fault, a format not decoded,
                // a level it lacks, memory
  kUnreadable,  // the reader failed; |error| is the reader's
};

// Reads the header of the entry of |entrySize| bytes that |read| reads, and
// checks it against that size (texture::readDdsHeader).
Outcome readTexture(const EntryReader& read, std::uint64_t entrySize,
                    texture::DdsInfo* info, std::string* error);

// Picture |ref| of the texture |info| describes, read from its own stored
// bytes alone (texture::decodeSpan). |scratch| holds those bytes on the
// way; its memory is kept for the caller to reuse.
Outcome readPicture(const EntryReader& read, const texture::DdsInfo& info,
                    const texture::PictureRef& ref, texture::Picture* picture,
                    std::string* error, std::string* scratch);
Outcome readPicture(const EntryReader& read, const texture::DdsInfo& info,
                    const texture::PictureRef& ref, texture::Picture* picture,
                    std::string* error);

// |picture| as an 8-bit RGBA PNG (texture::writePng, compressed as |level|
// says); kRefused with the reason when it cannot be made.
Outcome encodePng(texture::Picture picture, std::string* png,
                  std::string* error,
                  texture::PngLevel level = texture::PngLevel::kDefault);

// The whole path for a texture's main picture (the top level of its first
// layer, first slice): what extract --png writes and cat --png prints.
Outcome mainPictureAsPng(const EntryReader& read, std::uint64_t entrySize,
                         std::string* png, std::string* error,
                         texture::PngLevel level = texture::PngLevel::kDefault);

// The entry whose output path is where the picture of |entry| goes: its
// name with its extension replaced by ".png" (pngPathOf of the name), its
// directory as it is, so that a directory without a final "/" still joins
// the name as extraction joins it ("models/car.v2" + "diffuse" gives
// "models/car.v2diffuse.png"). extract --png writes the picture there and
// pack --like looks for it there: one answer for both.
archive::Entry pictureEntryOf(const archive::Entry& entry);

// The picture's output path below the root, as extraction spells it.
std::string picturePathOf(const archive::Entry& entry);

}  // namespace picture

#endif  // EXTRACTGAMEFILE_PICTURE_ENTRY_PICTURE_H_
