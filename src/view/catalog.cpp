/*
 * Answers cfsi view's requests from an index read once by open: listings and matches come from the
 * index alone, while each request for bytes first reopens the archive through openArchive, which
 * checks that it is still the file the index came from. Finding it replaced moves replaced_ from 0
 * to 1, and noticeReplaced lets one caller move it on to 2. Textures go through decode, which
 * picks a mip level, bounds its size and reads only that level; thumbnail shrinks it with
 * thumbnailOf and keeps the PNG in a cache bounded in bytes and ordered by last use, locked by
 * cacheMutex_ while decoding runs unlocked.
 */
#include "view/catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "engine/copy_range.h"
#include "engine/entry_names.h"
#include "engine/indexed_archive.h"
#include "listing/json_names.h"
#include "listing/texture_facts.h"
#include "picture/entry_picture.h"
#include "platform/platform.h"
#include "texture/dds.h"
#include "texture/png.h"
#include "util/path_pattern.h"
#include "util/report.h"

namespace view {

namespace {

const char kJson[] = "application/json";
const char kText[] = "text/plain; charset=utf-8";
const char kPng[] = "image/png";

// Every failure is plain text ending in a line end, its status chosen by the caller: 404 for a
// missing entry or level, 409 for a replaced archive, 413 too large, 415 not a texture shown, 422
// data outside the archive, 500 unreadable, 503 unopenable.
Reply failure(int status, const std::string& message) {
  Reply reply;
  reply.status = status;
  reply.contentType = kText;
  reply.body = message + "\n";
  return reply;
}

// The texture facts of one entry of the archive open as |fd|, as `cfsi
// list --json --textures` gives them: null for an entry that is not a DDS
// texture (or whose first bytes cannot be read).
nlohmann::json textureFacts(int fd, const archive::IndexPositions& archive,
                            const archive::Entry& entry) {
  // Only the first kDdsMaxHeaderBytes of the entry are read, so listing every entry costs one
  // header per entry and never a whole texture.
  std::string head, error;
  if (!readEntryBytes(fd, archive.dataStart, archive.archiveSize, entry, 0,
                      texture::kDdsMaxHeaderBytes, &head, &error) ||
      !hasDdsMagic(head))
    return nullptr;
  return textureFactsJson(
      textureFactsOf(reinterpret_cast<const std::uint8_t*>(head.data()),
                     head.size(), entry.size));
}

}  // namespace

EntryBytes::~EntryBytes() {
  // openEntry can fail after it has opened the archive into fd; this closes it either way.
  if (fd >= 0) platform::closeFile(fd);
}

std::uint32_t thumbnailLevel(std::uint32_t width, std::uint32_t height,
                             std::uint32_t mips) {
  std::uint32_t chosen = 0;
  // Stops below 32 so the shifts stay within 32 bits; for 1024x512 with 11 levels, levels 1 to 3
  // (512, 256, 128 on the longer side) qualify and level 4, at 64, ends the loop, so 3.
  for (std::uint32_t level = 1; level < mips && level < 32; ++level) {
    const std::uint32_t w = std::max<std::uint32_t>(1, width >> level);
    const std::uint32_t h = std::max<std::uint32_t>(1, height >> level);
    if (std::max(w, h) < kThumbnailSide) break;
    chosen = level;
  }
  return chosen;
}

texture::Picture thumbnailOf(const texture::Picture& picture) {
  const std::uint32_t longer = std::max(picture.width, picture.height);
  if (longer <= kThumbnailSide) return picture;
  const auto scaled = [&](std::uint32_t side) {
    // Rounded to nearest: a 300x200 picture becomes 128 by (300*128+150)/300 and 85 by
    // (200*128+150)/300 = 25750/300.
    const std::uint64_t value =
        (std::uint64_t{side} * kThumbnailSide + longer / 2) / longer;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, value));
  };
  texture::Picture out;
  out.width = scaled(picture.width);
  out.height = scaled(picture.height);
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  // Each output pixel covers the source rectangle between its edges mapped
  // back, widened to whole pixels; the box average keeps thin lines visible
  // where picking one pixel would drop them.
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint64_t y0 = std::uint64_t{y} * picture.height / out.height;
    std::uint64_t y1 =
        (std::uint64_t{y + 1} * picture.height + out.height - 1) / out.height;
    // Rounding the start down and the end up lets neighbouring boxes overlap rather than leave
    // gaps; in that example output row 0 covers source rows 0 to 2, since (200+84)/85 = 3.
    y1 = std::max(y1, y0 + 1);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint64_t x0 = std::uint64_t{x} * picture.width / out.width;
      std::uint64_t x1 =
          (std::uint64_t{x + 1} * picture.width + out.width - 1) / out.width;
      x1 = std::max(x1, x0 + 1);
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint64_t sy = y0; sy < y1; ++sy)
        for (std::uint64_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c)
            sum[c] += picture.rgba[(sy * picture.width + sx) * 4 + c];
      const std::uint64_t count = (y1 - y0) * (x1 - x0);
      for (int c = 0; c < 4; ++c)
        out.rgba[(std::size_t{y} * out.width + x) * 4 + c] =
            static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

bool Catalog::open(const std::string& path, std::string* error) {
  path_ = path;
  std::string reason;
  const archive::IndexStatus status =
      archive::readIndex(path, &index_, &reason);
  switch (status) {
    case archive::IndexStatus::kComplete:
      return true;
    case archive::IndexStatus::kUnopenable:
      *error = "cannot open " + printable(path) + ": " + reason;
      return false;
    default:
      *error = printable(path) + ": " + reason +
               "; an incomplete index is not shown";
      return false;
  }
}

bool Catalog::noticeReplaced() const {
  // Moves 1 to 2 atomically, so of all threads that ask once a replacement is seen, exactly one
  // gets true, and none does before openArchive has set 1.
  int seen = 1;
  return replaced_.compare_exchange_strong(seen, 2);
}

// Opens the archive as the index found it; on failure sets |failure|.
static bool openArchive(const std::string& path,
                        const archive::IndexPositions& positions, int* fd,
                        std::atomic<int>* replaced, Reply* failureReply) {
  std::int64_t size = 0;
  std::string reason;
  switch (openIndexedArchive(path, positions, fd, &size, &reason)) {
    case IndexedArchive::kSame:
      return true;
    case IndexedArchive::kReplaced: {
      // Only 0 becomes 1, so a replacement already reported (2) is not set back and reported
      // again.
      int unseen = 0;
      replaced->compare_exchange_strong(unseen, 1);
      *failureReply = failure(
          409, printable(path) +
                   " has been replaced or changed since cfsi view read its "
                   "index: restart cfsi view to see the archive as it is now");
      return false;
    }
    default:
      *failureReply =
          failure(503, "cannot open " + printable(path) + ": " + reason);
      return false;
  }
}

Reply Catalog::entries() const {
  int fd = -1;
  Reply reply;
  if (!openArchive(path_, index_, &fd, &replaced_, &reply)) return reply;
  // Each entry's object is dumped on its own line, joined by commas; an empty index gives "[]" and
  // a line end. The archive is opened first so that the texture facts come from the file the index
  // describes.
  std::string out = "[";
  for (std::size_t i = 0; i < index_.entries.size(); ++i) {
    const archive::Entry& entry = index_.entries[i];
    nlohmann::json object = {{"index", i},
                             {"directory", jsonName(entry.directory)},
                             {"name", jsonName(entry.name)},
                             {"path", jsonName(entry.directory + entry.name)},
                             {"size", entry.size},
                             {"offset", entry.offset},
                             {"texture", textureFacts(fd, index_, entry)}};
    if (i > 0) out += ",\n";
    out += object.dump();
  }
  out += "]\n";
  platform::closeFile(fd);
  reply.contentType = kJson;
  reply.body = std::move(out);
  return reply;
}

Reply Catalog::archive() const {
  // Answers from the path alone, without opening the archive.
  const std::size_t slash = platform::lastFolderSeparator(path_);
  const std::string name =
      slash == std::string::npos ? path_ : path_.substr(slash + 1);
  Reply reply;
  reply.contentType = kJson;
  reply.body = nlohmann::json{{"name", jsonName(name)}}.dump() + "\n";
  return reply;
}

Reply Catalog::match(const std::string& pattern,
                     const MatchChoices& choices) const {
  const PathPattern compiled(pattern, choices);
  std::string out = "[";
  bool any = false;
  for (std::size_t i = 0; i < index_.entries.size(); ++i) {
    const archive::Entry& entry = index_.entries[i];
    // Matches against the index only, opening no file; the body is like "[3,7]" and a line end.
    if (!namesEntry(compiled, entry)) continue;
    if (any) out += ',';
    out += std::to_string(i);
    any = true;
  }
  out += "]\n";
  Reply reply;
  reply.contentType = kJson;
  reply.body = std::move(out);
  return reply;
}

bool Catalog::openEntry(std::size_t i, EntryBytes* bytes,
                        Reply* failureReply) const {
  // The range check comes before any indexing of entries, and the archive check before the bounds
  // check, so a replaced file is reported as such rather than as bad data.
  if (i >= index_.entries.size()) {
    *failureReply =
        failure(404, "no entry " + std::to_string(i) + ": the archive has " +
                         std::to_string(index_.entries.size()));
    return false;
  }
  const archive::Entry& entry = index_.entries[i];
  // On the failures after this point bytes->fd is already open, and the caller's EntryBytes closes
  // it.
  if (!openArchive(path_, index_, &bytes->fd, &replaced_, failureReply))
    return false;
  if (!archive::dataInsideArchive(index_.dataStart, entry,
                                  index_.archiveSize)) {
    *failureReply = failure(422, "entry " + std::to_string(i) + ": " +
                                     archive::dataOutsideMessage(
                                         index_.dataStart, entry,
                                         printable(path_), index_.archiveSize));
    return false;
  }
  bytes->start = archive::entryStart(index_.dataStart, entry);
  bytes->size = entry.size;
  return true;
}

bool Catalog::decode(std::size_t i, std::uint32_t level, bool forThumbnail,
                     texture::Picture* picture, Reply* failureReply) const {
  EntryBytes bytes;
  if (!openEntry(i, &bytes, failureReply)) return false;
  const archive::Entry& entry = index_.entries[i];
  const std::string which = "entry " + std::to_string(i);
  const picture::EntryReader read = picture::archiveReader(
      bytes.fd, index_.dataStart, index_.archiveSize, entry);
  texture::DdsInfo info;
  std::string error;
  switch (picture::readTexture(read, entry.size, &info, &error)) {
    case picture::Outcome::kMade:
      break;
    case picture::Outcome::kUnreadable:
      *failureReply =
          failure(500, which + ": " + printable(path_) + ": " + error);
      return false;
    case picture::Outcome::kNotTexture:
    case picture::Outcome::kRefused:
      *failureReply =
          failure(415, which + " is not a texture shown here: " + error);
      return false;
  }
  // A thumbnail ignores |level| for thumbnailLevel's choice, which is always below mips, so the
  // check below refuses it only for a texture with no levels.
  if (forThumbnail) level = thumbnailLevel(info.width, info.height, info.mips);
  if (level >= info.mips) {
    *failureReply = failure(404, which + " has " + std::to_string(info.mips) +
                                     " mip level(s), numbered from 0");
    return false;
  }
  const texture::PictureRef ref{0, level, 0};
  texture::PictureSpan span;
  if (!texture::locatePicture(info, ref, &span, &error)) {
    *failureReply = failure(415, which + ": " + error);
    return false;
  }
  // Multiplied in 64 bits so that two large sides cannot wrap; 8192x8192 is exactly 2^26 and
  // passes, 8192x8193 is refused.
  if (std::uint64_t{span.width} * span.height > kMaxPicturePixels) {
    *failureReply =
        failure(413, which + ": the picture of " + std::to_string(span.width) +
                         "x" + std::to_string(span.height) +
                         " pixels is larger than the viewer decodes (" +
                         std::to_string(kMaxPicturePixels) + " pixels)");
    return false;
  }
  // Only the level shown is read: a thumbnail of a texture of gigabytes
  // costs the bytes of its small level.
  switch (picture::readPicture(read, info, ref, picture, &error)) {
    case picture::Outcome::kMade:
      return true;
    case picture::Outcome::kUnreadable:
      *failureReply =
          failure(500, which + ": " + printable(path_) + ": " + error);
      return false;
    default:
      *failureReply = failure(415, which + ": " + error);
      return false;
  }
}

Reply Catalog::png(std::size_t i, std::uint32_t level) const {
  texture::Picture picture;
  Reply reply;
  // On failure decode has already written the reply returned here; a failed encoding instead gets
  // its own 500.
  if (!decode(i, level, false, &picture, &reply)) return reply;
  std::string error;
  if (picture::encodePng(std::move(picture), &reply.body, &error) !=
      picture::Outcome::kMade)
    return failure(500, "entry " + std::to_string(i) + ": " + error);
  reply.contentType = kPng;
  return reply;
}

bool Catalog::unchanged(Reply* failure) const {
  int fd = -1;
  // Opens the archive only to check it, closing it at once.
  if (!openArchive(path_, index_, &fd, &replaced_, failure)) return false;
  platform::closeFile(fd);
  return true;
}

Reply Catalog::thumbnail(std::size_t i) {
  Reply reply;
  // A thumbnail kept from before is still only served from the archive the
  // index describes, as every other answer is.
  if (!unchanged(&reply)) return reply;
  {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    const auto found = cacheIndex_.find(i);
    if (found != cacheIndex_.end()) {
      // splice moves the hit to the front without copying and leaves the stored iterators valid,
      // so cacheIndex_ needs no update.
      cache_.splice(cache_.begin(), cache_, found->second);
      Reply reply;
      reply.contentType = kPng;
      reply.body = found->second->second;
      return reply;
    }
  }
  texture::Picture picture;
  // Decoding and encoding run without the lock, so a slow thumbnail does not hold up other
  // requests' cache hits.
  if (!decode(i, 0, true, &picture, &reply)) return reply;
  std::string error;
  if (picture::encodePng(thumbnailOf(picture), &reply.body, &error) !=
      picture::Outcome::kMade)
    return failure(500, "entry " + std::to_string(i) + ": " + error);
  reply.contentType = kPng;
  std::lock_guard<std::mutex> lock(cacheMutex_);
  // Another request may have cached i meanwhile, hence the count check; a PNG larger than the
  // whole budget is never kept, so the eviction below, from the least recently used end, always
  // stops before the entry just added.
  if (cacheIndex_.count(i) == 0 && reply.body.size() <= kThumbnailCacheBytes) {
    cache_.emplace_front(i, reply.body);
    cacheIndex_[i] = cache_.begin();
    cacheBytes_ += reply.body.size();
    while (cacheBytes_ > kThumbnailCacheBytes) {
      cacheBytes_ -= cache_.back().second.size();
      cacheIndex_.erase(cache_.back().first);
      cache_.pop_back();
    }
  }
  return reply;
}

}  // namespace view
