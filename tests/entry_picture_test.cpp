// The path from an entry to a picture (src/picture), with entries read
// through a reader that records what it was asked for.
#include "picture/entry_picture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "texture_fixture.h"

namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;

// Reads |file| as an entry's bytes, recording each read in |asked|.
picture::EntryReader recordingReader(const std::string& file,
                                     std::vector<Range>* asked) {
  // The reader holds |file| by reference, so the string must outlive it. Each call is logged
  // before it is answered. A start at or past the end gives empty bytes, and substr trims a count
  // that runs past the end. It never fails, so the error argument is never written.
  return [&file, asked](std::uint64_t from, std::uint64_t count,
                        std::string* bytes, std::string*) {
    asked->push_back({from, count});
    *bytes = from < file.size() ? file.substr(from, count) : std::string();
    return true;
  };
}

// Header fields for a square DXT1 texture with |side| pixels a side and |mips| levels.
texture_fixture::DdsFields bc1(std::uint32_t side, std::uint32_t mips) {
  texture_fixture::DdsFields fields =
      texture_fixture::fourCcFields("DXT1", side, side);
  fields.mips = mips;
  return fields;
}

TEST(EntryPicture, APictureIsReadFromItsOwnBytesAlone) {
  // A 64-pixel side with 7 levels runs 64, 32, 16, 8, 4, 2, 1, so levels 0, 3 and 6 below are the
  // top, a middle one and the last.
  const std::string file = texture_fixture::wholeTexture(bc1(64, 7), 3);
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  std::vector<Range> asked;
  const picture::EntryReader read = recordingReader(file, &asked);
  texture::DdsInfo info;
  std::string error;
  ASSERT_EQ(picture::readTexture(read, file.size(), &info, &error),
            picture::Outcome::kMade)
      << error;
  for (std::uint32_t level : {0u, 3u, 6u}) {
    SCOPED_TRACE(level);
    // Reads made for the header are dropped, so only this picture's own reads are compared.
    asked.clear();
    const texture::PictureRef ref{0, level, 0};
    texture::PictureSpan span;
    ASSERT_TRUE(texture::locatePicture(info, ref, &span, &error));
    texture::Picture ours, whole;
    ASSERT_EQ(picture::readPicture(read, info, ref, &ours, &error),
              picture::Outcome::kMade)
        << error;
    // The picture must cost one request for exactly its level's span, with nothing from the header
    // or any other level.
    EXPECT_EQ(asked, (std::vector<Range>{{span.offset, span.bytes}}));
    // Decoding the complete file in memory gives the reference pixels that the entry path must
    // reproduce.
    ASSERT_TRUE(
        texture::decodePicture(data, file.size(), info, ref, &whole, &error));
    EXPECT_EQ(ours.rgba, whole.rgba);
  }
}

TEST(EntryPicture, TheMainPicturesPngCostsTheHeaderAndThatPicture) {
  const std::string file = texture_fixture::wholeTexture(bc1(64, 7), 4);
  std::vector<Range> asked;
  std::string png, error;
  // A 64-pixel side is 16 DXT1 blocks of 4 pixels, each block 8 bytes, so the top level is 16*16*8
  // = 2048 bytes read from 128, just past the 128-byte DDS header.
  ASSERT_EQ(picture::mainPictureAsPng(recordingReader(file, &asked),
                                      file.size(), &png, &error),
            picture::Outcome::kMade)
      << error;
  // The 148 bytes a header may take, then the 16x16 blocks of the top level.
  EXPECT_EQ(asked, (std::vector<Range>{{0, 148}, {128, 16 * 16 * 8}}));
  // A PNG file starts with byte 0x89 followed by "PNG".
  EXPECT_EQ(png.compare(0, 4, "\x89PNG"), 0);
}

TEST(EntryPicture, EachOutcomeSaysWhatStoppedThePicture) {
  const std::string good = texture_fixture::wholeTexture(bc1(8, 1), 1);
  // This reader fails every call with its own message, which must reach the caller word for word
  // along with kUnreadable.
  const picture::EntryReader failing = [](std::uint64_t, std::uint64_t,
                                          std::string*, std::string* error) {
    *error = "read failed: the reader's own words";
    return false;
  };
  std::vector<Range> asked;
  struct Case {
    const char* what;
    std::string file;
    picture::Outcome outcome;
    std::string error;
  };
  // An 8-pixel side is 2 by 2 blocks of 8 bytes, 32 bytes after the 128-byte header, so the good
  // file is 160 bytes and dropping its last byte leaves 159, as the expected message says.
  const Case cases[] = {
      {"a texture", good, picture::Outcome::kMade, ""},
      {"no magic", "plain text, long enough to be a header",
       picture::Outcome::kNotTexture, "bad magic"},
      {"a header short of its picture", good.substr(0, good.size() - 1),
       picture::Outcome::kRefused,
       "truncated: header claims 160 bytes, 159 present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string png, error;
    EXPECT_EQ(picture::mainPictureAsPng(recordingReader(c.file, &asked),
                                        c.file.size(), &png, &error),
              c.outcome);
    EXPECT_EQ(error, c.error);
  }
  std::string png, error;
  EXPECT_EQ(picture::mainPictureAsPng(failing, good.size(), &png, &error),
            picture::Outcome::kUnreadable);
  EXPECT_EQ(error, "read failed: the reader's own words");
}

TEST(EntryPicture, APicturesPathReplacesTheExtensionOfTheNameAlone) {
  struct Case {
    const char* directory;
    const char* name;
    const char* path;
  };
  // Only the name's extension changes: the dot in "car.v2" is kept, a name with no extension gains
  // ".png", and the directory passes unchanged into the picture's entry.
  const Case cases[] = {
      {"tex/", "a.dds", "tex/a.png"},
      {"models/car.v2", "diffuse", "models/car.v2diffuse.png"},
      {"t.d/", "a", "t.d/a.png"},
      {"ui/", "icon.png", "ui/icon.png"},  // the entry's own path
  };
  for (const Case& c : cases) {
    archive::Entry entry;
    entry.directory = c.directory;
    entry.name = c.name;
    EXPECT_EQ(picture::picturePathOf(entry), c.path) << c.name;
    EXPECT_EQ(picture::pictureEntryOf(entry).directory, c.directory);
  }
}

}  // namespace
