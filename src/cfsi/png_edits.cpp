/*
 * Chooses and writes the texture entries that a repack takes from PNG pictures in the tree. plan()
 * reads the old index again through CandidateFinder, which keeps each DDS entry that has a PNG in
 * the tree and no own file there. decide() checks each of them against the old texture (readable
 * header, same size, decodable) and records an Edit, marked keepOld when the pixels are unchanged.
 * Edits are appended in index order, which the binary search in editOf needs. write() later reads
 * the PNG again, checks that it is unchanged, then copies the old bytes or encodes the new
 * picture, and keeps a count for each ordinal that changedUnits sums.
 */
#include "cfsi/png_edits.h"

#include <algorithm>
#include <cstring>

#include "engine/copy_range.h"
#include "engine/entry_paths.h"
#include "picture/entry_picture.h"
#include "platform/platform.h"
#include "texture/dds.h"
#include "texture/decode.h"
#include "texture/encode.h"
#include "texture/png.h"
#include "util/report.h"

namespace {

// Reads the whole of the tree's file |file| below |root| into |out|; false
// with |error| naming it.
bool readWholeFile(const std::string& root, const TreeFile& file,
                   std::string* out, std::string* error) {
  std::int64_t size = 0;
  const int fd = openTreeFile(root, file, &size, error);
  if (fd < 0) return false;
  // A negative size, or one larger than a std::string can hold, is refused before resize.
  bool ok = size >= 0 && static_cast<std::uint64_t>(size) <= SIZE_MAX;
  if (ok) out->resize(static_cast<std::size_t>(size));
  ok = ok && readExactly(fd, 0, &(*out)[0], out->size(), error,
                         "the file ended before the last byte");
  platform::closeFile(fd);
  // Only a failed read is prefixed with the shown path here; a failed open returns with
  // openTreeFile's own error.
  if (!ok) *error = printable(shownPath(root, file)) + ": " + *error;
  return ok;
}

const std::uint8_t* bytesOf(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::string sizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// An entry of the old archive that is a texture with a PNG in the tree.
struct PngEdits::Candidate {
  // Counted from 1 in index order, the numbering that takes(), write() and editOf use.
  std::size_t ordinal = 0;
  archive::Entry entry;
  const TreeFile* png = nullptr;
  const TreeFile* ownFile = nullptr;  // the entry's own file in the tree
};

namespace {

// Finds, in one pass over the old index, the texture entries that have a
// PNG in the tree.
template <typename Candidate>
class CandidateFinder : public archive::IndexVisitor {
 public:
  CandidateFinder(const std::vector<TreeFile>& files,
                  const archive::IndexPositions& old, int oldFd)
      : own_(files), pngs_(files), old_(old), oldFd_(oldFd) {}

  void fileRecord(archive::Entry& entry, std::uint32_t) override {
    // Counted before any early return, so every record, including skipped ones, moves the ordinal
    // on.
    ++entries_;
    std::vector<const TreeFile*> ambiguous;
    const TreeFile* ownFile = own_.find(entry, &ambiguous);
    if (!ambiguous.empty()) return;  // the repack refuses it, naming them
    archive::Entry pngEntry;
    pngEntry.name = picture::picturePathOf(entry);
    const TreeFile* png = pngs_.find(pngEntry, &ambiguous);
    // isTexture is tested last, so the old archive is read only for entries that have a PNG in the
    // tree.
    if (png == nullptr || !isTexture(entry)) return;
    candidates_.push_back({entries_, entry, png, ownFile});
  }

  // The candidates whose PNG is no entry's own file.
  std::vector<Candidate> candidates(const std::vector<TreeFile>& files) const {
    std::vector<Candidate> kept;
    // The pointer difference turns the PNG into its index in |files|, which must be the listing
    // the finder's lookups were built from.
    for (const Candidate& c : candidates_)
      if (!own_.used(static_cast<std::size_t>(c.png - files.data())))
        kept.push_back(c);
    return kept;
  }

  std::size_t entries() const { return entries_; }

 private:
  // Whether the old bytes of |entry| start as a DDS file does. An entry
  // whose data cannot be read is none: the repack reports it.
  bool isTexture(const archive::Entry& entry) const {
    // Entries shorter than the 4 magic bytes, or whose data lies outside the archive, are rejected
    // without any read.
    if (entry.size < 4 ||
        !archive::dataInsideArchive(old_.dataStart, entry, old_.archiveSize))
      return false;
    std::string magic, error;
    return readEntryBytes(oldFd_, old_.dataStart, old_.archiveSize, entry, 0, 4,
                          &magic, &error) &&
           magic == "DDS ";
  }

  TreeLookup own_, pngs_;
  const archive::IndexPositions& old_;
  int oldFd_;
  std::size_t entries_ = 0;
  std::vector<Candidate> candidates_;
};

}  // namespace

PngEdits::PngEdits(const std::string& root, const std::string& like,
                   const archive::IndexPositions& old, int oldFd,
                   const std::vector<TreeFile>& files, bool fast,
                   bool remakeMips)
    : root_(root),
      like_(like),
      old_(old),
      oldFd_(oldFd),
      files_(files),
      fast_(fast),
      remakeMips_(remakeMips) {}

std::string PngEdits::pngPath(const TreeFile& png) const {
  return shownPath(root_, png);
}

bool PngEdits::plan() {
  CandidateFinder<Candidate> finder(files_, old_, oldFd_);
  archive::IndexPositions again;
  std::string error;
  // A failed read or a differing index makes readAsBefore fail, and planning stops before any
  // candidate is decided.
  const archive::IndexStatus status =
      archive::readIndex(like_, &finder, &again, &error);
  if (!archive::readAsBefore(like_, status, error, again, true, old_, &error)) {
    reportError(error + "; no archive written");
    return false;
  }
  bool ok = true;
  // Goes on after a refusal, so one run reports every refused PNG instead of only the first.
  for (const Candidate& candidate : finder.candidates(files_)) {
    Edit edit;
    if (!decide(candidate, &edit)) {
      ok = false;
      continue;
    }
    edits_.push_back(edit);
    if (!edit.keepOld) ++encoded_;
  }
  return ok;
}

bool PngEdits::decide(const Candidate& candidate, Edit* edit) {
  const archive::Entry& entry = candidate.entry;
  const std::string png = printable(pngPath(*candidate.png));
  const std::string what = "entry " + std::to_string(candidate.ordinal) + " (" +
                           printable(entry.directory + entry.name) + ") of " +
                           printable(like_);
  // The entry's own file and its PNG in the tree at once: taking either would silently drop the
  // other.
  if (candidate.ownFile != nullptr) {
    reportError(printable(pngPath(*candidate.ownFile)) + " and " + png +
                " both stand for " + what +
                ": keep one of them; no archive written");
    return false;
  }
  // The old texture's header and main picture alone, through the one path
  // from an entry to a picture: its other levels and layers are not read.
  const picture::EntryReader old =
      picture::archiveReader(oldFd_, old_.dataStart, old_.archiveSize, entry);
  std::string error;
  texture::DdsInfo info;
  const picture::Outcome header =
      picture::readTexture(old, entry.size, &info, &error);
  // An unreadable header blames the archive; any other outcome that is not kMade blames the
  // texture that the PNG is meant to replace.
  if (header == picture::Outcome::kUnreadable) {
    reportError(printable(like_) + ": " + error + "; no archive written");
    return false;
  }
  if (header != picture::Outcome::kMade) {
    reportError(png + ": " + what + " is not a texture this build reads (" +
                error + "); no archive written");
    return false;
  }
  std::string pngBytes;
  if (!readWholeFile(root_, *candidate.png, &pngBytes, &error)) {
    reportError(error + "; no archive written");
    return false;
  }
  std::uint32_t width = 0, height = 0;
  // The size comes from the PNG header before any pixels are decoded, so a PNG of the wrong size
  // is refused cheaply, e.g. 512x256 against a 512x512 texture.
  if (!texture::pngSize(bytesOf(pngBytes), pngBytes.size(), &width, &height,
                        &error)) {
    reportError(png + ": " + error + "; no archive written");
    return false;
  }
  if (width != info.width || height != info.height) {
    reportError(png + " is " + sizeText(width, height) + " but " + what +
                " is " + sizeText(info.width, info.height) +
                ": the picture must keep the texture's size; no archive "
                "written");
    return false;
  }
  texture::Picture picture, oldPicture;
  if (!texture::readPng(bytesOf(pngBytes), pngBytes.size(), &picture, &error)) {
    reportError(png + ": " + error + "; no archive written");
    return false;
  }
  const picture::Outcome decoded = picture::readPicture(
      old, info, texture::PictureRef(), &oldPicture, &error);
  if (decoded == picture::Outcome::kUnreadable) {
    reportError(printable(like_) + ": " + error + "; no archive written");
    return false;
  }
  if (decoded != picture::Outcome::kMade) {
    reportError(png + ": " + what + " cannot be decoded (" + error +
                "); no archive written");
    return false;
  }
  edit->ordinal = candidate.ordinal;
  edit->png = candidate.png;
  // The RGBA bytes must match exactly; a single differing byte means the texture is encoded again.
  edit->keepOld = picture.rgba == oldPicture.rgba;
  if (edit->keepOld) return true;
  // Only a changed picture needs encoding: a texture in a format that is not
  // encoded still comes back from an unchanged PNG.
  const std::string refusal = texture::encodeRefusal(info.format);
  // Checked only for changed pictures, so an unchanged PNG of a format that is not encoded still
  // passes with keepOld.
  if (!refusal.empty()) {
    reportError(png + ": " + what + " is " + info.format.name +
                ", which pack does not encode from a PNG: edit the .dds "
                "instead; no archive written");
    return false;
  }
  if (info.volume && info.mips > 1) {
    reportError(png + ": " + what +
                " is a volume texture with mip levels, which pack does not "
                "encode from a PNG: edit the .dds instead; no archive written");
    return false;
  }
  return true;
}

const PngEdits::Edit* PngEdits::editOf(std::size_t ordinal) const {
  // Relies on edits_ being sorted by ordinal, which plan() ensures by pushing in candidate order,
  // that is, index order.
  const auto found = std::lower_bound(
      edits_.begin(), edits_.end(), ordinal,
      [](const Edit& edit, std::size_t n) { return edit.ordinal < n; });
  return found != edits_.end() && found->ordinal == ordinal ? &*found : nullptr;
}

bool PngEdits::takes(std::size_t ordinal) const {
  return editOf(ordinal) != nullptr;
}

bool PngEdits::uses(const TreeFile* file) const {
  return std::any_of(edits_.begin(), edits_.end(),
                     [file](const Edit& edit) { return edit.png == file; });
}

bool PngEdits::write(std::size_t ordinal, const archive::Entry& entry, int out,
                     std::string* error) const {
  const Edit* found = editOf(ordinal);
  if (found == nullptr) {
    *error = "entry " + std::to_string(ordinal) + " takes no PNG";
    return false;
  }
  const std::int64_t start = archive::entryStart(old_.dataStart, entry);
  if (found->keepOld) {
    // An unchanged picture is copied straight from the old archive; any error is prefixed with the
    // archive's name.
    if (copyRange(oldFd_, start, entry.size, out, error)) return true;
    *error = printable(like_) + ": " + *error;
    return false;
  }
  const std::string path = pngPath(*found->png);
  std::string old, pngBytes, encoded;
  texture::Picture picture;
  if (!readEntryBytes(oldFd_, old_.dataStart, old_.archiveSize, entry, 0,
                      entry.size, &old, error)) {
    *error = printable(like_) + ": " + *error;
    return false;
  }
  if (!readWholeFile(root_, *found->png, &pngBytes, error)) return false;
  // The size is compared with the listing's size, which is what plan() read; a different size, or
  // a PNG that no longer decodes, is reported as changed during packing.
  if (pngBytes.size() != found->png->size ||
      !texture::readPng(bytesOf(pngBytes), pngBytes.size(), &picture, error)) {
    *error = printable(path) + ": changed while being packed";
    return false;
  }
  // counts_[ordinal] is created or overwritten, so writing the same entry again replaces its count
  // instead of adding to it.
  if (!texture::editMainPicture(
          bytesOf(old), old.size(), picture,
          fast_ ? texture::EncodeEffort::kFast : texture::EncodeEffort::kBest,
          remakeMips_, &encoded, &counts_[ordinal], error)) {
    *error = printable(path) + ": " + *error;
    return false;
  }
  return writeAll(out, encoded.data(), encoded.size(), error);
}

texture::EditCount PngEdits::changedUnits(bool blocks) const {
  texture::EditCount sum;
  // Only counts of the asked kind, blocks or pixels, are summed, and the result is marked with
  // that kind.
  sum.blocks = blocks;
  for (const auto& [ordinal, count] : counts_) {
    if (count.blocks != blocks) continue;
    sum.changed += count.changed;
    sum.total += count.total;
  }
  return sum;
}
