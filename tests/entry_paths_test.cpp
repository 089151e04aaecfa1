// Where entries go, whether they may, and how their names are printed.
#include "engine/entry_paths.h"

#include <gtest/gtest.h>

#include "engine/QVRFunction.h"
#include "platform/platform.h"
#include "util/report.h"

namespace {

TEST(ExtensionOf, IsTheLastPieceThatSplitGives) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.dds", "dds"},     {"a.b.dds", "dds"}, {".dds", "dds"},
      {"dds", "dds"},       {"a.dds.", "dds"},  {"a.DDS", "DDS"},
      {"a.dds.bak", "bak"}, {"a.dds..", ""},    {".", ""},
      {"..", ""},           {"", ""},           {"a..b", "b"},
  };
  QVRFunction engine;
  for (const auto& c : cases) {
    EXPECT_EQ(extensionOf(c.first), c.second) << "'" << c.first << "'";
    const std::vector<std::string> pieces = engine.split(c.first, '.');
    if (!pieces.empty()) {
      EXPECT_EQ(extensionOf(c.first), pieces.back());
    }
  }
}

TEST(PngPathOf, ReplacesTheExtensionThatExtensionOfGives) {
  const std::pair<const char*, const char*> cases[] = {
      {"tex/a.dds", "tex/a.png"},
      {"a.dds", "a.png"},
      {"a.b.dds", "a.b.png"},
      {"a.DDS", "a.png"},
      {"a.dds.", "a.png"},  // a final full stop goes with the extension
      {".dds", ".png"},
      {"tex/.dds", "tex/.png"},
      {"a.dds..", "a.dds.png"},  // the empty extension is replaced
      {"a..b", "a..png"},
      {"a.png", "a.png"},
      {"a", "a.png"},  // no extension: ".png" is added
      {"dds", "dds.png"},
      {"a.", "a.png"},
      {"tex/a", "tex/a.png"},
      {"t.d/a", "t.d/a.png"},  // a folder's full stop is no extension
      {"t.d/a.", "t.d/a.png"},
      {"tex/", "tex/.png"},
      {"", ".png"},
      {".", ".png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pngPathOf(c.first), c.second) << "'" << c.first << "'";
    // The stem before ".png" is the path without the extension extensionOf
    // gives and the full stops around it.
    const std::string path = c.first;
    const std::string level = path.substr(path.rfind('/') + 1);
    const std::string ext = extensionOf(level);
    if (level.find('.') != std::string::npos &&
        level.find('.') != level.size() - 1) {
      std::string stem = path;
      if (!stem.empty() && stem.back() == '.') stem.pop_back();
      stem.resize(stem.size() - ext.size() - 1);
      EXPECT_EQ(pngPathOf(path), stem + ".png") << "'" << path << "'";
    }
  }
}

TEST(IsSafeEntryPath, RefusesDotDotLevelsAndZeroBytes) {
  struct Case {
    std::string directory, name;
    bool safe;
  };
  const Case cases[] = {
      {"tex/", "a.dds", true},
      {"", "a.dds", true},
      {"/abs/", "a.dds", true},  // the output root goes in front
      {"a..b/", "..c", true},
      {"./", "...", true},
      {"../", "a.dds", false},
      {"a/../../", "x.dds", false},
      {"a/", "..", false},
      {"..", "", false},
      {"", "..", false},
      {"a/..", "/x", false},  // joined, the pieces are "a", "..", "x"
      {"..", "/x.dds", false},
      {"tex/..", "", false},
      {std::string("te\0x/", 5), "a.dds", false},
      {"tex/", std::string("a\0.dds", 6), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isSafeEntryPath(c.directory, c.name), c.safe)
        << printable(c.directory) << " + " << printable(c.name);
}

TEST(WindowsPathProblem, NamesWhatWindowsWouldReadOtherwise) {
  struct Case {
    std::string directory, name;
    const char* problem;  // a word of the reason, or nullptr: no problem
  };
  const Case cases[] = {
      {"tex/", "a.dds", nullptr},
      {"", "caf\xc3\xa9.dds", nullptr},
      {"a//b/", "c.dds", nullptr},  // empty levels are no names
      {"/abs/", "a.dds", nullptr},
      {"..\\", "a.dds", "separates"},
      {"a\\..\\..\\", "x.dds", "separates"},
      {"tex/", "a\\b", "separates"},
      {"", "a:b", "drive"},
      {"C:/", "x.dds", "drive"},
      {"", "x.dds:stream", "drive"},
      {"", "nul.dds", "device"},
      {"", "CON", "device"},
      {"con/", "a.dds", "device"},
      {"", "Aux.tar.gz", "device"},
      {"", "PRN  .txt", "device"},
      {"", "nul ", "ending"},
      {"", "COM0", "device"},
      {"", "com9.dds", "device"},
      {"", "LPT5", "device"},
      {"", "COM\xc2\xb9", "device"},  // COM with a superscript one
      {"", "lpt\xb2.dds", "device"},  // Latin-1 superscript two
      {"", "LPT\xc2\xb3", "device"},
      {"", "CONIN$", "device"},
      {"", "conout$.log", "device"},
      {"", "COM10", nullptr},
      {"", "COM", nullptr},
      {"", "CONSOLE", nullptr},
      {"", "xnul.dds", nullptr},
      {"", "nul_.dds", nullptr},
      {"", "LPT\xc2\xb4", nullptr},  // an acute accent is no digit
      {"", "x.", "ending"},
      {"", "x ", "ending"},
      {"a./", "b", "ending"},
      {"./", "a.dds", nullptr},  // "." is the folder itself everywhere
      {"a/./", ".", nullptr},
      {"", ". ", "ending"},
      {"", "..x.", "ending"},
      {"", "...", "ending"},
      {"", "a<b", "forbids"},
      {"", "a>b", "forbids"},
      {"", "a\"b", "forbids"},
      {"", "a|b", "forbids"},
      {"", "a?b", "forbids"},
      {"", "a*b", "forbids"},
      {"",
       "a\x01"
       "b",
       "control"},
      {"",
       "a\x1f"
       "b",
       "control"},
      {"",
       "a\x7f"
       "b",
       nullptr},
      {"", std::string(255, 'n'), nullptr},
      // A directory without a final "/" is also a folder of its own, made
      // as it is spelt: its levels are names too.
      {"con", "a.dds", "device"},
      {"x.", "a.dds", "ending"},
      {"d ", "a.dds", "ending"},
      {"d", "a.dds", nullptr},
      // "." and ".." name folders that are there already: "..dds" is one
      // file, and no folder ".." is made for it.
      {"..", "dds", nullptr},
      {"a/..", "x.dds", nullptr},
      {"a/.", "x.dds", nullptr},
      {"a/b.", "x.dds", "ending"},
  };
  for (const Case& c : cases) {
    const std::string problem = windowsPathProblem(c.directory, c.name);
    const std::string label =
        printable(c.directory) + " + " + printable(c.name);
    if (c.problem == nullptr) {
      EXPECT_EQ(problem, "") << label;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos)
          << label << ": " << problem;
    }
  }
}

TEST(OutputPathOf, JoinsRootDirectoryAndNameWithNothingBetween) {
  const archive::Entry entry{0, 0, "tex", "a.dds"};
  EXPECT_EQ(folderPathOf("extract/", entry), "extract/tex");
  EXPECT_EQ(outputPathOf("extract/", entry), "extract/texa.dds");
}

TEST(NormalEntryPath, GivesEverySpellingOfOnePathTheSameForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.dds", "a.dds"},
      {"./a.dds", "a.dds"},
      {"/a.dds", "a.dds"},
      {"d//b.dds", "d/b.dds"},
      {"d/./b.dds", "d/b.dds"},
      {"./d/.//./b.dds", "d/b.dds"},
      {"d/", "d"},
      {"d/.", "d"},
      {"", ""},
      {"/", ""},
      {"./", ""},
      {"...", "..."},
      {".a/b.", ".a/b."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalEntryPath(c.first), c.second) << c.first;
  EXPECT_EQ(normalOutputPath({0, 0, "./", "a.dds"}),
            normalOutputPath({0, 0, "", "a.dds"}));
  EXPECT_EQ(normalOutputPath({0, 0, "d//", "b.dds"}),
            normalOutputPath({0, 0, "d/", "b.dds"}));
  EXPECT_EQ(normalFolderPath({0, 0, "tex", "a.dds"}), "tex");
}

TEST(NamesAFolder, IsTrueWhenTheNameAddsNoLevelOfItsOwn) {
  struct Case {
    std::string directory, name;
    bool folder;
  };
  const Case cases[] = {
      {"tex/", "a.dds", false}, {"tex", "a.dds", false}, {"", "a", false},
      {"d/", "sub/a", false},   {"tex/", "", true},      {"tex", "", true},
      {"", "", true},           {"d/", ".", true},       {"d/", "sub/", true},
      {"d/", "./", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(namesAFolder({0, 0, c.directory, c.name}), c.folder)
        << c.directory << " + " << c.name;
}

TEST(PathLevels, ParentsLevelsAndTheirLengths) {
  EXPECT_EQ(parentOf("a/b/c.dds"), "a/b");
  EXPECT_EQ(parentOf("c.dds"), "");
  // Each level with the path up to it, empty levels too; a visit that
  // returns false ends the walk.
  const auto levelsOf = [](const std::string& path, std::size_t most) {
    std::vector<std::string> levels;
    const bool whole =
        forEachLevel(path, [&](std::size_t begin, std::size_t end) {
          levels.push_back(path.substr(begin, end - begin) + "=" +
                           path.substr(0, end));
          return levels.size() < most;
        });
    levels.push_back(whole ? "whole" : "stopped");
    return levels;
  };
  EXPECT_EQ(levelsOf("a//bb/c", 9),
            (std::vector<std::string>{"a=a", "=a/", "bb=a//bb", "c=a//bb/c",
                                      "whole"}));
  EXPECT_EQ(levelsOf("a/", 9),
            (std::vector<std::string>{"a=a", "=a/", "whole"}));
  EXPECT_EQ(levelsOf("", 9), (std::vector<std::string>{"=", "whole"}));
  EXPECT_EQ(levelsOf("a/b/c", 2),
            (std::vector<std::string>{"a=a", "b=a/b", "stopped"}));
  // A level's length as the system counts it: 150 Cyrillic letters are
  // 300 bytes, and 150 UTF-16 units on Windows, where a name may have 255.
  std::string cyrillic;
  for (int i = 0; i < 150; ++i) cyrillic += "\xd0\xb6";
  EXPECT_EQ(platform::nameLength(cyrillic),
            platform::windowsPaths() ? 150u : 300u);
}

TEST(Printable, EscapesControlsReorderingCharactersAndTheBackslash) {
  const std::pair<std::string, std::string> cases[] = {
      {"extract/a.dds", "extract/a.dds"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\n\r\x7f", "\\x09\\x0a\\x0d\\x7f"},
      // A backslash is doubled, so that "\x41" is never a name's own text.
      {"\\x41.dds", "\\\\x41.dds"},
      {"a\\", "a\\\\"},
      // C1 controls as UTF-8, and as lone bytes an 8-bit terminal obeys.
      {"c1\xc2\x9b"
       "31m",
       "c1\\xc2\\x9b31m"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
      {"\x9b"
       "31m\x80",
       "\\x9b31m\\x80"},
      // Characters that turn or mark the text's direction.
      {"\xe2\x80\xae"
       "gpj.exe.dds",
       "\\xe2\\x80\\xaegpj.exe.dds"},
      {"\xe2\x80\xaa\xe2\x80\xac\xe2\x81\xa6\xe2\x81\xa9",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xac\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
       "\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c"},
      // Their neighbours, other letters and bytes outside UTF-8 stay.
      {"\xe2\x80\xaf\xe2\x81\xaa\xe2\x80\x8d\xd8\x9b",
       "\xe2\x80\xaf\xe2\x81\xaa\xe2\x80\x8d\xd8\x9b"},
      {"\xff\xc3\xa9\xa0 caf\xe9", "\xff\xc3\xa9\xa0 caf\xe9"},
      {"\xe2\x80", "\xe2\\x80"},  // a cut sequence: 0x80 alone is C1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.first), c.second);
    std::string appended = "kept ";
    appendPrintable(&appended, c.first);
    EXPECT_EQ(appended, "kept " + c.second);
  }
}

}  // namespace
