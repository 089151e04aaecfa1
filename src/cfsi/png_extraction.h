// cfsi extract --png: which file each selected entry makes (its own bytes,
// or a PNG of the texture it holds), and the conversion itself.
#ifndef EXTRACTGAMEFILE_CFSI_PNG_EXTRACTION_H_
#define EXTRACTGAMEFILE_CFSI_PNG_EXTRACTION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cfsi/entry_table.h"
#include "cfsi/ordered_work.h"
#include "engine/extractor.h"
#include "format/archive_index.h"
#include "texture/png.h"

// What an entry of an extraction to PNG becomes, decided before anything is
// extracted, so that entries extracted at the same time know each other's
// paths (OutputConflicts) and a run with several jobs makes what one makes.
enum class PngPlan : std::uint8_t {
  kAsIs,      // no texture (or unreadable): extracted as it is, silently
  kConvert,   // a texture to write as a PNG at its PNG path
  kRefused,   // a texture whose header is refused or whose format is not
              // decoded: extracted as it is, with a warning
  kConflict,  // a texture whose PNG path is another entry's path, a folder
              // of another entry's file, or its own path: the same
};

class PngPlans {
 public:
  // Reads the first bytes of each of |entries| from the archive whose index
  // |index| describes (an archive that cannot be opened as that file leaves
  // every plan kAsIs: its entries then fail as extraction words it), checks
  // each texture's header against its entry's size, and finds the PNG paths
  // that meet another entry's path, compared as verify compares paths
  // (normalEntryPath, and this system's letter-case rule). The PNGs are
  // compressed at |level|.
  PngPlans(const std::string& archivePath, const archive::IndexPositions& index,
           const EntryTable& entries, texture::PngLevel level);

  PngPlan plan(std::size_t i) const { return plans_[i]; }
  std::size_t converted() const { return converted_; }

  // Sets |entry| (entry |i| of the table) to the entry whose output path is
  // the file it makes: itself, or, when converted, with its name changed by
  // pngPathOf.
  void target(std::size_t i, archive::Entry* entry) const;

  // Extracts entry |i| (|entry|) as its plan says, with |extractor| into
  // |outputRoot|. A texture that is not converted is extracted as it is,
  // and |outcome|'s error then holds the warning although it is done.
  void extract(std::size_t i, const archive::Entry& entry,
               const std::string& outputRoot, const EntryTable& entries,
               EntryExtractor* extractor, ItemOutcome* outcome) const;

 private:
  std::vector<PngPlan> plans_;
  std::size_t converted_ = 0;
  texture::PngLevel level_;
  // Why a texture is not converted: its header's fault, or the entry whose
  // path its PNG would take.
  std::unordered_map<std::size_t, std::string> refusals_;
  std::unordered_map<std::size_t, std::size_t> conflicts_;
  // Of those, the PNGs whose path is a folder of the other entry's file.
  std::unordered_set<std::size_t> folderConflicts_;
};

// Converts the texture |entry| into |png|: reads its header and main
// picture through |extractor| (so every refusal of extraction applies),
// decodes the picture and encodes it at |level|. Returns 0 when converted; 1
// when the texture cannot be converted (|error| says why, a short reason); 2
// when the entry cannot be read at all (|error| as extract words it).
int convertToPng(const archive::Entry& entry, const std::string& outputRoot,
                 EntryExtractor* extractor, texture::PngLevel level,
                 std::string* png, std::string* error);

#endif  // EXTRACTGAMEFILE_CFSI_PNG_EXTRACTION_H_
