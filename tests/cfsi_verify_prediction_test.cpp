// verify against the extraction it predicts: archives of hostile names are
// verified and then extracted with `extract --all -v -j 1`, and every
// entry's verdict must be what the extraction did. Whatever extraction does
// is the truth; these tests only ask whether verify saw it coming.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "cfsi_process.h"
#include "engine/entry_paths.h"
#include "platform/platform.h"
#include "scratch.h"
#include "util/report.h"

namespace {

struct Drawn {
  std::string directory;
  std::string name;
  bool outside = false;  // its data lies past the end of the archive
};

// Each entry's bytes are its own, so the tree shows which entry wrote a file.
std::string bytesOf(std::size_t i) { return "#" + std::to_string(i); }

// One directory record per entry, entry i's bytes at 16 * i in the data
// area, and an entry marked outside stored past the end of the archive.
std::string archiveOf(const std::vector<Drawn>& entries) {
  std::vector<fixture::RawDirectory> directories;
  std::string data;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string bytes = bytesOf(i);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto slot =
        static_cast<std::uint32_t>(entries[i].outside ? entries.size() + 4 : i);
    directories.push_back(
        {entries[i].directory, {{entries[i].name, slot, size}}});
    data += bytes + std::string(16 - bytes.size(), '\0');
  }
  return fixture::withDataArea(fixture::rawIndex(directories), data);
}

// What verify says of each entry: whether it cannot be extracted, and the
// earlier entry (counted from 0) whose output path it shares, if any.
struct Verdicts {
  std::vector<bool> fails;
  std::vector<std::size_t> sameAs;  // the entry itself when none
};

Verdicts verdictsOf(const std::string& out, std::size_t entries) {
  Verdicts v{std::vector<bool>(entries, false), {}};
  for (std::size_t i = 0; i < entries; ++i) v.sameAs.push_back(i);
  std::istringstream lines(out);
  const std::string prefix = "problem: entry ";
  const std::string same = ": same output path as entry ";
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::size_t i = std::stoul(line.substr(prefix.size())) - 1;
    const std::size_t at = line.rfind(same);
    if (at != std::string::npos)
      v.sameAs[i] = std::stoul(line.substr(at + same.size())) - 1;
    else if (line.find(", cannot be extracted") != std::string::npos ||
             line.find(" lies outside the archive (") != std::string::npos)
      v.fails[i] = true;
    else
      ADD_FAILURE() << "a finding this test does not know: " << line;
  }
  return v;
}

std::string described(const std::vector<Drawn>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i)
    text += "\n  " + std::to_string(i + 1) + ": \"" +
            printable(entries[i].directory) + "\" + \"" +
            printable(entries[i].name) + "\"" +
            (entries[i].outside ? ", data outside" : "");
  return text;
}

// Verifies and extracts |entries|, and checks that verify foretold every
// entry's fate: failed or done, and for two that are done, whether the
// later one's file took the earlier one's place.
void expectVerifyPredictsExtraction(const std::vector<Drawn>& entries) {
  SCOPED_TRACE("the archive:" + described(entries));
  fixture::ScratchDir work;
  fixture::writeFile(work.at("a.cfsi"), archiveOf(entries));
  const auto verify =
      fixture::runCfsiProcess(work.path(), {"verify", "a.cfsi"});
  const auto extract = fixture::runCfsiProcess(
      work.path(),
      {"extract", "a.cfsi", "--all", "-v", "-j", "1", "-o", "out"});
  const Verdicts said = verdictsOf(verify.out, entries.size());

  std::istringstream lines(extract.out);
  std::vector<bool> done;
  for (std::string line; std::getline(lines, line);)
    done.push_back(line.size() > 5 &&
                   line.compare(line.size() - 5, 5, " done") == 0);
  ASSERT_EQ(done.size(), entries.size()) << extract.out << extract.err;

  // The file of a done entry holds the bytes of the last done entry that
  // verify says shares its path (the entry's own when it names none).
  std::map<std::size_t, std::size_t> lastOfPath;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (done[i]) lastOfPath[said.sameAs[i]] = i;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(said.fails[i], !done[i]) << "entry " << i + 1 << "\nverify:\n"
                                       << verify.out << "extract:\n"
                                       << extract.out << extract.err;
    if (!done[i]) continue;
    // Only a file that was made can be replaced.
    EXPECT_TRUE(done[said.sameAs[i]])
        << "entry " << i + 1 << " shares the path of entry "
        << said.sameAs[i] + 1 << ", which made no file\nverify:\n"
        << verify.out;
    // Read by its normal form: a "." level is the folder itself to every
    // system, but not to a Windows path taken as it is spelt.
    const std::string path = work.at(
        "out/" + normalEntryPath(entries[i].directory + entries[i].name));
    EXPECT_EQ(fixture::readFile(path), bytesOf(lastOfPath[said.sameAs[i]]))
        << "the file of entry " << i + 1 << "\nverify:\n"
        << verify.out;
  }
  std::size_t files = 0;
  for (const auto& made : fixture::treeOf(work.at("out")))
    if (made.first.back() != '/') ++files;
  EXPECT_EQ(files, lastOfPath.size()) << verify.out;
}

TEST(VerifyPrediction, MatchesExtractionWhereItOnceDidNot) {
  const std::string long200(200, 'y');
  const std::string long100(100, 'n');
  const std::vector<Drawn> cases[] = {
      // An entry refused for its data makes no file, nor any folder.
      {{"x/", "a.dds", true}, {"x/a.dds/", "b.dds"}},
      {{"x/", "a.dds", true}, {"x/", "a.dds"}},
      {{"d/", "f", true}, {"d/f/", "g"}, {"", "d/f"}},
      // The folders before a level too long to make are made all the same.
      {{"x/" + long200, long100}, {"", "x/b.dds"}},
      {{"p/q/" + long200, long100 + "/a"}, {"", "p/q/b"}},
      // A directory without a final "/" whose folder an earlier file took:
      // its file goes beside that file.
      {{"", "b"}, {"b", ".dds"}, {"", "b"}},
      {{"", "x"}, {"x", ""}},
      {{"", "x"}, {"x", "/y"}},
  };
  for (const auto& entries : cases) expectVerifyPredictsExtraction(entries);
}

// A level drawn from the kinds of names the hostile tables use: short ones
// that collide often, ones that empty levels and "." spell otherwise, a
// letter case alias, and levels too long alone or once joined.
std::string drawLevel(std::mt19937& random) {
  static const char* const kShort[] = {"a",    "a", "a", "a",     "b",
                                       "b",    "b", "A", "a.dds", "a.dds",
                                       ".dds", "",  "",  ".",     ".."};
  // Lengths of levels of one letter, the last beyond every system's limit.
  static const std::size_t kLong[] = {100, 200, 256};
  const std::size_t shortLevels = sizeof kShort / sizeof kShort[0];
  const std::size_t at =
      std::uniform_int_distribution<std::size_t>(0, shortLevels + 2)(random);
  std::string level = at < shortLevels
                          ? kShort[at]
                          : std::string(kLong[at - shortLevels],
                                        static_cast<char>('m' + at % 3));
  // ".." is rare: its entry is only refused.
  if (level == ".." && std::uniform_int_distribution<int>(0, 3)(random) != 0)
    level = "b";
  return level;
}

// A path of |fewest| to |most| levels that a record can hold (255 bytes).
std::string drawPath(std::mt19937& random, int fewest, int most) {
  const int levels = std::uniform_int_distribution<int>(fewest, most)(random);
  std::string path;
  do {
    path.clear();
    for (int i = 0; i < levels; ++i)
      path += (i > 0 ? "/" : "") + drawLevel(random);
  } while (path.size() > 254);
  return path;
}

std::vector<Drawn> drawArchive(std::mt19937& random) {
  const auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  std::vector<Drawn> entries(
      std::uniform_int_distribution<std::size_t>(2, 7)(random));
  for (Drawn& entry : entries) {
    entry.directory = drawPath(random, 0, 3);
    // Most directories end in "/"; the others are joined to the name.
    if (!entry.directory.empty() && chance(65)) entry.directory += '/';
    entry.name = drawPath(random, chance(20) ? 0 : 1, 2);
    entry.outside = chance(12);
  }
  return entries;
}

TEST(VerifyPrediction, MatchesExtractionOnRandomHostileArchives) {
  std::mt19937 random(20);
  for (int archive = 0; archive < 200; ++archive) {
    SCOPED_TRACE("archive " + std::to_string(archive));
    expectVerifyPredictsExtraction(drawArchive(random));
    if (testing::Test::HasFailure()) break;  // one archive to read is enough
  }
}

}  // namespace
