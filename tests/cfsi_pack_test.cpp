// cfsi pack run as a process: archives from folder trees, repacks with
// --like, and every refusal. (cfsi_pack_posix_test.cpp has the cases that
// act on the running process.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "archive_builder.h"
#include "format/archive_records.h"
#include "platform/platform.h"
#include "process.h"
#include "same_bytes.h"
#include "sample.h"
#include "scratch.h"

namespace {

using fixture::Entry;
using fixture::RawDirectory;
using fixture::Tree;

// Runs the binary directly rather than through runCfsiProcess, so the file size limit can be set.
// A limit of -1 means none, matching Case's default and the check >= 0 below.
fixture::ProcessResult cfsi(const std::string& workDir,
                            const std::vector<std::string>& args,
                            long fileSizeLimit = -1) {
  fixture::ProcessOptions options;
  options.args = args;
  options.fileSizeLimit = fileSizeLimit;
  return fixture::runProcess(CFSI_BINARY, workDir, options);
}

// Writes the files of |entries| below |root|, making their folders.
void makeTree(const std::string& root, const std::vector<Entry>& entries) {
  Tree tree;
  // A path given twice keeps the later bytes.
  for (const Entry& entry : entries)
    tree[entry.directory + entry.name] = entry.bytes;
  fixture::writeTree(root, tree);
}

// Only the files of a tree, by relative path: what an archive can hold.
Tree filesOf(const std::string& root) {
  Tree files;
  // treeOf marks folders with a trailing '/'; they are dropped here.
  for (const auto& item : fixture::treeOf(root))
    if (item.first.back() != '/') files.insert(item);
  return files;
}

std::vector<Entry> manyFiles(const std::string& directory, int count) {
  std::vector<Entry> entries;
  for (int i = 0; i < count; ++i) {
    char name[16];
    // Zero-padded to three digits, so up to f999 the bytewise order is the numeric order. File i
    // holds i % 23 copies of 'a' + i % 26: i = 25 gives "zz", and i = 0 or 23 an empty file.
    std::snprintf(name, sizeof name, "f%03d.dds", i);
    entries.push_back({directory, name, std::string(i % 23, 'a' + i % 26)});
  }
  return entries;
}

struct TreeCase {
  const char* what;
  // The expected archive is built from this list as given, so it must already be in the order pack
  // writes.
  std::vector<Entry> files;  // in the bytewise order of their paths
};

// In the third tree, 'C' (0x43) sorts before 'a', and "a.txt" before "a/x" because '.' (0x2e) is
// below '/' (0x2f). "b" follows "a/", and names with bytes of 0x80 and up come last.
const TreeCase kTrees[] = {
    {"an empty tree", {}},
    {"files directly in the folder and in nested folders",
     {{"", "readme.txt", "hello"},
      {"tex/", "a.dds", std::string(17, 'a')},
      {"tex/ui/", "b.dds", std::string(32, 'b')},
      {"tex/ui/", "empty.dds", ""}}},
    {"paths whose bytewise order interleaves folders",
     {{"", "C", "upper"},  // not "B": Windows takes it for "b",
      {"", "a.txt", "dot before slash"},
      {"a/", "x", "in a"},
      {"", "b", "after a/"},
      // Windows forbids the control character; there the Latin-1 name is
      // read by the name rule, and packed as UTF-8.
      {"\xc3\xa9t\xc3\xa9/",
       platform::windowsPaths() ? "caf\xe9.dds" : "caf\xe9 \x1b.dds",
       "foreign bytes"}}},
    {"a folder of more than 255 files", manyFiles("big/", 300)},
};

TEST(CfsiPack, WritesTheLayoutOfTheProjectsWriterForAnyTree) {
  for (const TreeCase& c : kTrees) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    makeTree(work.at("in"), c.files);
    const auto result = cfsi(work.path(), {"pack", "in", "-o", "out.cfsi"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // Three zero bytes, the files in path order, records split at 255,
    // 16-byte aligned data with zero gaps: exactly what buildArchive makes,
    // under the names the system's listing gives (UTF-8 on Windows).
    std::vector<Entry> listed = c.files;
    // listedAs gives each name as the system lists it, so the expected archive uses the same bytes
    // pack read.
    for (Entry& entry : listed) {
      entry.directory = fixture::listedAs(entry.directory);
      entry.name = fixture::listedAs(entry.name);
    }
    EXPECT_PRED_FORMAT2(fixture::SameBytes,
                        fixture::readFile(work.at("out.cfsi")),
                        fixture::buildArchive(listed));
  }
}

// Windows rewrites a path before it opens it: trailing full stops and
// spaces go ("a.dds." would open "a.dds", "d./" the folder "d/"), and a
// device's name ("nul", "COM1") names the device whatever follows it. Each
// file must still give its own bytes, under its own name.
TEST(CfsiPack, ReadsEachFileByTheNameItIsListedUnder) {
  // The eight files total 133 bytes, as the summary expects. Their list order is also their
  // bytewise path order, as buildArchive needs.
  const std::vector<Entry> files = {
      {"", "COM1.dds", "not the serial port"},
      {"", "a.dds", "plain"},
      {"", "a.dds.", "a trailing full stop"},
      {"", "b.dds", "plain b"},
      {"", "b.dds ", "a trailing space"},
      {"d./", "x.dds", "below a folder with a trailing full stop"},
      {"d/", "x.dds", "below d"},
      {"", "nul.txt", "not the null device"},
  };
  fixture::ScratchDir work;
  makeTree(work.at("in"), files);
  const auto result = cfsi(work.path(), {"pack", "in", "-o", "out.cfsi"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "cfsi: 8 files, 133 bytes packed into out.cfsi\n");
  EXPECT_PRED_FORMAT2(fixture::SameBytes,
                      fixture::readFile(work.at("out.cfsi")),
                      fixture::buildArchive(files));
}

// The 600 files in big/ split into records of 255, 255 and 90, and more/ takes one record of its
// own.
TEST(CfsiPack, AFolderOfMoreThan255FilesTakesSeveralRecordsOfItsName) {
  fixture::ScratchDir work;
  std::vector<Entry> files = manyFiles("big/", 600);
  files.push_back({"more/", "x", "x"});
  makeTree(work.at("in"), files);
  ASSERT_EQ(cfsi(work.path(), {"pack", "in", "-o", "out.cfsi"}).exitStatus, 0);
  // Reads the written index directly, so the records are seen as stored rather than as extraction
  // would merge them.
  archive::StoredIndex stored;
  std::string error;
  ASSERT_EQ(archive::readStoredIndex(work.at("out.cfsi"), &stored, &error),
            archive::IndexStatus::kComplete);
  std::vector<std::pair<std::string, std::size_t>> records;
  for (const auto& record : stored.records)
    records.push_back({record.name, record.files.size()});
  EXPECT_EQ(records,
            (std::vector<std::pair<std::string, std::size_t>>{
                {"big/", 255}, {"big/", 255}, {"big/", 90}, {"more/", 1}}));
}

TEST(CfsiPack, WhatIsPackedExtractsToTheSameFiles) {
  for (const TreeCase& c : kTrees) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    makeTree(work.at("in"), c.files);
    ASSERT_EQ(cfsi(work.path(), {"pack", "in", "-o", "a.cfsi"}).exitStatus, 0);
    const auto result =
        cfsi(work.path(), {"extract", "a.cfsi", "--all", "-o", "out"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Only files are compared; an empty tree gives no files on either side.
    EXPECT_EQ(filesOf(work.at("out")), filesOf(work.at("in")));
  }
}

TEST(CfsiPack, SkipsLinksAndSpecialFilesWithAWarning) {
  fixture::ScratchDir work;
  if (!fixture::systemHasSymbolicLinks() || !fixture::systemHasFifos())
    GTEST_SKIP() << "needs symbolic links and FIFOs, which a test cannot make "
                    "on this system";
  makeTree(work.at("in"), {{"", "real.dds", "real"}, {"sub/", "x", "x"}});
  // These are a link to a file, a link to a folder and a link leaving the tree, plus a FIFO with
  // no writer, which a plain open for reading would wait on.
  fixture::makeSymbolicLink("real.dds", work.at("in/link.dds"));
  fixture::makeSymbolicLink("sub", work.at("in/folder-link"));
  fixture::makeSymbolicLink("/etc", work.at("in/outside"));
  fixture::makeFifo(work.at("in/pipe"));
  const auto result = cfsi(work.path(), {"pack", "in", "-o", "out.cfsi"});
  EXPECT_EQ(result.exitStatus, 0);
  // Only the two regular files reach the archive, and the status stays 0.
  EXPECT_PRED_FORMAT2(
      fixture::SameBytes, fixture::readFile(work.at("out.cfsi")),
      fixture::buildArchive({{"", "real.dds", "real"}, {"sub/", "x", "x"}}));
  // Each warning is searched anywhere in standard error, so their order is not tested.
  for (const char* warning :
       {"cfsi: warning: in/link.dds: symbolic link, skipped\n",
        "cfsi: warning: in/folder-link: symbolic link, skipped\n",
        "cfsi: warning: in/outside: symbolic link, skipped\n",
        "cfsi: warning: in/pipe: named pipe, skipped\n"})
    EXPECT_NE(result.err.find(warning), std::string::npos) << warning;
}

// Makes a sparse file of |size| bytes: large for the index, free on disk.
TEST(CfsiPack, RefusesWhatItCannotWriteAndLeavesNoArchive) {
  // An empty |prepare| means nothing is made before the run, as in "no such folder".
  struct Case {
    const char* what;
    std::function<void(const fixture::ScratchDir&)> prepare;
    std::vector<std::string> args;
    std::string complaint;
    long fileSizeLimit = -1;
  };
  std::vector<Case> cases = {
      {"a folder path over 255 bytes",
       [](const fixture::ScratchDir& work) {
         // The folder path is 200 + 1 + 60 + 1 = 262 bytes.
         makeTree(work.at("in"),
                  {{std::string(200, 'd') + "/" + std::string(60, 'e') + "/",
                    "f", "f"}});
       },
       {"pack", "in", "-o", "out.cfsi"},
       "directory name over 255 bytes"},
      {"a file of 4 GiB",
       [](const fixture::ScratchDir& work) {
         fixture::makeFolder(work.at("in"));
         // Exactly 1 << 32 bytes is 4 GiB: the least size refused.
         fixture::writeSparseFile(work.at("in/huge"), std::uint64_t{1} << 32);
       },
       {"pack", "in", "-o", "out.cfsi"},
       "file of 4 GiB or more: huge"},
      {"data past what an offset can reach",
       [](const fixture::ScratchDir& work) {
         fixture::makeFolder(work.at("in"));
         // "a-first" sorts before "b-late", so its 2 GiB are placed first and b-late's data is the
         // one named in the complaint.
         fixture::writeSparseFile(work.at("in/a-first"),
                                  std::uint64_t{1} << 31);
         fixture::writeFile(work.at("in/b-late"), "x");
       },
       {"pack", "in", "-o", "out.cfsi"},
       "offset can reach: b-late"},
      {"an archive inside the folder being packed",
       [](const fixture::ScratchDir& work) {
         makeTree(work.at("in"), {{"", "a", "a"}});
       },
       {"pack", "in/", "-o", "in/../in/out.cfsi"},
       "inside in/"},
      {"a repack over the archive it repacks",
       [](const fixture::ScratchDir& work) {
         makeTree(work.at("in"), {{"", "a", "a"}});
         fixture::writeFile(work.at("out.cfsi"),
                            fixture::buildArchive({{"", "a", "old"}}));
       },
       {"pack", "in", "-o", "./out.cfsi", "--like", "out.cfsi"},
       "is the archive being repacked"},
      {"no such folder",
       {},
       {"pack", "in", "-o", "out.cfsi"},
       "cannot read in: No such file or directory"},
      {"a write that fails half-way",
       [](const fixture::ScratchDir& work) {
         makeTree(work.at("in"), {{"", "big", std::string(8000, 'b')}});
       },
       {"pack", "in", "-o", "out.cfsi"},
       "File too large; no archive written",
       4096},
  };
  // Where "\\" separates folders too (elsewhere it is part of a name).
  if (platform::windowsPaths())
    cases.push_back({"an archive inside the folder, by Windows' separator",
                     [](const fixture::ScratchDir& work) {
                       makeTree(work.at("in"), {{"", "a", "a"}});
                     },
                     {"pack", "in", "-o", "in\\out.cfsi"},
                     "inside in"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // passOver records the case as not run, and the loop moves on.
    if (c.fileSizeLimit >= 0 && !fixture::systemHasFileSizeLimits()) {
      fixture::passOver(c.what, "cannot limit a process's file sizes");
      continue;
    }
    fixture::ScratchDir work;
    if (c.prepare) c.prepare(work);
    const bool hadOutput = fixture::exists(work.at("out.cfsi"));
    // When nothing is at the output path, a known placeholder is put there, so every case can
    // check the file is left as it was.
    if (!hadOutput) fixture::writeFile(work.at("out.cfsi"), "kept as it was");
    const std::string before = fixture::readFile(work.at("out.cfsi"));
    // The folder's names before the run: a temporary left behind would show up as an extra name
    // afterwards.
    const std::vector<std::string> outside = fixture::namesIn(work.path());

    const auto result = cfsi(work.path(), c.args, c.fileSizeLimit);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.rfind("cfsi: ", 0), 0u);
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    // The file at the output path is untouched and no temporary is left.
    EXPECT_EQ(fixture::readFile(work.at("out.cfsi")), before);
    EXPECT_EQ(fixture::namesIn(work.path()), outside);
  }
}

TEST(CfsiPack, WritesOnlyRegularFilesAndLeavesAnythingElseAsItWas) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& output)> make;  // false: skip
    std::string kind;
  };
  // Returns a maker for a link to |target|. "kept" is a real file written in each case, "nowhere"
  // names nothing, and /dev/null is a device.
  const auto link = [](const std::string& target) {
    return [target](const std::string& output) {
      if (!fixture::systemHasSymbolicLinks()) return false;
      fixture::makeSymbolicLink(target, output);
      return true;
    };
  };
  const Case cases[] = {
      {"a symbolic link to a file", link("kept"), "symbolic link"},
      {"a symbolic link to nothing", link("nowhere"), "symbolic link"},
      {"a symbolic link to a device", link("/dev/null"), "symbolic link"},
      {"a named pipe",
       [](const std::string& output) {
         if (!fixture::systemHasFifos()) return false;
         fixture::makeFifo(output);
         return true;
       },
       "named pipe"},
      {"a socket", fixture::makeSocket, "socket"},
      {"a device (where this user may make one)", fixture::makeCharacterDevice,
       "character device"},
      {"a folder",
       [](const std::string& output) {
         fixture::makeFolder(output);
         return true;
       },
       "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    makeTree(work.at("in"), {{"", "a.dds", "aaaa"}});
    fixture::writeFile(work.at("kept"), "kept as it was");
    if (!c.make(work.at("out.cfsi"))) {
      fixture::passOver(c.what, "or this user cannot make it");
      continue;
    }
    // The whole tree, the output path included, must be the same after the refusal.
    const Tree before = fixture::treeOf(work.path());
    const auto result = cfsi(work.path(), {"pack", "in", "-o", "out.cfsi"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "cfsi: out.cfsi: is a " + c.kind +
                              ", not a regular file; it is left as it is; "
                              "no archive written\n");
    EXPECT_EQ(fixture::treeOf(work.path()), before);
  }
}

TEST(CfsiPack, ANameOf255BytesPacksIntoAnOutputNameOf255Bytes) {
  fixture::ScratchDir work;
  const std::string name(255, 'n');
  // 250 bytes plus ".cfsi" makes an output name of exactly 255 bytes.
  const std::string output(250, 'o');
  makeTree(work.at("in"), {{"", name, "long"}});
  const auto result = cfsi(work.path(), {"pack", "in", "-o", output + ".cfsi"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(fixture::readFile(work.at(output + ".cfsi")),
            fixture::buildArchive({{"", name, "long"}}));
  // Over a file already there too, which takes another way to its name.
  const auto again = cfsi(work.path(), {"pack", "in", "-o", output + ".cfsi"});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  // Only the input folder and the archive remain: no temporary is left after replacing the file.
  EXPECT_EQ(fixture::namesIn(work.path()),
            (std::vector<std::string>{"in", output + ".cfsi"}));
}

TEST(CfsiRepack, ExtractThenRepackGivesTheArchiveBackByteForByte) {
  // "AAAAA" is padded with 11 zero bytes to 16, so offset 1 (in 16-byte units) reaches "BBB".
  const std::string data = std::string("AAAAA") + std::string(11, '\0') + "BBB";
  struct Case {
    const char* what;
    std::string archive;
  };
  const Case cases[] = {
      {"the sample archive", fixture::sampleArchive()},
      {"a folder of more than 255 files",
       fixture::buildArchive(manyFiles("m/", 300), "LDB")},
      {"records of one name in a row, a named terminator, odd leading bytes",
       fixture::withDataArea(
           fixture::rawIndex({{"t/", {{"a.dds", 0, 5}}}, {"t/", {{"b", 1, 3}}}},
                             "END", "\x01\x02\x03"),
           data)},
      {"a directory without a final slash and ignored offset bits",
       fixture::withDataArea(
           fixture::rawIndex({{"tex", {{"a.dds", 0xf0000000u, 5}}},
                              {"", {{"z", 0x10000001u, 3}}}}),
           data)},
      {"an entry with an unsafe path, taken from the archive itself",
       fixture::withDataArea(fixture::rawIndex({{"../", {{"up.dds", 0, 5}}},
                                                {"ok/", {{"b", 1, 3}}}}),
                             data)},
      {"an archive of no entries", fixture::buildArchive({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    fixture::writeFile(work.at("old.cfsi"), c.archive);
    // Extraction's status is not checked here; only the repacked bytes are compared.
    cfsi(work.path(), {"extract", "old.cfsi", "--all", "-o", "x"});
    const auto result = cfsi(
        work.path(), {"pack", "x", "-o", "new.cfsi", "--like", "old.cfsi"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_PRED_FORMAT2(fixture::SameBytes,
                        fixture::readFile(work.at("new.cfsi")), c.archive);
  }
}

TEST(CfsiRepack, AnEditedFileReplacesItsEntryAndEveryOtherEntryStays) {
  const std::vector<Entry> old = {
      {"tex/", "a.dds", std::string(40, 'a')},
      {"tex/", "b.dds", std::string(7, 'b')},
      {"ui/", "c.xml", "<c/>"},
      {"", "d.bin", std::string(33, 'd')},
      {"t\xe9x/", "caf\xe9.dds", "latin-1"},  // not UTF-8: Windows' name rule
  };
  struct Case {
    const char* what;
    std::size_t edited;
    std::string bytes;
  };
  const Case cases[] = {
      {"the first entry grows", 0, std::string(100, 'A')},
      {"a middle entry shrinks", 1, "B"},
      {"an entry becomes empty", 2, ""},
      {"an entry changes its bytes only", 3, std::string(33, 'D')},
      {"an entry whose names are not UTF-8", 4, "edited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    // The old archive and every expected archive are built with the same "LDB" argument, so only
    // the edit can differ.
    fixture::writeFile(work.at("old.cfsi"), fixture::buildArchive(old, "LDB"));
    ASSERT_EQ(cfsi(work.path(), {"extract", "old.cfsi", "--all", "-o", "x"})
                  .exitStatus,
              0);
    const Entry& edited = old[c.edited];
    // Overwrites the extracted file of the chosen entry with the edit.
    fixture::writeFile(work.at("x/") + edited.directory + edited.name, c.bytes);
    const auto result = cfsi(
        work.path(), {"pack", "x", "-o", "new.cfsi", "--like", "old.cfsi"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    // The same index, entry for entry, with only the edited bytes changed:
    // what the writer makes for the old entries with the one edit.
    std::vector<Entry> expected = old;
    expected[c.edited].bytes = c.bytes;
    EXPECT_PRED_FORMAT2(fixture::SameBytes,
                        fixture::readFile(work.at("new.cfsi")),
                        fixture::buildArchive(expected, "LDB"));
    ASSERT_EQ(cfsi(work.path(), {"extract", "new.cfsi", "--all", "-o", "y"})
                  .exitStatus,
              0);
    // A second extraction gives back exactly the edited tree.
    EXPECT_EQ(filesOf(work.at("y")), filesOf(work.at("x")));
  }
}

TEST(CfsiRepack, AnEditedFileIsFoundUnderAnySpellingOfItsEntrysPath) {
  const std::string data = std::string(16, 'a') + std::string(16, 'b');
  // "/d//" with "b.dds" and "d" with "/./b.dds" are two spellings of d/b.dds. Entry a.dds holds 16
  // 'a's at offset 0, and both b entries share offset 1.
  const std::string old =
      fixture::withDataArea(fixture::rawIndex({{"./", {{"a.dds", 0, 16}}},
                                               {"/d//", {{"b.dds", 1, 16}}},
                                               {"d", {{"/./b.dds", 1, 16}}}}),
                            data);
  fixture::ScratchDir work;
  fixture::writeFile(work.at("old.cfsi"), old);
  makeTree(work.at("x"), {{"", "a.dds", "edited a"}, {"d/", "b.dds", "new b"}});
  const auto result =
      cfsi(work.path(), {"pack", "x", "-o", "new.cfsi", "--like", "old.cfsi"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // d/b.dds is the file of two entries, as extraction would have made it.
  EXPECT_EQ(
      result.err,
      "cfsi: 3 entries packed into new.cfsi: 3 from x, 0 from old.cfsi\n");
  ASSERT_EQ(
      cfsi(work.path(), {"extract", "new.cfsi", "--all", "-o", "y"}).exitStatus,
      0);
  EXPECT_EQ(filesOf(work.at("y")),
            (Tree{{"a.dds", "edited a"}, {"d/b.dds", "new b"}}));
}

// Files that differ only in letter case can stand in one folder (a tree
// copied from a system whose names tell case apart). Where the system takes
// them for one name, the one spelt as the entry is the edit, and without one
// the choice is the user's.
TEST(CfsiRepack, AFileSpeltAsItsEntryWinsOverOneInOtherLetterCase) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("old.cfsi"),
                     fixture::buildArchive({{"t/", "a.dds", "old a"}}));
  // Listed in this order, the other spelling comes first.
  makeTree(work.at("x"), {{"t/", "A.dds", "upper"}, {"t/", "a.dds", "exact"}});
  // A system that takes both names for one file keeps a single file, so the rule cannot be tested
  // there.
  if (filesOf(work.at("x")).size() != 2)
    GTEST_SKIP() << "this system's folders cannot hold two names that differ "
                    "only in letter case (TreeLookup's test covers the rule)";
  const auto result =
      cfsi(work.path(), {"pack", "x", "-o", "new.cfsi", "--like", "old.cfsi"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_PRED_FORMAT2(fixture::SameBytes,
                      fixture::readFile(work.at("new.cfsi")),
                      fixture::buildArchive({{"t/", "a.dds", "exact"}}));
  // The file in the other letter case is reported as not listed, not packed.
  EXPECT_NE(result.err.find("cfsi: warning: x/t/A.dds: not listed"),
            std::string::npos)
      << result.err;
}

TEST(CfsiRepack, FilesOfOneNameNoneSpeltAsTheEntryAreRefusedOnWindows) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("old.cfsi"),
                     fixture::buildArchive({{"t/", "b.dds", "old b"}}));
  makeTree(work.at("x"), {{"t/", "B.dds", "upper"}, {"t/", "b.DDS", "other"}});
  if (filesOf(work.at("x")).size() != 2)
    GTEST_SKIP() << "this system's folders cannot hold two names that differ "
                    "only in letter case (TreeLookup's test covers the rule)";
  const auto result =
      cfsi(work.path(), {"pack", "x", "-o", "new.cfsi", "--like", "old.cfsi"});
  // Where names tell case apart, no file matches b.dds, so its old bytes are kept and the run
  // succeeds.
  if (!platform::windowsPaths()) {
    // Names that tell case apart: neither file is the entry's.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_PRED_FORMAT2(fixture::SameBytes,
                        fixture::readFile(work.at("new.cfsi")),
                        fixture::buildArchive({{"t/", "b.dds", "old b"}}));
    return;
  }
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("cfsi: x/t/B.dds and x/t/b.DDS are one name on "
                            "this system and none is spelt as entry 1 "
                            "(t/b.dds): rename or remove all but one"),
            std::string::npos)
      << result.err;
  // Refused, so no archive file is created.
  EXPECT_FALSE(fixture::exists(work.at("new.cfsi")));
}

TEST(CfsiRepack, MissingFilesComeFromTheOldArchiveAndUnlistedOnesAreNotAdded) {
  const std::vector<Entry> old = {{"t/", "a.dds", "aaaa"},
                                  {"t/", "b.dds", "bb"}};
  fixture::ScratchDir work;
  fixture::writeFile(work.at("old.cfsi"), fixture::buildArchive(old));
  makeTree(
      work.at("x"),
      {{"t/", "b.dds", "new b"}, {"t/", "extra.dds", "e"}, {"", "top", "t"}});
  const auto result =
      cfsi(work.path(), {"pack", "x", "-o", "new.cfsi", "--like", "old.cfsi"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_PRED_FORMAT2(fixture::SameBytes,
                      fixture::readFile(work.at("new.cfsi")),
                      fixture::buildArchive(
                          {{"t/", "a.dds", "aaaa"}, {"t/", "b.dds", "new b"}}));
  EXPECT_NE(result.err.find("cfsi: warning: x/t/extra.dds: not listed in "
                            "old.cfsi, not added\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("cfsi: warning: x/top: not listed"),
            std::string::npos);
  EXPECT_NE(result.err.find("cfsi: 2 entries packed into new.cfsi: 1 from x, "
                            "1 from old.cfsi\n"),
            std::string::npos);
}

TEST(CfsiRepack, RefusesAnOldArchiveItCannotCopyFrom) {
  // The entry's data starts at offset 4 (byte 64 in 16-byte units) for 8 bytes, far past the
  // 5-byte data area "short".
  const std::string index = fixture::rawIndex({{"t/", {{"a.dds", 4, 8}}}});
  struct Case {
    const char* what;
    std::string old;
    std::string complaint;
  };
  const Case cases[] = {
      {"data outside the old archive and no file to replace it",
       fixture::withDataArea(index, "short"),
       "entry 1 (t/a.dds) of old.cfsi: its data lies outside the archive and "
       "x has no file for it; no archive written"},
      {"an incomplete index", index.substr(0, 12),
       "old.cfsi: index truncated: the file ends at byte 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    fixture::writeFile(work.at("old.cfsi"), c.old);
    // An empty x gives no file to stand in for the entry.
    fixture::makeFolder(work.at("x"));
    const auto result = cfsi(
        work.path(), {"pack", "x", "-o", "new.cfsi", "--like", "old.cfsi"});
    EXPECT_EQ(result.exitStatus, 1);
    // The complaint must start standard error, right after "cfsi: ".
    EXPECT_EQ(result.err.rfind("cfsi: " + c.complaint, 0), 0u) << result.err;
    EXPECT_FALSE(fixture::exists(work.at("new.cfsi")));
  }
}

}  // namespace
