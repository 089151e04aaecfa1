#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "view/catalog.h"
#include "view/request_rules.h"

namespace {

TEST(ViewRequestRules, HostMustNameThisServerByALoopbackName) {
  const struct {
    const char* host;
    bool accepted;
  } cases[] = {
      {"127.0.0.1:8080", true},
      {"localhost:8080", true},
      {"LocalHost:8080", true},
      {"[::1]:8080", true},
      {"127.0.0.1", false},
      {"127.0.0.1:80", false},
      {"127.0.0.1:08080", false},
      {"evil.example:8080", false},
      {"127.0.0.2:8080", false},
      {"localhost:8080.evil", false},
      {"", false},
      {"[::1]", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(view::acceptedHost(c.host, 8080), c.accepted) << c.host;
}

TEST(ViewRequestRules, OriginIsAbsentOrThisServer) {
  EXPECT_TRUE(view::acceptedOrigin("", 80));
  EXPECT_TRUE(view::acceptedOrigin("http://localhost:80", 80));
  EXPECT_FALSE(view::acceptedOrigin("https://localhost:80", 80));
  EXPECT_FALSE(view::acceptedOrigin("null", 80));
  EXPECT_FALSE(view::acceptedOrigin("http://evil.example", 80));
}

TEST(ViewRequestRules, SecretMustMatchWhole) {
  const std::string token = "00112233445566778899aabbccddeeff";
  EXPECT_TRUE(view::sameSecret(token, token));
  EXPECT_FALSE(view::sameSecret(token.substr(1), token));
  EXPECT_FALSE(view::sameSecret(token + "0", token));
  EXPECT_FALSE(view::sameSecret("", token));
  EXPECT_FALSE(view::sameSecret("", ""));
}

TEST(ViewRequestRules, CookieValueByExactName) {
  EXPECT_EQ(view::cookieValue("a=1; cfsi_view_9=xyz; b=2", "cfsi_view_9"),
            "xyz");
  EXPECT_EQ(view::cookieValue("xcfsi_view_9=xyz", "cfsi_view_9"), "");
  EXPECT_EQ(view::cookieValue("cfsi_view_90=xyz", "cfsi_view_9"), "");
  EXPECT_EQ(view::cookieValue("", "cfsi_view_9"), "");
}

TEST(ViewRequestRules, NumbersAreDigitsWithoutLeadingZero) {
  const struct {
    const char* text;
    bool ok;
    std::uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"01", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"1e3", false, 0},
      {" 1", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    std::uint64_t value = 7;
    EXPECT_EQ(view::parseNumber(c.text, UINT32_MAX, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ViewRequestRules, RoutesNameEntriesByNumber) {
  std::uint64_t entry = 0;
  EXPECT_EQ(view::routeOf("/api/entries", &entry), view::Route::kEntries);
  EXPECT_EQ(view::routeOf("/api/entries/12/raw", &entry), view::Route::kRaw);
  EXPECT_EQ(entry, 12u);
  EXPECT_EQ(view::routeOf("/api/entries/3/png", &entry), view::Route::kPng);
  EXPECT_EQ(view::routeOf("/api/entries/3/thumbnail", &entry),
            view::Route::kThumbnail);
  EXPECT_EQ(view::routeOf("/api/entries/x/raw", &entry),
            view::Route::kBadNumber);
  EXPECT_EQ(view::routeOf("/api/entries/3/other", &entry), view::Route::kNone);
  EXPECT_EQ(view::routeOf("/api/entries/3", &entry), view::Route::kNone);
  EXPECT_EQ(view::routeOf("/", &entry), view::Route::kPage);
}

TEST(ViewRequestRules, TargetQueryIsPercentDecoded) {
  view::Target target;
  ASSERT_TRUE(view::parseTarget("/api/match?pattern=a%2Fb+c%00&x", &target));
  EXPECT_EQ(target.path, "/api/match");
  std::string value;
  ASSERT_TRUE(target.get("pattern", &value));
  EXPECT_EQ(value, std::string("a/b c\0", 6));
  EXPECT_TRUE(target.get("x", &value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(view::parseTarget("/a?b=%zz", &target));
  EXPECT_FALSE(view::parseTarget("/a?b=%4", &target));
  EXPECT_FALSE(view::parseTarget("http://x/", &target));
}

TEST(ViewRequestRules, DownloadNameIsPercentEncodedUtf8) {
  EXPECT_EQ(view::attachmentDisposition("a b\"'.dds"),
            "attachment; filename*=UTF-8''a%20b%22%27.dds");
  EXPECT_EQ(view::attachmentDisposition("dir/x.txt"),
            "attachment; filename*=UTF-8''x.txt");
  EXPECT_EQ(view::attachmentDisposition("\xc3\xa9\r\n"),
            "attachment; filename*=UTF-8''%C3%A9%0D%0A");
  EXPECT_EQ(view::attachmentDisposition("\xff"),
            "attachment; filename*=UTF-8''_");
  EXPECT_EQ(view::attachmentDisposition("caf\xe9 cr\xe8me.bin"),
            "attachment; filename*=UTF-8''caf_%20cr_me.bin");
  EXPECT_EQ(view::attachmentDisposition(""),
            "attachment; filename*=UTF-8''entry");
}

TEST(ViewThumbnail, LevelIsTheSmallestAtLeast128) {
  const struct {
    std::uint32_t width, height, mips, level;
  } cases[] = {
      {512, 256, 10, 2}, {256, 256, 9, 1},   {200, 200, 2, 0}, {64, 32, 7, 0},
      {1024, 8, 11, 3},  {4096, 4096, 1, 0}, {255, 255, 8, 0}, {128, 128, 8, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(view::thumbnailLevel(c.width, c.height, c.mips), c.level)
        << c.width << "x" << c.height;
}

TEST(ViewThumbnail, FitsInto128WithAspectKept) {
  const struct {
    std::uint32_t width, height, outWidth, outHeight;
  } cases[] = {
      {300, 100, 128, 43}, {100, 300, 43, 128}, {256, 256, 128, 128},
      {129, 1, 128, 1},    {1000, 2, 128, 1},   {128, 64, 128, 64},
      {5, 3, 5, 3},
  };
  for (const auto& c : cases) {
    texture::Picture picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.rgba.assign(std::size_t{c.width} * c.height * 4, 200);
    const texture::Picture out = view::thumbnailOf(picture);
    EXPECT_EQ(out.width, c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(out.height, c.outHeight) << c.width << "x" << c.height;
    EXPECT_EQ(out.rgba, std::vector<std::uint8_t>(
                            std::size_t{out.width} * out.height * 4, 200));
  }
}

TEST(ViewThumbnail, EachPixelAveragesTheBoxItCovers) {
  // 256x2 halves to 128x1: each output pixel is the mean of a 2x2 box.
  texture::Picture picture;
  picture.width = 256;
  picture.height = 2;
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 256; ++x)
      for (int c = 0; c < 4; ++c)
        picture.rgba.push_back(
            static_cast<std::uint8_t>((x % 2) * 100 + y * 20));
  const texture::Picture out = view::thumbnailOf(picture);
  ASSERT_EQ(out.width, 128u);
  ASSERT_EQ(out.height, 1u);
  for (std::uint8_t value : out.rgba) EXPECT_EQ(value, 60);  // (0+100+20+120)/4
}

}  // namespace
