// PNG pictures in a tree being repacked that stand for texture entries of
// the old archive: `cfsi extract --png` writes a texture's main picture as
// a PNG beside where the texture would go, a modder edits that picture,
// and `cfsi pack --like` takes it back into the texture's own format.
#ifndef EXTRACTGAMEFILE_CFSI_PNG_EDITS_H_
#define EXTRACTGAMEFILE_CFSI_PNG_EDITS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cfsi/source_tree.h"
#include "format/archive_entry.h"
#include "format/archive_index.h"
#include "texture/encode.h"

class PngEdits {
 public:
  // |files| (the tree's listing) must outlive this.
  PngEdits(const std::string& root, const std::string& like,
           const archive::IndexPositions& old, int oldFd,
           const std::vector<TreeFile>& files, bool fast,
           bool remakeMips = false);

  // Reads the old index once more and decides, for each entry whose bytes
  // are a DDS texture (they start with "DDS ") and that has no file of its
  // own in the tree, whether the tree has its PNG (pngPathOf of its path)
  // and what becomes of it:
  //   - the PNG's pixels, as 8-bit RGBA (readPng), equal the decoding of the
  //     texture's main picture: the entry keeps the old bytes;
  //   - otherwise the texture is encoded again where it changed
  //     (editMainPicture; every lower level with |remakeMips|).
  // Refused, each reported as an error line naming the files: the entry's
  // file and its PNG both in the tree; a PNG that does not decode; a PNG of
  // another size than the texture; a texture whose header cannot be read;
  // changed pixels for a texture whose format is not encoded (BC6H:
  // edit the .dds instead) or a volume texture with mip levels. A PNG
  // that is itself the file of an entry of the old archive is that entry's,
  // and a PNG for which the old archive has no texture is left to the
  // repack, like any file it does not list. Every PNG is read and checked
  // here, before the caller writes anything. Returns false after reporting
  // when anything was refused or could not be read.
  bool plan();

  // Whether entry |ordinal| (counted from 1 in index order) is taken from a
  // PNG. Only after plan().
  bool takes(std::size_t ordinal) const;

  // Whether |file| (of the listing) is the PNG an entry takes.
  bool uses(const TreeFile* file) const;

  // Writes the bytes of entry |ordinal|, one that takes(): the old bytes or
  // the texture encoded from its PNG, which has the old entry's size. The
  // PNG is read again, and must still be what plan() read (its size and
  // picture size). False with |error| saying why.
  bool write(std::size_t ordinal, const archive::Entry& entry, int out,
             std::string* error) const;

  std::size_t taken() const { return edits_.size(); }
  std::size_t unchanged() const { return edits_.size() - encoded_; }
  std::size_t encoded() const { return encoded_; }
  // The blocks (|blocks|) or pixels the encoded textures changed, and their
  // totals, over every level. Only after write().
  texture::EditCount changedUnits(bool blocks) const;

 private:
  struct Edit {
    std::size_t ordinal = 0;
    const TreeFile* png = nullptr;
    bool keepOld = false;
  };
  struct Candidate;

  bool decide(const Candidate& candidate, Edit* edit);
  const Edit* editOf(std::size_t ordinal) const;
  std::string pngPath(const TreeFile& png) const;

  const std::string& root_;
  const std::string& like_;
  const archive::IndexPositions& old_;
  int oldFd_;
  const std::vector<TreeFile>& files_;
  bool fast_;
  bool remakeMips_;
  std::vector<Edit> edits_;  // in index order
  // What write() changed in each entry; written again alike by a second
  // pass.
  mutable std::map<std::size_t, texture::EditCount> counts_;
  std::size_t encoded_ = 0;
};

#endif  // EXTRACTGAMEFILE_CFSI_PNG_EDITS_H_
