// cfsi diff run as a process: what one archive adds, removes or changes.
#include "cfsi/cfsi_diff.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "archive_builder.h"
#include "cfsi_process.h"
#include "sample.h"
#include "scratch.h"

namespace {

using fixture::Entry;

// Four entries in three folders, with CR LF in notes.txt. Cases below reuse them as kOld[0] to
// kOld[3].
const std::vector<Entry> kOld = {
    {"tex/", "a.dds", "AAAA"},
    {"tex/", "b.dds", "BBBB"},
    {"tex/ui/", "c.dds", "CCCCCC"},
    {"", "notes.txt", "text\r\n"},
};

// Runs "cfsi diff old.cfsi new.cfsi" on the two archives, plus |extra|.
fixture::ProcessResult diffOf(const std::string& oldArchive,
                              const std::string& newArchive,
                              const std::vector<std::string>& extra = {}) {
  // Each call gets a fresh scratch folder. The fixed names old.cfsi and new.cfsi are the ones the
  // error messages in the last test expect.
  fixture::ScratchDir work;
  fixture::writeFile(work.at("old.cfsi"), oldArchive);
  fixture::writeFile(work.at("new.cfsi"), newArchive);
  std::vector<std::string> args{"diff", "old.cfsi", "new.cfsi"};
  args.insert(args.end(), extra.begin(), extra.end());
  return fixture::runCfsiProcess(work.path(), args);
}

// Runs cfsi in |work| and expects it to succeed.
void runOk(const fixture::ScratchDir& work,
           const std::vector<std::string>& args) {
  const auto result = fixture::runCfsiProcess(work.path(), args);
  // A failing ASSERT ends only runOk, not the calling test. The message names the subcommand that
  // failed.
  ASSERT_EQ(result.exitStatus, 0) << args[0] << ": " << result.err;
}

// Builds three repacks of the sample archive: same.cfsi unchanged with --like, edited.cfsi with
// two files edited, and moved.cfsi with one file added, one removed and no --like.
TEST(CfsiDiff, ComparesAnArchiveWithItsRepacks) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("game.cfsi"), fixture::sampleArchive());
  runOk(work, {"extract", "game.cfsi", "--all", "-o", "mod"});
  runOk(work, {"pack", "mod", "-o", "same.cfsi", "--like", "game.cfsi"});

  // The same length, one byte changed deep inside a texture: its pixels.
  std::string icon = fixture::readFile(work.at("mod/textures/ui/icon.dds"));
  // Flipping one bit keeps the size. The expected line counts one changed pixel of 64, so diff
  // looks inside the texture rather than only at sizes.
  icon[200] ^= 1;
  fixture::writeFile(work.at("mod/textures/ui/icon.dds"), icon);
  // The readme becomes 8 bytes, against the sample's 61, which are the numbers in the expected "M"
  // lines.
  fixture::writeFile(work.at("mod/textures/readme.txt"), "Edited.\n");
  runOk(work, {"pack", "mod", "-o", "edited.cfsi", "--like", "game.cfsi"});

  // A file added and one removed; pack orders the index by path.
  fixture::writeFile(work.at("mod/textures/new.dds"), "new");
  // std::remove returns 0 on success, so the test stops if layout.xml could not be deleted.
  ASSERT_EQ(std::remove(work.at("mod/ui/layout.xml").c_str()), 0);
  runOk(work, {"pack", "mod", "-o", "moved.cfsi"});

  struct Case {
    const char* newArchive;
    std::string out;
    std::string summary;
    int status;
  };
  // The sample holds five entries. Removing layout.xml and editing two leaves 2 unchanged in
  // moved.cfsi. Exit status is 0 when nothing differs and 1 otherwise.
  const Case cases[] = {
      {"same.cfsi", "", "0 added, 0 removed, 0 changed, 5 unchanged", 0},
      {"edited.cfsi",
       "M textures/readme.txt (61 -> 8 bytes)\n"
       "M textures/ui/icon.dds (pixels: 1 of 64 pixels)\n",
       "0 added, 0 removed, 2 changed, 3 unchanged", 1},
      {"moved.cfsi",
       "+ textures/new.dds\n"
       "M textures/readme.txt (61 -> 8 bytes)\n"
       "M textures/ui/icon.dds (pixels: 1 of 64 pixels)\n"
       "- ui/layout.xml\n",
       "1 added, 1 removed, 2 changed, 2 unchanged", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newArchive);
    const auto result = fixture::runCfsiProcess(
        work.path(), {"diff", "game.cfsi", c.newArchive});
    EXPECT_EQ(result.out, c.out);
    // Changes go to standard output, and standard error carries exactly one summary line.
    EXPECT_EQ(result.err, "cfsi: " + c.summary + "\n");
    EXPECT_EQ(result.exitStatus, c.status);
  }
}

TEST(CfsiDiff, MatchesEntriesByOutputPathAndComparesTheirBytes) {
  struct Case {
    const char* what;
    std::vector<Entry> newEntries;
    std::string out;
    int status;
  };
  // Paths are the directory joined to the name. So "tex/u" plus "i/c.dds" is tex/ui/c.dds,
  // matching OLD. In the duplicate cases the later entry decides: kOld[3] after "other\n" means no
  // change.
  const Case cases[] = {
      {"the index order alone is no difference",
       {kOld[3], kOld[2], kOld[1], kOld[0]},
       "",
       0},
      {"a directory without its \"/\" gives the same path",
       {{"", "tex/a.dds", "AAAA"},
        {"tex/", "b.dds", "BBBB"},
        {"tex/u", "i/c.dds", "CCCCCC"},
        kOld[3]},
       "",
       0},
      {"bytes differ at the same size",
       {kOld[0], {"tex/", "b.dds", "BBBb"}, kOld[2], kOld[3]},
       "M tex/b.dds (4 -> 4 bytes)\n",
       1},
      {"the later of two entries with one path stands for it",
       {kOld[0], kOld[1], kOld[2], {"", "notes.txt", "other\n"}, kOld[3]},
       "",
       0},
      {"so a later copy that differs is a change",
       {kOld[0], kOld[1], kOld[2], kOld[3], {"", "notes.txt", "other\n"}},
       "M notes.txt (6 -> 6 bytes)\n",
       1},
      {"added and changed in NEW's order, then removed in OLD's",
       {{"z/", "new", "1"}, kOld[3], {"tex/ui/", "c.dds", ""}, {"a/", "n", ""}},
       "+ z/new\n"
       "M tex/ui/c.dds (6 -> 0 bytes)\n"
       "+ a/n\n"
       "- tex/a.dds\n"
       "- tex/b.dds\n",
       1},
      {"names are printed with control bytes escaped",
       {kOld[0], kOld[1], kOld[2], kOld[3], {"d\x1b[2J/", "x\x7f", ""}},
       "+ d\\x1b[2J/x\\x7f\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // OLD is the same four entries in every case; only NEW varies.
    const auto result = diffOf(fixture::buildArchive(kOld),
                               fixture::buildArchive(c.newEntries));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exitStatus, c.status);
    // Only the prefix of standard error is checked here; the summary's counts are tested
    // elsewhere.
    EXPECT_EQ(result.err.rfind("cfsi: ", 0), 0u);
  }
}

TEST(CfsiDiff, TwoSpellingsOfOneOutputPathAreOnePathAndBothArePrinted) {
  struct Case {
    const char* what;
    std::vector<Entry> oldEntries, newEntries;
    std::string out;
    std::string summary;
    int status;
  };
  // A path whose bytes match but whose spelling differs is an "R" line, counted as respelled
  // rather than unchanged. If its bytes also differ it is an "M" line with both spellings and no
  // respelled count. A "../" path is not normalised, so its spellings are different paths.
  const Case cases[] = {
      {"one tree, spelt otherwise: a difference of spelling alone",
       {{"./a/", "x.dds", "XX"}, {"", "b", "B"}},
       {{"a/", "x.dds", "XX"}, {"", "b", "B"}},
       "R ./a/x.dds -> a/x.dds\n",
       "0 added, 0 removed, 0 changed, 1 unchanged, 1 respelled",
       1},
      {"spelt otherwise and changed",
       {{"a/", "x.dds", "XX"}},
       {{"a//", "x.dds", "XXX"}},
       "M a/x.dds -> a//x.dds (2 -> 3 bytes)\n",
       "0 added, 0 removed, 1 changed, 0 unchanged",
       1},
      {"the spelling of the entry that stands for the path",
       {{"", "a.dds", "1"}, {"./", "a.dds", "2"}},
       {{"", "a.dds", "2"}},
       "R ./a.dds -> a.dds\n",
       "0 added, 0 removed, 0 changed, 0 unchanged, 1 respelled",
       1},
      {"the same spelling in both, other spellings before it",
       {{"./", "a.dds", "1"}, {"", "a.dds", "2"}},
       {{"", "a.dds", "2"}},
       "",
       "0 added, 0 removed, 0 changed, 1 unchanged",
       0},
      {"an unsafe path is only its own spelling",
       {{"../", "a.dds", "1"}},
       {{"./../", "a.dds", "1"}},
       "+ ./../a.dds\n- ../a.dds\n",
       "1 added, 1 removed, 0 changed, 0 unchanged",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = diffOf(fixture::buildArchive(c.oldEntries),
                               fixture::buildArchive(c.newEntries));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "cfsi: " + c.summary + "\n");
    EXPECT_EQ(result.exitStatus, c.status);
  }
  // In JSON, a respelled or changed path carries old_path beside path. "/c" and "c" are one path
  // here, sized 1 then 2.
  const auto json =
      diffOf(fixture::buildArchive({{"./a/", "x.dds", "XX"}, {"", "c", "C"}}),
             fixture::buildArchive({{"a/", "x.dds", "XX"}, {"/", "c", "CC"}}),
             {"--json"});
  EXPECT_EQ(
      json.out,
      "[\n"
      R"({"change":"R","new_size":2,"old_path":"./a/x.dds","old_size":2,"path":"a/x.dds"},)"
      "\n"
      R"({"change":"M","new_size":2,"old_path":"c","old_size":1,"path":"/c"})"
      "\n"
      "]\n");
}

TEST(CfsiDiff, PrintsEveryRespelledPathInOrderWhateverTheirNumber) {
  // More paths spelt otherwise than OLD's spellings read at a time, with
  // changed and added ones between them.
  std::vector<Entry> oldEntries, newEntries;
  std::string out;
  // The loop builds 2500 entries. Multiples of 3 from 0 to 2499 give 834 changed, and the other
  // 1666 are respelled. i = 999 and 1999 each add one new entry, right after entry i in NEW, so
  // "+" lines interleave in NEW's order.
  for (int i = 0; i < 2500; ++i) {
    const std::string name = "e" + std::to_string(i);
    oldEntries.push_back({"d/", name, name});
    const bool changed = i % 3 == 0;
    newEntries.push_back({"d//", name, changed ? name + "!" : name});
    // For example, i = 0 gives "M d/e0 -> d//e0 (2 -> 3 bytes)", since the changed bytes gain "!".
    out += (changed ? "M d/" : "R d/") + name + " -> d//" + name +
           (changed ? " (" + std::to_string(name.size()) + " -> " +
                          std::to_string(name.size() + 1) + " bytes)"
                    : "") +
           "\n";
    if (i % 1000 == 999) {
      newEntries.push_back({"new/", name, ""});
      out += "+ new/" + name + "\n";
    }
  }
  const auto result = diffOf(fixture::buildArchive(oldEntries),
                             fixture::buildArchive(newEntries));
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err,
            "cfsi: 2 added, 0 removed, 834 changed, 0 unchanged, 1666 "
            "respelled\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(CfsiDiff, ComparesEntriesLargerThanItsBuffersToTheLastByte) {
  // Several times the comparison's buffer, differing only in the last byte,
  // and only in the first.
  std::string big(1 << 20, '\0');
  // Fills 1 MiB (1048576 bytes) with a pattern that repeats every 251 bytes, so chunks at
  // different offsets do not hold the same bytes.
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7 % 251);
  std::string lastDiffers = big, firstDiffers = big;
  lastDiffers.back() ^= 1;
  firstDiffers.front() ^= 1;
  const std::vector<Entry> old = {{"", "big", big}, {"", "first", big}};
  // Identical archives print nothing.
  EXPECT_EQ(diffOf(fixture::buildArchive(old), fixture::buildArchive(old)).out,
            "");
  const auto result =
      diffOf(fixture::buildArchive(old),
             fixture::buildArchive(
                 {{"", "big", lastDiffers}, {"", "first", firstDiffers}}));
  // "big" differs only in its last byte and "first" only in its first; both must be reported.
  EXPECT_EQ(result.out,
            "M big (1048576 -> 1048576 bytes)\n"
            "M first (1048576 -> 1048576 bytes)\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(CfsiDiff, JsonPrintsTheSameChangesAsOneArray) {
  const std::vector<Entry> newEntries = {
      {"", "added", "x"}, {"tex/", "b.dds", "BB"}, {"caf\xe9/", "n", ""}};
  const auto result = diffOf(fixture::buildArchive(kOld),
                             fixture::buildArchive(newEntries), {"--json"});
  // "+" carries only new_size, "-" only old_size, and "M" both. A path that is not valid UTF-8 is
  // an object holding its bytes in hex instead of a string. Order matches the text form: NEW's
  // order, then removals in OLD's order.
  EXPECT_EQ(result.out,
            "[\n"
            R"({"change":"+","new_size":1,"path":"added"},)"
            "\n"
            R"({"change":"M","new_size":2,"old_size":4,"path":"tex/b.dds"},)"
            "\n"
            R"({"change":"+","new_size":0,"path":{"hex":"636166e92f6e"}},)"
            "\n"
            R"({"change":"-","old_size":4,"path":"tex/a.dds"},)"
            "\n"
            R"({"change":"-","old_size":6,"path":"tex/ui/c.dds"},)"
            "\n"
            R"({"change":"-","old_size":6,"path":"notes.txt"})"
            "\n"
            "]\n");
  EXPECT_EQ(result.exitStatus, 1);
  const auto same = diffOf(fixture::buildArchive(kOld),
                           fixture::buildArchive(kOld), {"--json"});
  // No changes is an empty array and status 0.
  EXPECT_EQ(same.out, "[]\n");
  EXPECT_EQ(same.exitStatus, 0);
}

TEST(CfsiDiff, ArchivesItCannotReadOrCompareAreTroubleWithStatus2) {
  const std::string good = fixture::buildArchive(kOld);
  const std::string index = fixture::rawIndex({{"d/", {{"a", 0, 1}}}});
  // "a" has one byte, of a data area that ends before it.
  const std::string outside = fixture::withDataArea(
      fixture::rawIndex({{"tex/", {{"a.dds", 0, 4}, {"b.dds", 1, 4}}}}),
      "AAAA");
  struct Case {
    const char* what;
    std::string oldArchive, newArchive;  // empty: none
    std::string out;
    std::string complaint;
  };
  const Case cases[] = {
      {"no OLD", "", good, "", "cfsi: cannot open old.cfsi: "},
      {"no NEW", good, "", "", "cfsi: cannot open new.cfsi: "},
      {"an incomplete index", good, index.substr(0, index.size() - 2), "",
       "cfsi: new.cfsi: index truncated"},
      {"data outside the archive at the same size",
       fixture::buildArchive(
           {{"tex/", "a.dds", "AAAA"}, {"tex/", "b.dds", "BBBB"}}),
       outside, "", "cfsi: tex/b.dds: data at bytes "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    // An empty archive string means no file is written, so opening it fails.
    if (!c.oldArchive.empty())
      fixture::writeFile(work.at("old.cfsi"), c.oldArchive);
    if (!c.newArchive.empty())
      fixture::writeFile(work.at("new.cfsi"), c.newArchive);
    const auto result =
        fixture::runCfsiProcess(work.path(), {"diff", "old.cfsi", "new.cfsi"});
    EXPECT_EQ(result.out, c.out);
    // Only the start is compared, since the system's error text may follow it.
    EXPECT_EQ(result.err.rfind(c.complaint, 0), 0u) << result.err;
    EXPECT_EQ(result.exitStatus, 2);
  }
}

}  // namespace
