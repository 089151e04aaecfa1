/*
 * Turns one archive entry into a picture through an EntryReader, a callback that reads a byte
 * range of the entry. readTexture reads at most the header's bytes and checks them against the
 * entry's size. readPicture locates one picture's span and reads only that, and encodePng turns
 * the decoded pixels into a PNG. mainPictureAsPng chains the three for the main picture, reusing
 * one buffer for the stored bytes.
 */
#include "picture/entry_picture.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/copy_range.h"
#include "engine/entry_paths.h"
#include "listing/texture_facts.h"
#include "texture/png.h"

namespace picture {

namespace {

const char kNoMemory[] = "not enough memory to convert it";

const std::uint8_t* bytesOf(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

}  // namespace

EntryReader archiveReader(int fd, std::int64_t dataStart,
                          std::int64_t archiveSize,
                          const archive::Entry& entry) {
  // |entry| is captured by reference, which is why it must outlive the reader.
  return [fd, dataStart, archiveSize, &entry](
             std::uint64_t from, std::uint64_t count, std::string* bytes,
             std::string* error) {
    return readEntryBytes(fd, dataStart, archiveSize, entry, from, count, bytes,
                          error);
  };
}

Outcome readTexture(const EntryReader& read, std::uint64_t entrySize,
                    texture::DdsInfo* info, std::string* error) {
  std::string head;
  if (!read(0, texture::kDdsMaxHeaderBytes, &head, error))
    return Outcome::kUnreadable;
  // The header is checked against the whole entry's size, not against the bytes read.
  if (texture::readDdsHeader(bytesOf(head), head.size(), entrySize, info,
                             error))
    return Outcome::kMade;
  // For a refused header, the magic decides the outcome. An entry starting "DDS " is a refused
  // texture and anything else is no texture; |error| keeps readDdsHeader's reason in both cases.
  return hasDdsMagic(head) ? Outcome::kRefused : Outcome::kNotTexture;
}

Outcome readPicture(const EntryReader& read, const texture::DdsInfo& info,
                    const texture::PictureRef& ref, texture::Picture* picture,
                    std::string* error, std::string* scratch) {
  texture::PictureSpan span;
  // A picture the texture lacks is refused here, before any of its bytes are read.
  if (!texture::locatePicture(info, ref, &span, error))
    return Outcome::kRefused;
  // The try covers both the read and the decode, so an allocation failure in either becomes a
  // refusal.
  try {
    if (!read(span.offset, span.bytes, scratch, error))
      return Outcome::kUnreadable;
    return texture::decodeSpan(bytesOf(*scratch), scratch->size(), info, span,
                               picture, error)
               ? Outcome::kMade
               : Outcome::kRefused;
  } catch (const std::bad_alloc&) {
    *error = kNoMemory;
    return Outcome::kRefused;
  }
}

Outcome readPicture(const EntryReader& read, const texture::DdsInfo& info,
                    const texture::PictureRef& ref, texture::Picture* picture,
                    std::string* error) {
  std::string scratch;
  return readPicture(read, info, ref, picture, error, &scratch);
}

Outcome encodePng(texture::Picture picture, std::string* png,
                  std::string* error, texture::PngLevel level) {
  try {
    return texture::writePng(std::move(picture), png, error, level)
               ? Outcome::kMade
               : Outcome::kRefused;
  } catch (const std::bad_alloc&) {
    *error = kNoMemory;
    return Outcome::kRefused;
  }
}

Outcome mainPictureAsPng(const EntryReader& read, std::uint64_t entrySize,
                         std::string* png, std::string* error,
                         texture::PngLevel level) {
  texture::DdsInfo info;
  const Outcome header = readTexture(read, entrySize, &info, error);
  if (header != Outcome::kMade) return header;
  texture::PictureSpan main;
  // A default PictureRef names the main picture, and its span sizes the buffer below before
  // anything is decoded.
  if (!texture::locatePicture(info, texture::PictureRef(), &main, error))
    return Outcome::kRefused;
  texture::Picture picture;
  std::string bytes;
  try {
    // Room for the PNG writer's filtered rows (a byte more than the
    // picture's per row) comes with the stored bytes, freed before the rows
    // are made: the rows then reuse it rather than extend the heap past the
    // bytes and the picture, which for an uncompressed texture are as large
    // as each other.
    bytes.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(
        main.bytes, (std::uint64_t{main.width} * 4 + 1) * main.height)));
  } catch (const std::bad_alloc&) {
    *error = kNoMemory;
    return Outcome::kRefused;
  } catch (const std::length_error&) {
    *error = kNoMemory;
    return Outcome::kRefused;
  }
  const Outcome decoded =
      readPicture(read, info, texture::PictureRef(), &picture, error, &bytes);
  if (decoded != Outcome::kMade) return decoded;
  // Swapping with an empty string releases the capacity, which clear() would keep.
  std::string().swap(bytes);
  return encodePng(std::move(picture), png, error, level);
}

archive::Entry pictureEntryOf(const archive::Entry& entry) {
  archive::Entry picture = entry;
  // Only the name changes; the directory and every other field are copied as they are.
  picture.name = pngPathOf(entry.name);
  return picture;
}

std::string picturePathOf(const archive::Entry& entry) {
  // The empty root makes the result the path below the root alone.
  return outputPathOf(std::string(), pictureEntryOf(entry));
}

}  // namespace picture
