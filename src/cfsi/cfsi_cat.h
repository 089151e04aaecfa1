// cfsi cat: entries' bytes on standard output, the way cat prints files.
#ifndef EXTRACTGAMEFILE_CFSI_CFSI_CAT_H_
#define EXTRACTGAMEFILE_CFSI_CFSI_CAT_H_

#include <string>
#include <vector>

#include "texture/png.h"
#include "util/path_pattern.h"

// Writes to standard output, for each of |paths| in the order given, the
// bytes of the entries it names (namesEntry: the entry's directory plus
// name exactly, as printed, or a pattern), in index order, byte for byte
// with nothing between them. Paths are taken by extraction's rule
// (outputPathKey): of several entries that extraction writes to one file,
// "a.dds" and "./a.dds" say, only the last in index order is written, the
// one extraction leaves there, whichever of them the path names.
//
// Refuses, saying how to redirect, when standard output is a terminal, and
// writes nothing when the archive cannot be opened or its index is
// incomplete. A path that names no entry, and an entry whose data does not
// lie wholly inside the archive, are reported and the others are still
// written. A copy that fails half-way (a failed read or write) is reported
// and stops the command: the output then holds part of that entry, and
// what followed could no longer be told from it.
//
// Returns the exit status: 0 when every path named an entry and every named
// entry was written in full, 1 otherwise.
// |choices| are those of the patterns (--no-anchored, --ignore-case).
int runCat(const std::string& archivePath,
           const std::vector<std::string>& paths,
           const MatchChoices& choices = MatchChoices());

// cfsi cat --png: writes to standard output the PNG of the main picture of
// the one texture |paths| name together (as runCat finds entries), decoded
// and encoded as extract --png does. Refuses, writing nothing, what runCat
// refuses, paths that name no entry or more than one, and an entry that is
// not a DDS texture (by its magic) or cannot be converted; the PNG is made
// in memory, at |level|, before its first byte is written. Returns 0 when
// the whole PNG was written, 1 otherwise.
int runCatPng(const std::string& archivePath,
              const std::vector<std::string>& paths,
              const MatchChoices& choices = MatchChoices(),
              texture::PngLevel level = texture::PngLevel::kDefault);

#endif  // EXTRACTGAMEFILE_CFSI_CFSI_CAT_H_
