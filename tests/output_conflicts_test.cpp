#include "cfsi/output_conflicts.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"

namespace {

archive::Entry entry(const std::string& directory, const std::string& name) {
  archive::Entry info;
  info.directory = directory;
  info.name = name;
  return info;
}

// What add() returns for each entry of |entries|, in order.
std::vector<std::size_t> waits(const std::vector<archive::Entry>& entries) {
  OutputConflicts conflicts(entries.size());
  std::vector<std::size_t> result;
  for (const archive::Entry& e : entries) result.push_back(conflicts.add(e));
  return result;
}

TEST(OutputConflicts, EntriesThatMeetWaitForTheLastEarlierOneTheyMeet) {
  struct Case {
    const char* what;
    std::vector<archive::Entry> entries;
    std::vector<std::size_t> waits;
  };
  const Case cases[] = {
      {"files of one folder, and folders shared or nested",
       {entry("t/", "a.dds"), entry("t/", "b.dds"), entry("t/u/", "a.dds"),
        entry("t/", "c.dds"), entry("v/", "a.dds")},
       {0, 0, 0, 0, 0}},
      {"one path twice, the second after another entry",
       {entry("t/", "a.dds"), entry("t/", "b.dds"), entry("t/", "a.dds")},
       {0, 0, 1}},
      {"the last of three writers of one path waits for the second",
       {entry("t/", "a.dds"), entry("t/", "a.dds"), entry("x/", "y.dds"),
        entry("t/", "a.dds")},
       {0, 1, 0, 2}},
      {"spellings that name one file",
       {entry("", "a.dds"), entry("./", "a.dds"), entry("d//", "b.dds"),
        entry("d/", "b.dds"), entry("d/./", "./b.dds"), entry("d", "/b.dds")},
       {0, 1, 0, 3, 4, 5}},
      {"a directory without a final slash joins its name",
       {entry("tex", "a.dds"), entry("", "texa.dds")},
       {0, 1}},
      {"case and trailing full stops or spaces, for file systems that fold "
       "them",
       {entry("T/", "A.DDS"), entry("t/", "a.dds."), entry("t./", "a.dds ")},
       {0, 1, 2}},
      {"a file where a later entry makes a folder",
       {entry("", "x"), entry("a/", "b.dds"), entry("x/", "c.dds")},
       {0, 0, 1}},
      {"a folder where a later entry writes a file",
       {entry("x/y/", "c.dds"), entry("a/", "b.dds"), entry("x/", "y")},
       {0, 0, 1}},
      {"a folder made by every entry of a run, then a file in its place",
       {entry("x/", "a.dds"), entry("x/", "b.dds"), entry("x/", "c.dds"),
        entry("", "x")},
       {0, 0, 0, 3}},
      {"a \"/\" inside a name needs a folder it does not make, before and "
       "after the entry that makes it",
       {entry("", "s/a.dds"), entry("s/", "b.dds"), entry("", "s/c.dds")},
       {0, 1, 2}},
      {"two names through one folder they need but do not make",
       {entry("", "s/a.dds"), entry("", "s/b.dds")},
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(waits(c.entries), c.waits);
  }
}

TEST(OutputConflicts, NamesTheSystemTakesForOneFileMeet) {
  // A Latin-1 name and its UTF-8 spelling are one Windows name, in any
  // case; on POSIX they are two files, and the two entries need not wait.
  // (Their folder is spelled alike: a folder spelled two ways is a wait of
  // its own, below.)
  const std::vector<archive::Entry> entries = {entry("t/", "caf\xe9.dds"),
                                               entry("t/", "CAF\xc3\x89.DDS")};
  EXPECT_EQ(waits(entries), platform::windowsPaths()
                                ? (std::vector<std::size_t>{0, 1})
                                : (std::vector<std::size_t>{0, 0}));
}

TEST(OutputConflicts, AFolderSpelledOtherwiseWaitsForTheEntriesThatMadeIt) {
  // Where names fold, the first entry to make a folder gives it its
  // spelling; an entry that spells it otherwise must not make it first.
  struct Case {
    const char* what;
    std::vector<archive::Entry> entries;
    std::vector<std::size_t> waits;
  };
  const Case cases[] = {
      {"one entry, then a run of entries spelling its folder otherwise",
       {entry("Tex/", "a0.dds"), entry("TEX/", "b1.dds"),
        entry("TEX/", "b2.dds"), entry("TEX/", "b3.dds")},
       {0, 1, 1, 1}},
      {"spellings taking turns: each waits for the last one spelled "
       "otherwise",
       {entry("Tex/", "a.dds"), entry("TEX/", "b.dds"), entry("Tex/", "c.dds"),
        entry("Tex/", "d.dds"), entry("tex/", "e.dds")},
       {0, 1, 2, 2, 4}},
      {"a folder deeper down, and one spelled alike below another spelling",
       {entry("a/Tex/", "x.dds"), entry("a/TEX/", "y.dds"),
        entry("A/tex/", "z.dds")},
       {0, 1, 2}},
      {"one spelling throughout runs together",
       {entry("Tex/", "a.dds"), entry("x/", "b.dds"), entry("Tex/", "c.dds"),
        entry("Tex/sub/", "d.dds")},
       {0, 0, 0, 0}},
      {"the spellings of one path that name one folder are one spelling",
       {entry("d/", "a.dds"), entry("./d//", "b.dds"), entry("d", "/c.dds")},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(waits(c.entries), c.waits);
  }
}

TEST(OutputConflicts, AShortNameMeetsEveryNameOfItsFolder) {
  // "TEXTUR~1" may be the short name of "textures", or of anything else in
  // its folder: it is taken in index order with every entry that has a name
  // in that folder, and with nothing else.
  struct Case {
    const char* what;
    std::vector<archive::Entry> entries;
    std::vector<std::size_t> waits;
  };
  const Case cases[] = {
      {"a short folder name at the top, among entries that all have a name "
       "there",
       {entry("textures/", "a.dds"), entry("other/", "b.dds"),
        entry("TEXTUR~1/", "a.dds"), entry("zzz/", "c.dds")},
       {0, 0, 2, 3}},
      {"a short file name in a folder, and entries of other folders",
       {entry("a/long name/", "x.dds"), entry("b/", "y.dds"),
        entry("a/", "LONGNA~1"), entry("b/", "z.dds"), entry("a/c/", "q.dds")},
       {0, 0, 1, 0, 3}},
      {"a short name inside a file name with a \"/\"",
       {entry("d/", "x.dds"), entry("d/", "PROGRA~1/y.dds"),
        entry("d/", "z.dds")},
       {0, 1, 2}},
      {"a \"~\" in a longer name is no short name",
       {entry("d/", "x.dds"), entry("d/", "PROGRAMS~1"), entry("d/", "z.dds")},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(waits(c.entries), c.waits);
  }
}

TEST(OutputConflicts, EntriesThatDoNotMeetSeldomWaitForOneStillRunning) {
  // As many entries as files in the benchmark's small set, 70 to a folder,
  // none meeting another: any wait comes from paths sharing a slot, and a
  // wait for one of the last few hundred entries, which may still be
  // running, holds a worker back.
  std::vector<archive::Entry> entries;
  for (int i = 0; i < 70000; ++i)
    entries.push_back(entry("world/zone" + std::to_string(i / 7000) + "/area" +
                                std::to_string(i / 70) + "/",
                            "object_" + std::to_string(i) + ".dds"));
  const std::vector<std::size_t> result = waits(entries);
  std::size_t recent = 0;
  for (std::size_t i = 0; i < result.size(); ++i)
    recent += result[i] != 0 && result[i] + 512 > i ? 1 : 0;
  EXPECT_LE(recent, 2u);
}

TEST(OutputConflicts, PathsBeyondTheTableSizeShareSlotsButLoseNoWait) {
  // More distinct paths than the table has slots: paths that share a slot
  // are taken for one, which adds waits but never loses one.
  std::vector<archive::Entry> entries;
  for (int i = 0; i < 300000; ++i)
    entries.push_back(
        entry("d" + std::to_string(i / 100) + "/", std::to_string(i) + ".dds"));
  entries.push_back(entry("d7/", "712.dds"));
  const std::vector<std::size_t> result = waits(entries);
  EXPECT_GE(result.back(), 713u);
  // Added waits are rare, and seldom for an entry that may still be in
  // progress: one of the few just before.
  std::size_t recent = 0;
  for (std::size_t i = 0; i + 1 < result.size(); ++i)
    recent += result[i] + 64 > i && result[i] != 0 ? 1 : 0;
  EXPECT_LT(recent, result.size() / 1000);
}

}  // namespace
