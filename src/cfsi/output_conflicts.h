// Which earlier entries an entry's extraction must wait for, so that
// entries extracted at the same time give exactly what extracting them one
// after another in index order gives.
#ifndef EXTRACTGAMEFILE_CFSI_OUTPUT_CONFLICTS_H_
#define EXTRACTGAMEFILE_CFSI_OUTPUT_CONFLICTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cfsi/path_set.h"
#include "format/archive_entry.h"

// Two entries depend on each other's order when one touches a path the
// other makes or needs, and at least one of them does more than make a
// folder there: both write one file (the later must win), one writes a
// file where the other makes or passes through a folder (whichever comes
// first decides which of them fails), or one makes a folder that the other
// needs without making it (a "/" inside a file name). Entries that only
// make the same folders are free to run together: a folder made by a
// sibling is as good as one made by the entry itself, as long as it is
// spelled the same. Two more rules come from systems whose names fold:
//  - Two entries that make one folder under spellings that differ (in
//    letter case, say) are taken in index order, so that the folder gets
//    the spelling the first of them gives it.
//  - A level shaped like a Windows short name (windows_names::
//    mayBeShortName) may name any other level of its folder: its entry is
//    taken in index order with every entry that has a level in that folder.
//
// Paths are compared under the one definition of spellings that name one
// file (normalEntryPath), and also with ASCII case folded and trailing full
// stops and spaces of each level dropped, for file systems that do so. Both
// folding rules apply on every system, so that the order they impose is the
// same everywhere. Paths are recorded by a hash under a key drawn for each
// run (KeyedHash) in a table of fixed size; when two paths meet in one slot,
// the one recorded before gives way, and the slot keeps the last entry of
// every record it gave up, which every later entry using that slot waits
// for. Both only ever add waits, never remove one, so the result stays that
// of index order and memory stays the same whatever the archive; and a wait
// added so is seldom for an entry that may still be running.
class OutputConflicts {
 public:
  // A table fitted to |entries| entries: about a slot for two of them,
  // 32 bytes a slot, from 32 KiB to 2 MiB.
  explicit OutputConflicts(std::size_t entries);

  // Records the next entry, in index order (the first call is entry 0),
  // and returns how many entries from the start must be finished before
  // it may start: one more than the index of the last earlier entry it
  // depends on, or 0 when it depends on none.
  std::size_t add(const archive::Entry& entry);

 private:
  // One way an entry touches a path, or the names of a folder.
  struct Use {
    std::uint64_t key;       // the hash of what is touched
    std::uint64_t spelling;  // a made folder's own spelling, else 0
    bool exclusive;          // a file written, or a level needed or aliased
  };
  // The record of one path, or of the names of one folder. Indexes are
  // entry indexes + 1; 0 is none.
  struct Slot {
    std::uint64_t key = 0;
    std::uint64_t spelling = 0;           // lastMaker's spelling
    std::uint32_t lastWriter = 0;         // the last exclusive use
    std::uint32_t lastMaker = 0;          // the last shared use
    std::uint32_t lastOtherSpelling = 0;  // the last shared use spelled
                                          // otherwise than lastMaker
    std::uint32_t givenUp = 0;  // the last entry of any record given up
  };

  // The uses of the levels of |directory| and the key of the folder it
  // makes (the root for ""), into the members below.
  void describeDirectory(const std::string& directory);
  static constexpr std::size_t kWays = 4;
  Slot* bucketOf(std::uint64_t key);
  static Slot* find(Slot* bucket, std::uint64_t key);
  std::uint32_t waitFor(const Use& use);
  void record(const Use& use, std::uint32_t self);

  KeyedHash hash_;
  std::vector<Slot> slots_;
  std::size_t mask_;
  std::uint32_t count_ = 0;
  std::uint64_t rootKey_;
  // The directory of the last entry, and what it makes, kept while entries
  // of one directory follow each other.
  bool haveDirectory_ = false;
  std::string directory_;
  bool directoryEndsInSlash_ = false;
  std::vector<Use> folderUses_;
  std::vector<std::uint64_t> folderKeys_;
  std::uint64_t directoryKey_ = 0;
  // Scratch space of add(), kept to spare an allocation per entry.
  std::vector<Use> uses_;
};

#endif  // EXTRACTGAMEFILE_CFSI_OUTPUT_CONFLICTS_H_
