// cfsi run as a process: its command line, list, extract and verify.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "archive_builder.h"
#include "format/archive_index.h"
#include "listing/json_names.h"
#include "platform/platform.h"
#include "process.h"
#include "scratch.h"

namespace {

using fixture::RawDirectory;
using fixture::Tree;

// Runs the cfsi binary whose path the build passes in as CFSI_BINARY, in workDir, with args and
// otherwise default process options; the result carries standard output, standard error and the
// exit status that the tests check.
fixture::ProcessResult cfsi(const std::string& workDir,
                            const std::vector<std::string>& args) {
  fixture::ProcessOptions options;
  options.args = args;
  return fixture::runProcess(CFSI_BINARY, workDir, options);
}

// The data area these expectations assume starts at the index length rounded up to a multiple of
// 16: a 37-byte index gives (37 + 15) / 16 * 16 = 48, and a 32-byte index stays at 32.
std::int64_t dataStartOf(const std::string& index) {
  return (static_cast<std::int64_t>(index.size()) + 15) / 16 * 16;
}

// Every malformed call must exit with status 2 and print nothing on standard output. It must name
// the fault and the matching usage line on standard error, point at cfsi --help, and create
// nothing in the working folder.
TEST(CfsiCommandLine, AWrongCallPrintsAShortUsageAndExits2) {
  struct Case {
    std::vector<std::string> args;
    std::string complaint;  // part of the first stderr line
    std::string usage;      // the usage line shown
  };
  // Arguments holding terminal escapes must come back in the complaint with each control byte
  // written as a backslash, an x and two hex digits. -j is refused at 0, at 65 and when it is not
  // a number.
  const Case cases[] = {
      {{}, "A subcommand is required", "usage: cfsi list"},
      {{"unpack", "a.cfsi"}, "unpack", "usage: cfsi list"},
      {{"list"}, "ARCHIVE is required", "usage: cfsi list [--json] ARCHIVE"},
      {{"list", "a.cfsi", "--exclude"}, "--exclude", "usage: cfsi list"},
      {{"list", "a.cfsi", "--b\x1b[31m\x07"},
       "--b\\x1b[31m\\x07",
       "usage: cfsi list"},
      {{"\x1b]0;title\x07"},
       "unknown command '\\x1b]0;title\\x07'",
       "usage: cfsi list"},
      {{"extract", "a.cfsi", "--all", "--ext", "dds"},
       "excludes",
       "usage: cfsi extract ARCHIVE"},
      {{"extract", "a.cfsi", "--exclude"},
       "--exclude",
       "usage: cfsi extract ARCHIVE"},
      {{"extract", "a.cfsi", "--ext"}, "--ext", "usage: cfsi extract ARCHIVE"},
      {{"extract", "a.cfsi", "-o", ""}, "empty", "usage: cfsi extract ARCHIVE"},
      {{"extract", "a.cfsi", "--bogus"}, "--bogus", "usage: cfsi extract"},
      {{"extract", "a.cfsi", "-j", "0"}, "--jobs", "usage: cfsi extract"},
      {{"extract", "a.cfsi", "-j", "65"}, "--jobs", "usage: cfsi extract"},
      {{"extract", "a.cfsi", "-j", "two"}, "--jobs", "usage: cfsi extract"},
      {{"cat", "a.cfsi"}, "PATH is required", "usage: cfsi cat ARCHIVE PATH"},
      {{"diff", "a.cfsi"}, "NEW is required", "usage: cfsi diff [--json] OLD"},
      {{"diff", "a.cfsi", "b.cfsi", "c.cfsi"}, "c.cfsi", "usage: cfsi diff"},
      {{"verify"}, "ARCHIVE is required", "usage: cfsi verify ARCHIVE"},
      {{"pack", "dir"}, "--output is required", "usage: cfsi pack DIR"},
      {{"pack", "-o", "a.cfsi"}, "DIR is required", "usage: cfsi pack DIR"},
  };
  // One scratch folder serves all the cases, so a case that wrongly created a file would also fail
  // the empty-tree check of every case after it.
  fixture::ScratchDir work;
  for (const Case& c : cases) {
    std::string call;
    // The trace label is the arguments joined, each followed by a space; the case with no
    // arguments gets an empty label.
    for (const std::string& arg : c.args) call += arg + " ";
    SCOPED_TRACE(call);
    const auto result = cfsi(work.path(), c.args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    // rfind from position 0 matches only at the start, so this asks that standard error begin with
    // "cfsi: ".
    EXPECT_EQ(result.err.rfind("cfsi: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.usage), std::string::npos) << result.err;
    // Every line is cfsi's, and nothing from the command line reaches the
    // terminal unescaped, the parser's own messages included.
    for (std::size_t start = 0, end; start < result.err.size();
         start = end + 1) {
      // Each line, at the start and after every newline, must begin with the prefix. When standard
      // error ends in a newline the loop stops because start reaches its size; the break covers a
      // last line that has no newline.
      EXPECT_EQ(result.err.compare(start, 6, "cfsi: "), 0) << result.err;
      end = result.err.find('\n', start);
      if (end == std::string::npos) break;
    }
    for (const char byte : result.err)
      EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20)
          << result.err;
    EXPECT_NE(result.err.find("cfsi --help"), std::string::npos);
    // A wrong call does nothing.
    EXPECT_EQ(fixture::treeOf(work.path()), Tree{});
  }
}

// Each help request exits 0 with nothing on standard error. Its standard output must mention every
// listed word: the subcommands and the exit status for the program's help, and the options and
// forms each subcommand's help describes.
TEST(CfsiCommandLine, HelpDescribesTheProgramAndEachCommand) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {{"--help"},
       {"Usage: cfsi", "list", "extract", "cat", "diff", "verify", "pack",
        "Exit status"}},
      {{"list", "--help"},
       {"Usage: cfsi list", "PATTERN", "--exclude", "--json", "hex"}},
      {{"extract", "--help"},
       {"Usage: cfsi extract", "PATTERN", "--exclude", "--ext", "--all", "-v",
        "-o"}},
      {{"cat", "--help"}, {"Usage: cfsi cat", "PATH", "PATTERN", "terminal"}},
      {{"diff", "--help"},
       {"Usage: cfsi diff", "--json", "+ PATH", "- PATH", "M PATH", "trouble"}},
      {{"verify", "--help"}, {"Usage: cfsi verify", "Problems", "Notes"}},
      {{"pack", "--help"}, {"Usage: cfsi pack", "--like", "-o"}},
  };
  fixture::ScratchDir work;
  for (const Case& c : cases) {
    // For subcommand help the first argument is the subcommand itself; for the program's help it
    // is "--help".
    SCOPED_TRACE(c.args[0]);
    const auto result = cfsi(work.path(), c.args);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    for (const std::string& mention : c.mentions)
      EXPECT_NE(result.out.find(mention), std::string::npos) << mention;
  }
}

// The version output is "cfsi " and the build's PROJECT_VERSION, then either a bare newline or a
// git suffix. The call creates no files.
TEST(CfsiCommandLine, VersionPrintsNameAndProjectVersionAndExits0) {
  fixture::ScratchDir work;
  const auto result = cfsi(work.path(), {"--version"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  // A build from a git clone adds what `git describe` says, in parentheses.
  const std::string expected = std::string("cfsi ") + PROJECT_VERSION;
  EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
  const std::string rest = result.out.substr(expected.size());
  // " (git " is six bytes and ")\n" is two, so a length above 8 demands at least one byte of
  // description between them.
  EXPECT_TRUE(rest == "\n" ||
              (rest.rfind(" (git ", 0) == 0 && rest.size() > 8 &&
               rest.substr(rest.size() - 2) == ")\n"))
      << result.out;
  EXPECT_EQ(fixture::treeOf(work.path()), Tree{});
}

// Names a hostile or foreign-made archive may hold: a terminal escape, a
// zero byte, DEL, Latin-1 and stray UTF-8 bytes, and a valid UTF-8 name.
const std::vector<RawDirectory> kStrangeNames = {
    {"d/", {{"a\x1b[31m.dds", 0, 4}, {std::string("z\0.dds", 6), 0, 0}}},
    {"\xff\xfe/", {{"caf\xe9", 1, 3}}},
    {"", {{"c\x7f", 0x08000000u, 0}, {"\xc3\xa9t\xc3\xa9", 2, 123456}}},
};

// The size is right-aligned in ten columns and followed by two spaces: 4 becomes nine spaces then
// "4", and 123456 becomes four spaces then six digits. ESC, NUL and DEL are shown as \xNN escapes,
// while the bytes of 0x80 and up in these names pass through unchanged. Entries appear directory
// by directory in the index's order, and a directory of "" adds no prefix.
TEST(CfsiList, PrintsSizesAndPrintablePathsInIndexOrder) {
  fixture::ScratchDir work;
  // list does not read the 40-byte data area: the last entry's 123456 bytes lie far past it and
  // are still listed without complaint.
  fixture::writeFile(work.at("a.cfsi"),
                     fixture::withDataArea(fixture::rawIndex(kStrangeNames),
                                           std::string(40, 'x')));
  const auto result = cfsi(work.path(), {"list", "a.cfsi"});
  EXPECT_EQ(result.out,
            "         4  d/a\\x1b[31m.dds\n"
            "         0  d/z\\x00.dds\n"
            "         3  \xff\xfe/caf\xe9\n"
            "         0  c\\x7f\n"
            "    123456  \xc3\xa9t\xc3\xa9\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// A name in any script both opens the archive and appears unchanged in the error for a missing
// one.
TEST(CfsiList, AnArchiveIsFoundAndNamedByItsNameInAnyScript) {
  // Cyrillic and the euro sign: no single code page holds both, so on
  // Windows the name must come through as UTF-16.
  const std::string name = "\xd0\xb6\xe2\x82\xac";
  fixture::ScratchDir work;
  fixture::writeFile(work.at(name + ".cfsi"),
                     fixture::buildArchive({{"d/", "a.dds", "abc"}}));
  const auto found = cfsi(work.path(), {"list", name + ".cfsi"});
  EXPECT_EQ(found.out, "         3  d/a.dds\n");
  EXPECT_EQ(found.exitStatus, 0) << found.err;
  // A missing archive exits 1, and the message quotes the path as given, followed by the system's
  // no-such-file text.
  const auto missing = cfsi(work.path(), {"list", name + "-missing.cfsi"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find(name + "-missing.cfsi: No such file"),
            std::string::npos)
      << missing.err;
}

// Compares list --json with archive::readIndex on the same file, entry by entry. The JSON must
// carry the same directory and name bytes, offset and size that the reader produced, with exactly
// four keys per object.
TEST(CfsiList, JsonGivesBackEveryNameByteForByteWithTheReadersOffsets) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("a.cfsi"),
                     fixture::withDataArea(fixture::rawIndex(kStrangeNames),
                                           std::string(40, 'x')));
  archive::Index index;
  std::string error;
  // Only a fully read index makes the entry-by-entry comparison meaningful, so a partial read
  // stops the test here.
  ASSERT_EQ(archive::readIndex(work.at("a.cfsi"), &index, &error),
            archive::IndexStatus::kComplete);

  const auto result = cfsi(work.path(), {"list", "--json", "a.cfsi"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  // nlohmann::json::parse throws on malformed text, which fails the test as an uncaught exception.
  const nlohmann::json listed = nlohmann::json::parse(result.out);
  ASSERT_TRUE(listed.is_array());
  ASSERT_EQ(listed.size(), index.entries.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const archive::Entry& entry = index.entries[i];
    const nlohmann::json& object = listed[i];
    EXPECT_EQ(object.size(), 4u);
    std::string directory, name;
    // nameFromJson must restore the exact bytes from either JSON form of a name, including the
    // zero byte in "z\0.dds".
    ASSERT_TRUE(nameFromJson(object.at("directory"), &directory));
    ASSERT_TRUE(nameFromJson(object.at("name"), &name));
    EXPECT_EQ(directory, entry.directory);
    EXPECT_EQ(name, entry.name);
    // In these expectations a stored offset counts 16-byte units with bit 27 as its sign, so the
    // stored 0x08000000 comes back as -2^27 * 16 = -2147483648.
    EXPECT_EQ(object.at("offset").get<std::int64_t>(), entry.offset);
    EXPECT_EQ(object.at("size").get<std::uint64_t>(), entry.size);
  }
  // Bit 27 of the stored offset makes a negative byte distance.
  EXPECT_EQ(listed[3].at("offset").get<std::int64_t>(), -2147483648LL);
  // The directory "\xff\xfe/" is written not as a JSON string but as an object holding the hex of
  // its raw bytes, ff fe 2f.
  EXPECT_EQ(listed[2].at("directory").dump(), R"({"hex":"fffe2f"})");
}

// Each command that writes to standard output is run with standard output closed. Each must notice
// the failed write, report it on standard error and exit 1 instead of 0.
TEST(CfsiCommandLine, OutputThatCannotBeWrittenFailsTheCommand) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("a.cfsi"),
                     fixture::buildArchive({{"d/", "a.dds", "aaaa"}}));
  // extract gets -v so that it has progress lines to write; without -v its standard output is
  // empty and there would be nothing to fail on.
  const std::vector<std::string> calls[] = {
      {"list", "a.cfsi"},   {"list", "--json", "a.cfsi"},
      {"verify", "a.cfsi"}, {"extract", "a.cfsi", "-v", "-o", "out"},
      {"--help"},           {"pack", "--help"},
      {"--version"},
  };
  // All the calls share one folder, so the final tree check also proves that the list, verify,
  // help and version calls created nothing. The only additions are extract's folder and file,
  // which are written even though its progress lines are lost.
  for (const std::vector<std::string>& args : calls) {
    SCOPED_TRACE(args[0]);
    fixture::ProcessOptions options;
    options.args = args;
    options.closeStdout = true;
    const auto result = fixture::runProcess(CFSI_BINARY, work.path(), options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("cfsi: standard output: write error\n"),
              std::string::npos)
        << result.err;
  }
  // The archive stays as it was and no file took the place of the output.
  EXPECT_EQ(fixture::treeOf(work.path()),
            (Tree{{"a.cfsi", fixture::buildArchive({{"d/", "a.dds", "aaaa"}})},
                  {"out/", ""},
                  {"out/d/", ""},
                  {"out/d/a.dds", "aaaa"}}));
}

// The index loses its last three bytes and no data area follows. list must still print the entries
// it read before the break, close the JSON array so the output parses, and then exit 1 with an
// error.
TEST(CfsiList, AnIncompleteIndexListsWhatCameBeforeTheBreakAndFails) {
  const std::string index =
      fixture::rawIndex({{"a/", {{"one", 0, 1}}}, {"b/", {{"two", 0, 2}}}});
  fixture::ScratchDir work;
  fixture::writeFile(work.at("cut.cfsi"), index.substr(0, index.size() - 3));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"list", "cut.cfsi"}, "         1  a/one\n"},
      {{"list", "--json", "cut.cfsi"},
       "[\n{\"directory\":\"a/"
       "\",\"name\":\"one\",\"offset\":0,\"size\":1}\n]\n"},
      {{"list", "missing.cfsi"}, ""},
  };
  for (const Case& c : cases) {
    // The trace label is the archive name, the last argument; the missing archive takes the same
    // failure path with nothing on standard output.
    SCOPED_TRACE(c.args.back());
    const auto result = cfsi(work.path(), c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.rfind("cfsi: ", 0), 0u);
  }
}

// Three textures, a text and a model, in two directories.
const std::vector<fixture::Entry> kMixed = {
    {"tex/", "a.dds", "AAAA"},
    {"tex/", "b.png", "BB"},
    {"tex/ui/", "c.dds", "CCCCCC"},
    {"", "notes.txt", "text"},
    {"mdl/", "m.bin", std::string("\0\1\2", 3)},
};

// For each command a normal run, a -q run and a -v run are compared. -q may only empty standard
// error, and -v may only append the listed lines to standard output.
TEST(CfsiCommandLine, QuietAndVerboseAreOneScaleForEveryCommand) {
  struct Case {
    std::vector<std::string> args;
    bool summarises;           // whether it writes a summary line
    std::string verboseLines;  // what -v adds to standard output
  };
  const Case cases[] = {
      {{"list", "game.cfsi"}, false, ""},
      {{"extract", "game.cfsi", "--ext", "txt", "-o", "out"},
       true,
       "extract : out/notes.txt ... done\n"},
      {{"cat", "game.cfsi", "notes.txt"}, false, ""},
      {{"diff", "game.cfsi", "other.cfsi"}, true, ""},
      {{"verify", "game.cfsi"}, false, ""},  // its findings are its output
      {{"pack", "tree", "-o", "new.cfsi"}, true, ""},
  };
  // Each run gets its own scratch folder with the same two archives and the tree to pack. Files
  // written by one run, such as extract's out or pack's new.cfsi, therefore cannot change another
  // run's result.
  const auto runIn = [](const std::vector<std::string>& args) {
    fixture::ScratchDir work;
    fixture::writeFile(work.at("game.cfsi"), fixture::buildArchive(kMixed));
    fixture::writeFile(work.at("other.cfsi"),
                       fixture::buildArchive({{"", "notes.txt", "TEXT"}}));
    fixture::writeTree(work.at("tree"), {{"a.dds", "A"}});
    return cfsi(work.path(), args);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto normal = runIn(c.args);
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    const auto quiet = runIn(args);
    args.back() = "-v";
    const auto verbose = runIn(args);
    // A command that summarises writes its summary to standard error in a normal run; one that
    // does not must leave standard error empty.
    EXPECT_EQ(normal.err.empty(), !c.summarises) << normal.err;
    // -q silences what goes to standard error beside failures, and changes
    // nothing else.
    EXPECT_EQ(quiet.exitStatus, normal.exitStatus);
    EXPECT_EQ(quiet.out, normal.out);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(verbose.exitStatus, normal.exitStatus);
    EXPECT_EQ(verbose.out, normal.out + c.verboseLines);
    EXPECT_EQ(verbose.err, normal.err);
  }
  // Failures are said whatever the verbosity.
  fixture::ScratchDir work;
  const auto missing = cfsi(work.path(), {"verify", "-q", "none.cfsi"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("none.cfsi"), std::string::npos) << missing.err;
  // Status 2 rather than 1 shows that the clash of -q and -v is reported as a usage error in place
  // of the missing archive.
  const auto both = cfsi(work.path(), {"list", "-q", "-v", "none.cfsi"});
  EXPECT_EQ(both.exitStatus, 2);
}

// By default only .dds entries are extracted, into extract/. The summary counts files and bytes: 4
// + 6 = 10 for the two textures, 2 + 4 = 6 for the png and the txt, and 4 + 2 + 6 + 4 + 3 = 19 for
// all five entries.
TEST(CfsiExtract, SelectsByExtensionIntoTheChosenFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string root;  // the output folder, relative to the work folder
    Tree made;         // below the root
    std::string out;
    std::string summary;
  };
  // Folders appear in the trees with empty content. The root prints with a single trailing slash
  // whether -o was given with one, as in a/b/c/, or without, as in out. Missing parents such as a/
  // and a/b/ are made.
  const Case cases[] = {
      {"dds by default into extract",
       {},
       "extract",
       {{"tex/", ""},
        {"tex/a.dds", "AAAA"},
        {"tex/ui/", ""},
        {"tex/ui/c.dds", "CCCCCC"}},
       "",
       "cfsi: 2 files, 10 bytes extracted to extract/, 0 failed\n"},
      {"several extensions, a full stop in front ignored",
       {"--ext", "png", "--ext", ".txt", "-o", "out"},
       "out",
       {{"tex/", ""}, {"tex/b.png", "BB"}, {"notes.txt", "text"}},
       "",
       "cfsi: 2 files, 6 bytes extracted to out/, 0 failed\n"},
      {"every entry, verbosely, into a folder made with its parents",
       {"--all", "-v", "-o", "a/b/c/"},
       "a/b/c",
       {{"tex/", ""},
        {"tex/a.dds", "AAAA"},
        {"tex/b.png", "BB"},
        {"tex/ui/", ""},
        {"tex/ui/c.dds", "CCCCCC"},
        {"notes.txt", "text"},
        {"mdl/", ""},
        {"mdl/m.bin", std::string("\0\1\2", 3)}},
       "extract : a/b/c/tex/a.dds ... done\n"
       "extract : a/b/c/tex/b.png ... done\n"
       "extract : a/b/c/tex/ui/c.dds ... done\n"
       "extract : a/b/c/notes.txt ... done\n"
       "extract : a/b/c/mdl/m.bin ... done\n",
       "cfsi: 5 files, 19 bytes extracted to a/b/c/, 0 failed\n"},
      {"an extension no entry has",
       {"--ext", "wav"},
       "extract",
       {},
       "",
       "cfsi: 0 files, 0 bytes extracted to extract/, 0 failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    fixture::writeFile(work.at("game.cfsi"), fixture::buildArchive(kMixed));
    // Options follow the archive name, so they must be accepted after the positional argument.
    std::vector<std::string> args{"extract", "game.cfsi"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = cfsi(work.path(), args);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, c.out);
    // Not a terminal: the summary and no progress bar.
    EXPECT_EQ(result.err, c.summary);
    // Only the tree under the chosen root is compared, which leaves the archive beside it out of
    // the check.
    EXPECT_EQ(fixture::treeOf(work.at(c.root)), c.made);
  }
}

TEST(CfsiExtract, RefusesWhatExtractGameFileRefusesAndGoesOn) {
  const std::string data =
      "0123456789abcdef"
      "ghij";
  // The data area holds 20 bytes. past.dds, at unit 1 (byte 16) with 5 bytes, would end at 21 and
  // fails. ok.dds takes bytes 16 to 20, "ghij". up.dds sits under ../ and is refused as unsafe.
  // fine.dds takes "012". Extraction goes on after each refusal, giving 2 files and 4 + 3 = 7
  // bytes, 2 failures and status 1.
  const std::string archive = fixture::withDataArea(
      fixture::rawIndex({{"d/", {{"past.dds", 1, 5}, {"ok.dds", 1, 4}}},
                         {"../", {{"up.dds", 0, 2}}},
                         {"e/", {{"fine.dds", 0, 3}}}}),
      data);
  fixture::ScratchDir work;
  fixture::writeFile(work.at("game.cfsi"), archive);
  const auto result = cfsi(work.path(), {"extract", "game.cfsi", "-v"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out,
            "extract : extract/d/past.dds ... failed\n"
            "extract : extract/d/ok.dds ... done\n"
            "extract : extract/../up.dds ... failed\n"
            "extract : extract/e/fine.dds ... done\n");
  EXPECT_NE(result.err.find("cfsi: extract/d/past.dds: data at bytes"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("cfsi: extract/../up.dds: unsafe path"),
            std::string::npos);
  EXPECT_NE(result.err.find("cfsi: 2 files, 7 bytes extracted to extract/, 2 "
                            "failed\n"),
            std::string::npos);
  // No file is made for a failed entry and nothing appears beside the extract folder, so ../up.dds
  // never lands in the work folder.
  EXPECT_EQ(fixture::treeOf(work.path()),
            (Tree{{"game.cfsi", archive},
                  {"extract/", ""},
                  {"extract/d/", ""},
                  {"extract/d/ok.dds", "ghij"},
                  {"extract/e/", ""},
                  {"extract/e/fine.dds", "012"}}));
}

// The extraction runs under a 4096-byte file size limit, which the 8000-byte texture passes and
// the 4-byte one does not.
TEST(CfsiExtract, AFileSizeLimitFailsOnlyTheEntryThatPassesIt) {
  // Run as a user runs it, with SIGXFSZ at its default action: the program
  // must meet the limit as a failed write, not be killed by it.
  if (!fixture::systemHasFileSizeLimits())
    GTEST_SKIP() << "this system cannot limit a process's file sizes";
  const std::string big(8000, 'b');
  fixture::ScratchDir work;
  fixture::writeFile(work.at("game.cfsi"),
                     fixture::buildArchive({{"w/", "big.dds", big},
                                            {"w/", "small.dds", "wxyz"}}));
  fixture::ProcessOptions options;
  options.args = {"extract", "game.cfsi"};
  options.fileSizeLimit = 4096;
  const auto result = fixture::runProcess(CFSI_BINARY, work.path(), options);
  // A signal of 0 means the process exited on its own rather than being killed by SIGXFSZ.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("cfsi: extract/w/big.dds: copy failed: File too "
                            "large; the partial file was removed\n"),
            std::string::npos)
      << result.err;
  // The partial big.dds is gone, and small.dds, which follows it in the index, is still written.
  EXPECT_EQ(fixture::treeOf(work.at("extract")),
            (Tree{{"w/", ""}, {"w/small.dds", "wxyz"}}));
}

// SIGTERM arrives while a file grows in out/big. The program must still end by that signal, yet
// leave no partial file behind.
TEST(CfsiExtract, AnInterruptedExtractionRemovesTheFileItWasWriting) {
  if (!fixture::systemHasStopSignals())
    GTEST_SKIP() << "needs signals to stop the program with";
  fixture::ScratchDir work;
  fixture::writeHugeArchive(work.at("game.cfsi"));
  // Both folders are made before the run, so out/big exists when the watcher set up below is
  // pointed at it.
  fixture::makeFolder(work.at("out"));
  fixture::makeFolder(work.at("out/big"));
  fixture::ProcessOptions options;
  options.args = {"extract", "game.cfsi", "-o", "out"};
  options.whileRunning =
      fixture::signalWhenAFileGrowsIn(work.at("out/big"), SIGTERM);
  const auto result = fixture::runProcess(CFSI_BINARY, work.path(), options);
  EXPECT_EQ(result.signal, SIGTERM);
  const std::string left = work.at("out/big/huge.dds");
  // A leftover file is reported with its size and then removed, so the tree check below judges
  // only the rest of out.
  if (fixture::exists(left)) {
    ADD_FAILURE() << "a partial file of " << fixture::sizeOf(left)
                  << " bytes was left";
    fixture::removeFile(left);
  }
  EXPECT_EQ(fixture::treeOf(work.at("out")), (Tree{{"big/", ""}}));
}

// The archive holds an entry named game.cfsi, and extracting into "." would put that entry over
// the archive being read. The entry must be refused while after.dds still comes out, and the one
// failure makes the status 1.
TEST(CfsiExtract, NeverWritesOverTheArchiveItReads) {
  const std::vector<fixture::Entry> entries = {
      {"", "game.cfsi", "would truncate the archive"},
      {"", "after.dds", "still extracted"},
  };
  const std::string archive = fixture::buildArchive(entries);
  fixture::ScratchDir work;
  fixture::writeFile(work.at("game.cfsi"), archive);
  const auto result =
      cfsi(work.path(), {"extract", "game.cfsi", "--all", "-o", "."});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("cfsi: ./game.cfsi: is the archive being "
                            "extracted, not overwritten\n"),
            std::string::npos)
      << result.err;
  // The archive compares equal to the bytes first written, so it was neither truncated nor
  // replaced.
  EXPECT_EQ(fixture::treeOf(work.path()),
            (Tree{{"game.cfsi", archive}, {"after.dds", "still extracted"}}));
}

// A missing archive and an index cut to 8 bytes each fail at once with status 1, and the work
// folder stays exactly as it was.
TEST(CfsiExtract, AnUnusableArchiveExtractsNothing) {
  const std::string index = fixture::rawIndex({{"d/", {{"a.dds", 0, 1}}}});
  struct Case {
    const char* what;
    std::string archive;  // empty: none
    std::string complaint;
  };
  const Case cases[] = {
      {"no archive", "", "cfsi: cannot open game.cfsi: No such file"},
      {"a truncated index", index.substr(0, 8),
       "cfsi: game.cfsi: index truncated: the file ends at byte 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    if (!c.archive.empty()) fixture::writeFile(work.at("game.cfsi"), c.archive);
    // The tree is taken before the run, so each case, with or without an archive file, compares
    // against its own starting state.
    const Tree before = fixture::treeOf(work.path());
    const auto result = cfsi(work.path(), {"extract", "game.cfsi", "--all"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.rfind(c.complaint, 0), 0u) << result.err;
    EXPECT_EQ(fixture::treeOf(work.path()), before);
  }
}

// Each case builds raw index records over a data area and expects verify's exact findings on
// standard output, followed by the summary line. In these cases any problem makes the status 1,
// and notes alone leave it at 0.
TEST(CfsiVerify, ReportsEachKindOfDamageOnALineOfItsOwn) {
  // With S as the data start, these 64 bytes make the archive end at S+64, which decides which
  // entries lie outside it.
  const std::string data(64, 'x');
  // A directory is joined to its names with no separator added, so "tex" and "a.dds" make
  // texa.dds. Entries of size 0 are never noted as overlapping, and one byte of data is too short
  // to hold the DDS magic.
  struct Case {
    const char* what;
    std::vector<RawDirectory> directories;
    std::vector<std::string> findings;  // with the data start as {S}
    std::string summary;
    int status;
  };
  // Positions read a stored offset as 16-byte units from S, with bit 27 as the sign: offset 3
  // gives S+48, 0x0ffffff0 gives S-256 and 0x0fffffff gives S-16. Ends are exclusive, so "fits",
  // starting at S+48 with 16 bytes, ends at S+64, the archive's length, and passes.
  const Case cases[] = {
      {"a sound archive",
       {{"tex/",
         {{"a.dds", 0, 16}, {"b.dds", 1, 5}, {"empty", 0x0fffffff, 0}}}},
       // Sound as an archive; its "dds" entries are no textures.
       {"note: entry 1 (tex/a.dds): not a well-formed DDS texture (bad "
        "magic)",
        "note: entry 2 (tex/b.dds): not a well-formed DDS texture (bad "
        "magic)"},
       "3 entries, 0 problems, 2 notes",
       0},
      {"data outside the archive",
       {{"d/", {{"past", 3, 17}, {"before", 0x0ffffff0u, 1}, {"fits", 3, 16}}}},
       {"problem: entry 1 (d/past): data at bytes {S+48} to {S+65} lies "
        "outside the archive ({S+64} bytes)",
        "problem: entry 2 (d/before): data at bytes {S-256} to {S-255} lies "
        "outside the archive ({S+64} bytes)"},
       "3 entries, 2 problems, 0 notes",
       1},
      {"unsafe paths",
       {{"../", {{"up", 0, 1}}}, {"ok/", {{std::string("n\0", 2), 0, 1}}}},
       {"problem: entry 1 (../up): unsafe path (a \"..\" level or a zero "
        "byte), cannot be extracted",
        "problem: entry 2 (ok/n\\x00): unsafe path (a \"..\" level or a zero "
        "byte), cannot be extracted",
        "note: entry 2 (ok/n\\x00): data at bytes {S} to {S+1} overlaps entry "
        "1"},
       "2 entries, 2 problems, 1 note",
       1},
      {"two entries with one output path",
       {{"tex", {{"a.dds", 0, 1}}},
        {"", {{"texa.dds", 1, 1}}},
        {"tex", {{"a.dds", 2, 1}}}},
       {"problem: entry 2 (texa.dds): same output path as entry 1",
        "problem: entry 3 (texa.dds): same output path as entry 1",
        "note: entry 1 (texa.dds): not a well-formed DDS texture "
        "(truncated: no magic)",
        "note: entry 2 (texa.dds): not a well-formed DDS texture "
        "(truncated: no magic)",
        "note: entry 3 (texa.dds): not a well-formed DDS texture "
        "(truncated: no magic)"},
       "3 entries, 2 problems, 3 notes",
       1},
      {"one output path under several spellings",
       {{"", {{"a.dds", 0, 0}}},
        {"./", {{"a.dds", 0, 0}}},
        {"d//", {{"b.dds", 0, 0}}},
        {"d/", {{"b.dds", 0, 0}}},
        {"/d/./", {{"b.dds", 0, 0}}}},
       {"problem: entry 2 (./a.dds): same output path as entry 1",
        "problem: entry 4 (d/b.dds): same output path as entry 3",
        "problem: entry 5 (/d/./b.dds): same output path as entry 3",
        "note: entry 1 (a.dds): not a well-formed DDS texture (truncated: "
        "no magic)",
        "note: entry 2 (./a.dds): not a well-formed DDS texture (truncated: "
        "no magic)",
        "note: entry 3 (d//b.dds): not a well-formed DDS texture "
        "(truncated: no magic)",
        "note: entry 4 (d/b.dds): not a well-formed DDS texture (truncated: "
        "no magic)",
        "note: entry 5 (/d/./b.dds): not a well-formed DDS texture "
        "(truncated: no magic)"},
       "5 entries, 3 problems, 5 notes",
       1},
      {"paths this system cannot make",
       {{"d/", {{"sub/x.dds", 0, 0}}},
        {"d/sub/", {{"y.dds", 0, 0}}},
        {"d/", {{"sub/z.dds", 0, 0}}},
        {"m", {{std::string(255, 'n'), 0, 0}}},
        {std::string(200, 'f'), {{std::string(60, 'g'), 0, 0}}},
        {"", {{std::string(255, 'n'), 0, 0}}},
        {"tex/", {{"", 0, 0}, {".", 0, 0}}},
        {"", {{"", 0, 0}}}},
       {"problem: entry 1 (d/sub/x.dds): its name holds a \"/\" and leads "
        "into d/sub, a folder no entry before it makes, cannot be extracted",
        "problem: entry 4 (m" + std::string(255, 'n') +
            "): a level of its "
            "path is longer than the 255 bytes this system allows, cannot be "
            "extracted",
        "problem: entry 5 (" + std::string(200, 'f') + std::string(60, 'g') +
            "): a level of its "
            "path is longer than the 255 bytes this system allows, cannot be "
            "extracted",
        "problem: entry 7 (tex/): its path names a folder, not a file, "
        "cannot be extracted",
        "problem: entry 8 (tex/.): its path names a folder, not a file, "
        "cannot be extracted",
        "problem: entry 9 (): its path names a folder, not a file, cannot "
        "be extracted",
        "note: entry 1 (d/sub/x.dds): not a well-formed DDS texture "
        "(truncated: no magic)",
        "note: entry 2 (d/sub/y.dds): not a well-formed DDS texture "
        "(truncated: no magic)",
        "note: entry 3 (d/sub/z.dds): not a well-formed DDS texture "
        "(truncated: no magic)"},
       "9 entries, 6 problems, 3 notes",
       1},
      {"a path that is a file for one entry and a folder for another",
       {{"t/", {{"a", 0, 0}}},
        {"t/a/", {{"b", 0, 0}}},
        {"u/v/", {{"w", 0, 0}}},
        {"u/", {{"v", 0, 0}}},
        {"x/", {{"y", 0, 0}}},
        {"x", {{"/y/z", 0, 0}}}},
       {"problem: entry 2 (t/a/b): the folder t/a on its path is the file "
        "of entry 1, cannot be extracted",
        "problem: entry 4 (u/v): its path is a folder made for entry 3, "
        "cannot be extracted",
        "problem: entry 6 (x/y/z): the folder x/y on its path is the file "
        "of entry 5, cannot be extracted"},
       "6 entries, 3 problems, 0 notes",
       1},
      {"overlapping data is only noted",
       {{"d/",
         {{"a", 0, 50}, {"b", 1, 4}, {"c", 3, 2}, {"index", 0xfffffff, 4}}}},
       {"note: entry 4 (d/index): data at bytes {S-16} to {S-12} overlaps "
        "the index (bytes 0 to {I})",
        "note: entry 2 (d/b): data at bytes {S+16} to {S+20} overlaps entry 1",
        "note: entry 3 (d/c): data at bytes {S+48} to {S+50} overlaps entry 1"},
       "4 entries, 0 problems, 3 notes",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the path case a level of exactly 255 bytes passes. "m" with 255 n's makes 256 and fails,
    // and 200 f's with 60 g's and no slash between them make 260 and fail. d/sub/z.dds passes only
    // because entry 2 made d/sub before it.
    const std::string index = fixture::rawIndex(c.directories);
    // S comes from the index actually built, so the findings hold whatever length rawIndex gives
    // the records.
    const std::int64_t start = dataStartOf(index);
    std::string expected;
    for (std::string line : c.findings) {
      // Fill in the positions, which depend on the index's length.
      for (std::size_t at; (at = line.find('{')) != std::string::npos;) {
        // A placeholder is {S}, {S+n}, {S-n} or {I}, and the text between the braces is taken as
        // the field.
        const std::size_t end = line.find('}', at);
        const std::string field = line.substr(at + 1, end - at - 1);
        std::int64_t value = field[0] == 'I' ? index.size() : start;
        // stoll reads the sign along with the digits, so "S-256" adds -256, while a bare "S" or
        // "I" adds nothing.
        if (field.size() > 1) value += std::stoll(field.substr(1));
        // The placeholder is replaced through its closing brace, and the search restarts from the
        // line's start until no brace is left.
        line.replace(at, end - at + 1, std::to_string(value));
      }
      expected += line + "\n";
    }
    fixture::ScratchDir work;
    fixture::writeFile(work.at("a.cfsi"), fixture::withDataArea(index, data));
    const auto result = cfsi(work.path(), {"verify", "a.cfsi"});
    // The findings appear in the case's order, followed by "a.cfsi: " and the summary.
    EXPECT_EQ(result.out, expected + "a.cfsi: " + c.summary + "\n");
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.err, "");
  }
}

// A backslash in a path, a level named after a device, names differing only in case, and a Latin-1
// byte against its UTF-8 spelling are problems on Windows. Elsewhere they are notes or nothing.
TEST(CfsiVerify, WindowsOnlyDangersAreProblemsOnWindowsAndNotesElsewhere) {
  const std::string data(16, 'x');
  // Entry 2 starts at the same unit with the same single byte as entry 1, giving the one overlap
  // note on every system; entries 3 to 6 hold no data.
  const std::string index = fixture::rawIndex(
      {{"a\\..\\..\\", {{"x.dds", 0, 1}}},
       {"tex/", {{"nul.dds", 0, 1}, {"A.dds", 0, 0}, {"a.dds", 0, 0}}},
       {"", {{"caf\xe9", 0, 0}, {"caf\xc3\xa9", 0, 0}}}});
  fixture::ScratchDir work;
  fixture::writeFile(work.at("w.cfsi"), fixture::withDataArea(index, data));
  const auto result = cfsi(work.path(), {"verify", "w.cfsi"});
  std::string expected;
  // On Windows tex/A.dds and tex/a.dds share one output path, as do caf\xe9 and caf\xc3\xa9, so
  // each later entry is a problem. Backslashes print doubled, and the literal's four backslashes
  // stand for two printed ones.
  if (platform::windowsPaths()) {
    expected =
        "problem: entry 1 (a\\\\..\\\\..\\\\x.dds): unsafe path on Windows (a "
        "\"\\\", which separates folders on Windows), cannot be extracted\n"
        "problem: entry 2 (tex/nul.dds): unsafe path on Windows (a level "
        "named after a Windows device), cannot be extracted\n"
        "problem: entry 4 (tex/a.dds): same output path as entry 3\n"
        "problem: entry 6 (caf\xc3\xa9): same output path as entry 5\n"
        "note: entry 2 (tex/nul.dds): data at bytes {S} to {S+1} overlaps "
        "entry 1\n"
        "note: entry 1 (a\\\\..\\\\..\\\\x.dds): not a well-formed DDS texture "
        "(truncated: no magic)\n"
        "note: entry 2 (tex/nul.dds): not a well-formed DDS texture "
        "(truncated: no magic)\n"
        "note: entry 3 (tex/A.dds): not a well-formed DDS texture "
        "(truncated: no magic)\n"
        "note: entry 4 (tex/a.dds): not a well-formed DDS texture "
        "(truncated: no magic)\n"
        "w.cfsi: 6 entries, 4 problems, 5 notes\n";
  } else {
    // Elsewhere the two Windows dangers are only notes and the same-path pairs are separate files,
    // giving 7 notes, no problems and status 0.
    expected =
        "note: entry 1 (a\\\\..\\\\..\\\\x.dds): not portable to Windows (a "
        "\"\\\", which separates folders on Windows)\n"
        "note: entry 2 (tex/nul.dds): not portable to Windows (a level named "
        "after a Windows device)\n"
        "note: entry 2 (tex/nul.dds): data at bytes {S} to {S+1} overlaps "
        "entry 1\n"
        "note: entry 1 (a\\\\..\\\\..\\\\x.dds): not a well-formed DDS texture "
        "(truncated: no magic)\n"
        "note: entry 2 (tex/nul.dds): not a well-formed DDS texture "
        "(truncated: no magic)\n"
        "note: entry 3 (tex/A.dds): not a well-formed DDS texture "
        "(truncated: no magic)\n"
        "note: entry 4 (tex/a.dds): not a well-formed DDS texture "
        "(truncated: no magic)\n"
        "w.cfsi: 6 entries, 0 problems, 7 notes\n";
  }
  // Each expected text holds {S} and {S+1} once, in the overlap note, so one replacement of each
  // fills it.
  const std::string start = std::to_string(dataStartOf(index));
  expected.replace(expected.find("{S}"), 3, start);
  expected.replace(expected.find("{S+1}"), 5,
                   std::to_string(dataStartOf(index) + 1));
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exitStatus, platform::windowsPaths() ? 1 : 0);
}

// On Windows TEXTUR~1 and PROGRA~1.TXT are noted while PROGRAMS~1 is not; elsewhere none are
// noted, and notes alone keep the status at 0.
TEST(CfsiVerify, ALevelShapedLikeAShortNameIsANoteOnWindows) {
  // "TEXTUR~1" may be the short name Windows gave "textures", or another
  // name of the folder: only the volume knows. (No "dds" entries, whose
  // bytes would be notes of their own.)
  const std::string index = fixture::rawIndex(
      {{"textures/", {{"a.bin", 0, 0}}},
       {"TEXTUR~1/", {{"b.bin", 0, 0}}},
       {"d/", {{"PROGRA~1.TXT", 0, 0}, {"PROGRAMS~1", 0, 0}}}});
  fixture::ScratchDir work;
  // An empty data area is enough because every entry holds 0 bytes.
  fixture::writeFile(work.at("s.cfsi"), fixture::withDataArea(index, ""));
  const auto result = cfsi(work.path(), {"verify", "s.cfsi"});
  // The text starts with the closing quote of the level quoted just before it in each line.
  const std::string shape =
      "\" has the shape of a Windows short name, and may name another file "
      "or folder of its folder\n";
  EXPECT_EQ(result.out,
            platform::windowsPaths()
                ? "note: entry 2 (TEXTUR~1/b.bin): \"TEXTUR~1" + shape +
                      "note: entry 3 (d/PROGRA~1.TXT): \"PROGRA~1.TXT" + shape +
                      "s.cfsi: 4 entries, 0 problems, 2 notes\n"
                : "s.cfsi: 4 entries, 0 problems, 0 notes\n");
  EXPECT_EQ(result.exitStatus, 0);
}

// A truncated index is a verify finding on standard output, counted as a problem. An archive that
// cannot be opened is an error on standard error with no findings. Both exit 1.
TEST(CfsiVerify, AnIncompleteIndexIsAProblemAndNoArchiveAnError) {
  const std::string index = fixture::rawIndex({{"d/", {{"a", 0, 1}}}});
  fixture::ScratchDir work;
  // With only the last byte cut, the single entry is still read and counted. The message gives the
  // file's length, one less than the index, as the place where it ends.
  fixture::writeFile(work.at("cut.cfsi"), index.substr(0, index.size() - 1));
  const auto cut = cfsi(work.path(), {"verify", "cut.cfsi"});
  EXPECT_EQ(cut.out, "problem: index truncated: the file ends at byte " +
                         std::to_string(index.size() - 1) +
                         ", inside directory record 2\n"
                         "cut.cfsi: 1 entry, 1 problem, 0 notes\n");
  EXPECT_EQ(cut.exitStatus, 1);

  const auto none = cfsi(work.path(), {"verify", "none.cfsi"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "cfsi: cannot open none.cfsi: No such file or directory\n");
  EXPECT_EQ(none.exitStatus, 1);
}

}  // namespace
