// What cfsi view shows of an archive: its entries, their bytes, and
// pictures of the textures among them. The HTTP side (view_server.h) turns
// each Reply into a response; everything here is a plain function of the
// archive, so it can run on any thread.
//
// The index is read once, when the viewer starts. Every later request opens
// the archive afresh by the rule of openIndexedArchive: when the file at
// the path is no longer the one the index came from (replaced, or its
// length changed), the request fails with kArchiveReplaced rather than
// serve bytes the index does not describe.
#ifndef EXTRACTGAMEFILE_VIEW_CATALOG_H_
#define EXTRACTGAMEFILE_VIEW_CATALOG_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "format/archive_index.h"
#include "texture/decode.h"
#include "util/path_pattern.h"

namespace view {

// The most pixels a picture may have to be decoded here (an RGBA picture
// of this many pixels takes 256 MiB); larger ones are refused with a
// reason rather than taking the machine's memory.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 26;

// Thumbnails are at most this many pixels on their longer side.
constexpr std::uint32_t kThumbnailSide = 128;

// The bytes of thumbnails kept for the next request, at most.
constexpr std::size_t kThumbnailCacheBytes = 32u << 20;

// The outcome of a request, as HTTP will say it.
struct Reply {
  int status = 200;         // 200, or the failure's status
  std::string contentType;  // of |body|
  std::string body;         // the answer, or the failure's text
};

// An entry's bytes, to be read by the caller from |fd| (owned: closed with
// the object) starting at |start|.
struct EntryBytes {
  int fd = -1;
  std::int64_t start = 0;
  std::uint32_t size = 0;
  EntryBytes() = default;
  EntryBytes(const EntryBytes&) = delete;
  EntryBytes& operator=(const EntryBytes&) = delete;
  ~EntryBytes();
};

// Of the levels of a texture whose top level is |width| x |height| with
// |mips| levels, the one a thumbnail is made from: the smallest whose
// longer side is at least kThumbnailSide, or the top level when even that
// is smaller.
std::uint32_t thumbnailLevel(std::uint32_t width, std::uint32_t height,
                             std::uint32_t mips);

// |picture| made to fit kThumbnailSide on its longer side, its aspect kept
// (each side rounded, at least 1), every output pixel the average of the
// source pixels it covers; a picture that fits already is returned as it
// is.
texture::Picture thumbnailOf(const texture::Picture& picture);

class Catalog {
 public:
  // Reads the index of |path|. False with a message (naming the archive)
  // when it cannot be opened or its index is incomplete.
  bool open(const std::string& path, std::string* error);

  std::size_t size() const { return index_.entries.size(); }
  const archive::Entry& entry(std::size_t i) const { return index_.entries[i]; }

  // The JSON array of every entry, in index order (see the README's API).
  Reply entries() const;

  // The JSON object {"name": NAME}: the archive's file name (the last level
  // of the path it was opened by), spelt as entries' names are, so that the
  // page can say which archive it shows.
  Reply archive() const;

  // The JSON array of the numbers of the entries |pattern| names, in index
  // order: namesEntry with |choices|, the rule of cfsi list's patterns, so
  // that both find the same entries.
  Reply match(const std::string& pattern,
              const MatchChoices& choices = MatchChoices()) const;

  // Opens entry |i|'s bytes. False with the failure in |failure|: the
  // archive replaced or unopenable, or the entry's data outside it.
  bool openEntry(std::size_t i, EntryBytes* bytes, Reply* failure) const;

  // Mip level |level| of entry |i|'s first layer (and first slice), as PNG.
  Reply png(std::size_t i, std::uint32_t level) const;

  // Entry |i|'s thumbnail as PNG (thumbnailLevel, thumbnailOf), from the
  // cache when it holds it and the archive is unchanged.
  Reply thumbnail(std::size_t i);

  // Whether the file at the path is still the one the index came from (the
  // rule above); false with the failure in |failure| when it is not, or
  // cannot be opened.
  bool unchanged(Reply* failure) const;

  // Whether a request has found the archive replaced; the first to find it
  // returns true once from noticeReplaced, so that the server says it once.
  bool noticeReplaced() const;

  const std::string& path() const { return path_; }

 private:
  // Decodes level |level| of entry |i| into |picture|; false with |failure|.
  bool decode(std::size_t i, std::uint32_t level, bool forThumbnail,
              texture::Picture* picture, Reply* failure) const;

  std::string path_;
  archive::Index index_;
  mutable std::atomic<int> replaced_{0};  // 0 unseen, 1 seen, 2 reported

  // The thumbnail cache: most recently used first.
  std::mutex cacheMutex_;
  std::list<std::pair<std::size_t, std::string>> cache_;
  std::unordered_map<std::size_t,
                     std::list<std::pair<std::size_t, std::string>>::iterator>
      cacheIndex_;
  std::size_t cacheBytes_ = 0;
};

}  // namespace view

#endif  // EXTRACTGAMEFILE_VIEW_CATALOG_H_
