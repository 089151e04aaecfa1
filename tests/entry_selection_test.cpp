// Picking entries by path pattern, through cfsi list and cfsi extract.
#include "cfsi/entry_selection.h"

#include <gtest/gtest.h>

#include "archive_builder.h"
#include "cfsi_process.h"
#include "scratch.h"

namespace {

using fixture::Tree;

// Names that wildcards treat in different ways: nested folders, extensions,
// wildcard bytes in a name, and a directory without its final "/".
const std::vector<fixture::Entry> kEntries = {
    {"textures/", "stone.dds", "stone"},
    {"textures/", "grass.dds", "grass"},
    {"textures/", "readme.txt", "readme"},
    {"textures/ui/", "icon.dds", "icon"},
    {"ui/", "layout.xml", "<ui/>"},
    {"", "a[1].dds", "a1"},
    {"", "star*.bin", "*"},
    {"tex", "a.dds", "texa"},
};

// Takes |args| by value and returns it with one "--exclude" pair per exclude appended, in order.
std::vector<std::string> withExcludes(
    std::vector<std::string> args, const std::vector<std::string>& excludes) {
  for (const std::string& exclude : excludes) {
    args.push_back("--exclude");
    args.push_back(exclude);
  }
  return args;
}

// Each case runs cfsi list with its patterns and then its excludes. In brackets a comma is just
// one more member, so "[a,s]*[s,n]" names a[1].dds and star*.bin, and "[a,b]" would need a
// one-character path. After "--", "[-]*" is still a pattern and is blamed because no path starts
// with "-".
TEST(EntrySelection, PatternsNameWholePathsAndExcludesLeaveEntriesOut) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> excludes;
    std::vector<std::string> listed;  // in index order
    std::string err = "";             // standard error, exactly
  };
  const Case cases[] = {
      {{"textures/*"},
       {},
       {"textures/stone.dds", "textures/grass.dds", "textures/readme.txt",
        "textures/ui/icon.dds"}},
      {{"*.dds"},
       {},
       {"textures/stone.dds", "textures/grass.dds", "textures/ui/icon.dds",
        "a[1].dds", "texa.dds"}},
      {{"textures/?????.dds"},
       {},
       {"textures/stone.dds", "textures/grass.dds"}},
      {{"*/ui/*"}, {}, {"textures/ui/icon.dds"}},
      {{"ui/*"}, {}, {"ui/layout.xml"}},  // whole path: not textures/ui/
      {{"[!t]*"}, {}, {"ui/layout.xml", "a[1].dds", "star*.bin"}},
      {{"*[xy][mz]?"}, {}, {"ui/layout.xml"}},
      {{"textures/ui/icon.dds"}, {}, {"textures/ui/icon.dds"}},
      {{"texa.dds"}, {}, {"texa.dds"}},  // "tex" + "a.dds"
      {{"a[1].dds"}, {}, {"a[1].dds"}},  // a name names itself
      {{"a\\[1].dds"}, {}, {"a[1].dds"}},
      {{"star\\*.bin"}, {}, {"star*.bin"}},
      {{"ui/*", "*.txt", "*.xml"},
       {},  // index order, each entry once
       {"textures/readme.txt", "ui/layout.xml"}},
      {{}, {"*.dds"}, {"textures/readme.txt", "ui/layout.xml", "star*.bin"}},
      {{"textures/*"},
       {"*/ui/*", "*.txt"},
       {"textures/stone.dds", "textures/grass.dds"}},
      // A pattern whose entries are all excluded did match: no complaint.
      {{"*.txt"}, {"*.txt"}, {}},
      {{"*.xml", "*.wav", "TEXTURES/*"},
       {},
       {"ui/layout.xml"},
       "cfsi: *.wav: no entry matches\ncfsi: TEXTURES/*: no entry matches\n"},
      {{"\x1b[2J"}, {}, {}, "cfsi: \\x1b[2J: no entry matches\n"},
      // --no-anchored: at any level; --ignore-case: either case, for the
      // excludes too.
      {{"--no-anchored", "ui/*"},
       {},
       {"textures/ui/icon.dds", "ui/layout.xml"}},
      {{"--ignore-case", "TEXTURES/*"}, {"*.DDS"}, {"textures/readme.txt"}},
      {{"--no-anchored", "--ignore-case", "UI/*.XML"}, {}, {"ui/layout.xml"}},
      {{"--no-anchored", "*.dds"},
       {"ui/*"},
       {"textures/stone.dds", "textures/grass.dds", "a[1].dds", "texa.dds"}},
      {{"--no-anchored", "ures/stone.dds"},
       {},
       {},
       "cfsi: ures/stone.dds: no entry matches\n"},
      // A pattern in brackets reaches the matcher as typed: it is not a list
      // of several patterns for the command-line parser to take apart.
      {{"[tu]*[sl]"},
       {},
       {"textures/stone.dds", "textures/grass.dds", "textures/ui/icon.dds",
        "ui/layout.xml", "texa.dds"}},
      {{"[a,s]*[s,n]"}, {}, {"a[1].dds", "star*.bin"}},
      // Nor is one that starts with "/" an option, on Windows either.
      {{"/x", "*.xml"},
       {"/y"},
       {"ui/layout.xml"},
       "cfsi: /x: no entry matches\n"},
      {{"[]"}, {}, {}, "cfsi: []: no entry matches\n"},
      {{"[a,b]"}, {}, {}, "cfsi: [a,b]: no entry matches\n"},
      {{"*.xml", "[]", "[x]"},
       {},
       {"ui/layout.xml"},
       "cfsi: []: no entry matches\ncfsi: [x]: no entry matches\n"},
      {{"[t]*"},
       {"[!a-z]*", "[*]"},
       {"textures/stone.dds", "textures/grass.dds", "textures/readme.txt",
        "textures/ui/icon.dds", "texa.dds"}},
      {{"--", "[-]*", "[st]*"},
       {},
       {"textures/stone.dds", "textures/grass.dds", "textures/readme.txt",
        "textures/ui/icon.dds", "star*.bin", "texa.dds"},
       "cfsi: [-]*: no entry matches\n"},
  };
  fixture::ScratchDir work;
  fixture::writeFile(work.at("a.cfsi"), fixture::buildArchive(kEntries));
  for (const Case& c : cases) {
    std::vector<std::string> args{"list", "a.cfsi"};
    args.insert(args.end(), c.patterns.begin(), c.patterns.end());
    args = withExcludes(args, c.excludes);
    std::string call;
    // The joined arguments label each failure, so a failing case can be told from the others.
    for (const std::string& arg : args) call += arg + " ";
    SCOPED_TRACE(call);
    const auto result = fixture::runCfsiProcess(work.path(), args);
    std::vector<std::string> listed;
    // Each list line is a size right-aligned in 10 columns plus two spaces, as "         5
    // textures/stone.dds" shows, so the path starts 12 characters in and runs to the newline.
    for (std::size_t at = 0; at < result.out.size();) {
      const std::size_t end = result.out.find('\n', at);
      listed.push_back(result.out.substr(at + 12, end - at - 12));
      at = end + 1;
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(result.err, c.err);
    // A "no entry matches" complaint must come with exit status 1; a run with no complaint exits
    // 0.
    EXPECT_EQ(result.exitStatus, c.err.empty() ? 0 : 1);
  }
}

// Patterns match the path extraction would write, where "./" and a doubled "/" fall away. So
// "a.dds" names both a.dds and ./a.dds, and "d/b.dds" names d//b.dds. The listing still prints
// each stored path, with control bytes escaped as \x01 is, and a pattern written in that escaped
// form matches it. "../a.dds" is named only through its own characters, so "--exclude a.dds"
// leaves it listed.
TEST(EntrySelection, PatternsNameThePathExtractionWritesAndThePrintedForm) {
  const std::vector<fixture::Entry> entries = {
      {"", "a.dds", "1"},
      {"./", "a.dds", "2"},
      {"d//", "b.dds", "3"},
      {"",
       "c\x01"
       "d",
       "4"},
      {"e\x1b[2J/", "x", "5"},
      {"../", "a.dds", "6"},  // unsafe: only its own spelling names it
  };
  struct Case {
    std::vector<std::string> args;  // after the archive
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"a.dds"}, {"a.dds", "./a.dds"}},
      {{"./a.dds"}, {"./a.dds"}},
      {{"d/b.dds"}, {"d//b.dds"}},
      {{"d/*"}, {"d//b.dds"}},
      {{"c\\x01d"}, {"c\\x01d"}},
      {{"c\\x01*"}, {"c\\x01d"}},
      {{"[b-d]\\x01?"}, {"c\\x01d"}},
      {{"e\\x1b[2J/x"}, {"e\\x1b[2J/x"}},
      {{"*", "--exclude", "a.dds"},
       {"d//b.dds", "c\\x01d", "e\\x1b[2J/x", "../a.dds"}},
      {{"*a.dds"}, {"a.dds", "./a.dds", "../a.dds"}},
  };
  fixture::ScratchDir work;
  fixture::writeFile(work.at("a.cfsi"), fixture::buildArchive(entries));
  for (const Case& c : cases) {
    std::vector<std::string> args{"list", "a.cfsi"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Only the first argument labels a failure here.
    SCOPED_TRACE(c.args[0]);
    const auto result = fixture::runCfsiProcess(work.path(), args);
    std::vector<std::string> listed;
    for (std::size_t at = 0; at < result.out.size();) {
      const std::size_t end = result.out.find('\n', at);
      listed.push_back(result.out.substr(at + 12, end - at - 12));
      at = end + 1;
    }
    EXPECT_EQ(listed, c.listed);
    // None of these cases may complain or fail.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
}

// find("layout.xml") gives where that name's bytes begin, so the cut file ends inside the ui/
// record and keeps the textures/ and textures/ui/ records before it. The .dds entries read before
// the cut are listed. "*.xml" matched nothing, yet no pattern is blamed, and the status is 1.
TEST(EntrySelection, AnIncompleteIndexListsWhatPatternsNameAndBlamesNoPattern) {
  const std::string archive = fixture::buildArchive(kEntries);
  fixture::ScratchDir work;
  // Cut inside the record of "ui/", after the textures.
  fixture::writeFile(work.at("cut.cfsi"),
                     archive.substr(0, archive.find("layout.xml")));
  const auto result = fixture::runCfsiProcess(
      work.path(), {"list", "cut.cfsi", "*.dds", "*.xml"});
  // Each size is the byte count of the contents: "stone" and "grass" are 5, "icon" is 4.
  EXPECT_EQ(result.out,
            "         5  textures/stone.dds\n"
            "         5  textures/grass.dds\n"
            "         4  textures/ui/icon.dds\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err.find("no entry matches"), std::string::npos)
      << result.err;
}

TEST(EntrySelection, ExtractTakesNamedEntriesWhateverTheirExtension) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    Tree made;  // below the output folder "out"
    std::string err;
    int status;
  };
  // Byte counts come from the contents: icon (4) and <ui/> (5) make 9, readme is 6, and a1 and
  // texa make 6. With no pattern, extraction keeps its default extension, so of the unexcluded
  // entries a[1].dds and texa.dds are taken while layout.xml and star*.bin are not. Patterns
  // instead take any extension unless --ext narrows them.
  const Case cases[] = {
      {"patterns take every extension",
       {"textures/ui/*", "*.xml"},
       {{"textures/", ""},
        {"textures/ui/", ""},
        {"textures/ui/icon.dds", "icon"},
        {"ui/", ""},
        {"ui/layout.xml", "<ui/>"}},
       "cfsi: 2 files, 9 bytes extracted to out/, 0 failed\n",
       0},
      {"--ext narrows what patterns name",
       {"textures/*", "--ext", "txt"},
       {{"textures/", ""}, {"textures/readme.txt", "readme"}},
       "cfsi: 1 file, 6 bytes extracted to out/, 0 failed\n",
       0},
      {"--all is what patterns imply",
       {"ui/*", "--all"},
       {{"ui/", ""}, {"ui/layout.xml", "<ui/>"}},
       "cfsi: 1 file, 5 bytes extracted to out/, 0 failed\n",
       0},
      {"an exclude alone keeps the default extension",
       {"--exclude", "textures/*"},
       // "tex" + "a.dds" makes its folder "tex" too, as extraction does.
       {{"a[1].dds", "a1"}, {"tex/", ""}, {"texa.dds", "texa"}},
       "cfsi: 2 files, 6 bytes extracted to out/, 0 failed\n",
       0},
      {"--no-anchored and --ignore-case reach the patterns and excludes",
       {"--no-anchored", "--ignore-case", "UI/*", "--exclude", "*.XML"},
       {{"textures/", ""},
        {"textures/ui/", ""},
        {"textures/ui/icon.dds", "icon"}},
       "cfsi: 1 file, 4 bytes extracted to out/, 0 failed\n",
       0},
      {"a pattern naming nothing fails the run, the rest is extracted",
       {"*.xml", "*.wav"},
       {{"ui/", ""}, {"ui/layout.xml", "<ui/>"}},
       "cfsi: *.wav: no entry matches\n"
       "cfsi: 1 file, 5 bytes extracted to out/, 0 failed\n",
       1},
      {"a pattern in brackets is one pattern, as typed",
       {"[u]*[l]"},
       {{"ui/", ""}, {"ui/layout.xml", "<ui/>"}},
       "cfsi: 1 file, 5 bytes extracted to out/, 0 failed\n",
       0},
      {"an empty pair of brackets is a pattern, not no pattern",
       {"[]"},
       {},
       "cfsi: []: no entry matches\n"
       "cfsi: 0 files, 0 bytes extracted to out/, 0 failed\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh scratch folder, so files extracted by one case cannot appear in the
    // next one's tree.
    fixture::ScratchDir work;
    fixture::writeFile(work.at("a.cfsi"), fixture::buildArchive(kEntries));
    std::vector<std::string> args{"extract", "a.cfsi", "-o", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = fixture::runCfsiProcess(work.path(), args);
    EXPECT_EQ(result.exitStatus, c.status);
    // extract reports only on standard error; standard output stays empty.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(fixture::treeOf(work.at("out")), c.made);
  }
}

// cat takes the same matching options. With --no-anchored and --ignore-case, "UI/ICON.DDS" names
// textures/ui/icon.dds and prints its contents. Without them it names nothing and the run fails.
TEST(EntrySelection, CatTakesTheSameChoices) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("a.cfsi"), fixture::buildArchive(kEntries));
  const auto found = fixture::runCfsiProcess(
      work.path(),
      {"cat", "a.cfsi", "--no-anchored", "--ignore-case", "UI/ICON.DDS"});
  EXPECT_EQ(found.out, "icon");
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(found.exitStatus, 0);
  const auto anchored =
      fixture::runCfsiProcess(work.path(), {"cat", "a.cfsi", "UI/ICON.DDS"});
  EXPECT_EQ(anchored.out, "");
  EXPECT_EQ(anchored.err, "cfsi: UI/ICON.DDS: no entry matches\n");
  EXPECT_EQ(anchored.exitStatus, 1);
}

}  // namespace
