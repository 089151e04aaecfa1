/*
 * Checks the viewer's request rules, run with no server: which Host and Origin values pass for a
 * port, whole-secret comparison, the ordered verdict of admit (status, authentication, route),
 * scrubbing the token from log lines, and parsing of numbers, routes and targets. It also checks
 * download names, the launcher page and file addresses, plus thumbnail level choice and
 * box-averaged shrinking. Most tests run a table of cases through one function and stream the
 * input into the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "view/catalog.h"
#include "view/page_assets.h"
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

// An empty value stands for no Origin header and passes. Otherwise only the http scheme with this
// host and port passes, so "https" and the literal "null" are refused.
TEST(ViewRequestRules, OriginIsAbsentOrThisServer) {
  EXPECT_TRUE(view::acceptedOrigin("", 80));
  EXPECT_TRUE(view::acceptedOrigin("http://localhost:80", 80));
  EXPECT_FALSE(view::acceptedOrigin("https://localhost:80", 80));
  EXPECT_FALSE(view::acceptedOrigin("null", 80));
  EXPECT_FALSE(view::acceptedOrigin("http://evil.example", 80));
}

// A prefix or an extension of the secret fails, and an empty secret never matches, not even an
// empty expected one.
TEST(ViewRequestRules, SecretMustMatchWhole) {
  const std::string token = "00112233445566778899aabbccddeeff";
  EXPECT_TRUE(view::sameSecret(token, token));
  EXPECT_FALSE(view::sameSecret(token.substr(1), token));
  EXPECT_FALSE(view::sameSecret(token + "0", token));
  EXPECT_FALSE(view::sameSecret("", token));
  EXPECT_FALSE(view::sameSecret("", ""));
}

TEST(ViewRequestRules, HostOnPort80MayLeaveThePortOut) {
  const struct {
    const char* host;
    unsigned port;
    bool accepted;
  } cases[] = {
      {"127.0.0.1", 80, true},     {"localhost", 80, true},
      {"[::1]", 80, true},         {"127.0.0.1:80", 80, true},
      {"127.0.0.1", 8080, false},  {"127.0.0.1:", 80, false},
      {"evil.example", 80, false}, {"127.0.0.1:8080", 80, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(view::acceptedHost(c.host, c.port), c.accepted)
        << c.host << " on " << c.port;
}

// kPort equals the port in the Host that facts sets, so a case that does not touch hosts passes
// the Host rule.
const char kToken[] = "00112233445566778899aabbccddeeff";
constexpr unsigned kPort = 8080;

// A GET with one correct Host and no Origin, token field or Sec-Fetch-Site. Each case below
// changes one thing from it.
view::RequestFacts facts(const std::string& target) {
  view::RequestFacts request;
  request.method = "GET";
  request.target = target;
  request.hosts = {"127.0.0.1:8080"};
  return request;
}

// Status 0 means admitted, 400 a malformed target or a repeated header, 403 refused, 405 a method
// other than GET, and 404 an unknown path. The rows fix the order: a token in the query is judged
// before the token field, so "?token=0" loses even beside a correct field. A duplicate header
// gives 400 even when both copies are right. Authentication comes before lookup: "/nothing" is 403
// without the token and 404 with it.
TEST(ViewRequestRules, AdmissionFollowsTheRulesInOrder) {
  const std::string q = std::string("?token=") + kToken;
  struct Case {
    const char* what;
    view::RequestFacts request;
    int status;
    bool authenticated;
  };
  std::vector<Case> cases;
  cases.push_back({"token in the query", facts("/api/entries" + q), 0, true});
  {
    view::RequestFacts r = facts("/api/entries");
    r.tokenFields = {kToken};
    cases.push_back({"token in its field", r, 0, true});
  }
  cases.push_back({"no token", facts("/api/entries"), 403, false});
  {
    view::RequestFacts r = facts("/api/entries?token=0");
    r.tokenFields = {kToken};
    cases.push_back({"the query's token counts first", r, 403, false});
  }
  {
    view::RequestFacts r = facts("/api/entries" + q);
    r.hosts.push_back("127.0.0.1:8080");
    cases.push_back({"Host twice, both right", r, 400, false});
  }
  {
    view::RequestFacts r = facts("/api/entries" + q);
    r.hosts = {};
    cases.push_back({"no Host", r, 403, false});
  }
  {
    view::RequestFacts r = facts("/api/entries" + q);
    r.origins = {"http://127.0.0.1:8080", "http://evil.example"};
    cases.push_back({"Origin twice", r, 400, false});
  }
  {
    view::RequestFacts r = facts("/api/entries");
    r.tokenFields = {kToken, kToken};
    cases.push_back({"token field twice", r, 400, false});
  }
  {
    view::RequestFacts r = facts("/api/entries" + q);
    r.fetchSites = {"same-origin", "cross-site"};
    cases.push_back({"Sec-Fetch-Site twice", r, 400, false});
  }
  {
    view::RequestFacts r = facts("/api/entries" + q);
    r.fetchSites = {"cross-site"};
    cases.push_back({"another site's fetch", r, 403, false});
  }
  {
    view::RequestFacts r = facts("/api/entries" + q);
    r.method = "POST";
    cases.push_back({"POST", r, 405, false});
  }
  // The page and its script are served without a token but stay unauthenticated. A cross-site
  // fetch of the page is still served, while a wrong Host is not.
  cases.push_back({"the page without token", facts("/"), 0, false});
  cases.push_back({"the page's script", facts("/app.js"), 0, false});
  cases.push_back({"the page with token", facts("/" + q), 0, true});
  {
    view::RequestFacts r = facts("/");
    r.fetchSites = {"cross-site"};
    cases.push_back({"the page opened from elsewhere", r, 0, false});
  }
  {
    view::RequestFacts r = facts("/");
    r.hosts = {"evil.example:8080"};
    cases.push_back({"the page under another name", r, 403, false});
  }
  cases.push_back({"no such file, no token", facts("/nothing"), 403, false});
  cases.push_back({"no such file", facts("/nothing" + q), 404, true});
  // "01" is refused by the number rule only after the token has been accepted, so the case stays
  // authenticated.
  cases.push_back({"bad number", facts("/api/entries/01/raw" + q), 400, true});
  cases.push_back(
      {"malformed target", facts("/api/entries?x=%zz"), 400, false});
  cases.push_back({"not origin form", facts("*"), 400, false});
  for (const Case& c : cases) {
    const view::Admission admission = view::admit(c.request, kPort, kToken);
    EXPECT_EQ(admission.status, c.status) << c.what;
    EXPECT_EQ(admission.authenticated, c.authenticated) << c.what;
    // A reason is given exactly when the request is refused.
    EXPECT_EQ(admission.status == 0, admission.reason.empty()) << c.what;
  }
  // Beyond the status, admit also reports the route and the entry number it parsed, here 7 from
  // ".../7/raw".
  const view::Admission raw =
      view::admit(facts("/api/entries/7/raw" + q), kPort, kToken);
  EXPECT_EQ(raw.route, view::Route::kRaw);
  EXPECT_EQ(raw.entry, 7u);
}

TEST(ViewRequestRules, TokenNeverReachesTheLogInAnySpelling) {
  const std::string t = kToken;
  std::string encoded;
  // Percent-encodes every character of the token, so '0' (0x30) becomes "%30", to test the encoded
  // spelling.
  for (const char c : t) {
    encoded += '%';
    encoded += "0123456789ABCDEF"[static_cast<unsigned char>(c) >> 4];
    encoded += "0123456789ABCDEF"[c & 15];
  }
  // Covered spellings: raw, cut to 31 characters, fully or partly percent-encoded, upper case,
  // doubly encoded, and a tail ("bbccddeeff") inside a Host. Short hex runs such as "1234" stay.
  // "%25" turns into "%" while "%20" stays as written.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"GET /a?token=" + t, "GET /a?token=(token)"},
      {"GET /a?token=" + t.substr(0, 31), "GET /a?token=(token)"},
      {"GET /nothing?token=" + encoded, "GET /nothing?token=(token)"},
      {"GET /x?token=00112233445566778899AABBCCDDEEFF", "GET /x?token=(token)"},
      {"GET /x?token=%30%30%31%31%32%32%33%33%34%34%35%35%36%36%37%37%38%38",
       "GET /x?token=(token)"},
      {"Host \"bbccddeeff.evil\"", "Host \"(token).evil\""},
      {"GET /x?token=%2530%2530%2531%2531%25%33%32", "GET /x?token=(token)"},
      {"GET /a%25b", "GET /a%b"},
      {"GET /api/entries/1234/raw", "GET /api/entries/1234/raw"},
      {"GET /a%20b?mip=3", "GET /a%20b?mip=3"},
      {"no hex here", "no hex here"},
  };
  for (const auto& c : cases) {
    const std::string logged = view::withoutToken(c.text, t);
    EXPECT_EQ(logged, c.expected) << c.text;
    // Scrubbing is idempotent, and no trace of the token's first 8 characters may survive.
    EXPECT_EQ(view::withoutToken(logged, t), logged) << "read once is enough";
    EXPECT_EQ(logged.find(t.substr(0, 8)), std::string::npos);
  }
}

// The address must appear both in a zero-delay meta refresh and as a link's href.
TEST(ViewPageAssets, LauncherPassesTheAddressOn) {
  const std::string address =
      std::string("http://127.0.0.1:9/?token=") + kToken;
  const std::string page = view::launcherPage(address);
  EXPECT_NE(
      page.find("http-equiv=\"refresh\" content=\"0; url=" + address + "\""),
      std::string::npos);
  EXPECT_NE(page.find("href=\"" + address + "\""), std::string::npos);
}

TEST(ViewPageAssets, FileAddressOfAPath) {
  EXPECT_EQ(view::fileAddress("/run/user/1000/cfsi-view-9.html", false),
            "file:///run/user/1000/cfsi-view-9.html");
  EXPECT_EQ(view::fileAddress("/tmp/a b#?%", false),
            "file:///tmp/a%20b%23%3F%25");
  EXPECT_EQ(view::fileAddress("C:\\Users\\\xc3\xa9\\Temp\\v.html", true),
            "file:///C:/Users/%C3%A9/Temp/v.html");
  EXPECT_EQ(view::fileAddress(std::string("/a\0b", 4), false), "file:///a%00b");
}

// Only plain decimal digits up to the given limit pass: no sign, exponent, space or leading zero,
// though "0" alone passes. 4294967296 exceeds UINT32_MAX, and a value too large for 64 bits is
// refused as well.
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
    // The preset 7 is checked only on success, so nothing is required of value after a refusal.
    std::uint64_t value = 7;
    EXPECT_EQ(view::parseNumber(c.text, UINT32_MAX, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// A number that is not digits gives kBadNumber, which admit turns into 400. An unknown or missing
// suffix gives kNone.
TEST(ViewRequestRules, RoutesNameEntriesByNumber) {
  std::uint64_t entry = 0;
  EXPECT_EQ(view::routeOf("/api/entries", &entry), view::Route::kEntries);
  EXPECT_EQ(view::routeOf("/api/archive", &entry), view::Route::kArchive);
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

// '+' decodes to a space and "%00" to a NUL byte kept in the value. A key without '=' reads as
// empty. A bad or short escape, or an absolute-form target, fails the whole parse.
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

// Only the part after the last '/' is kept, percent-encoded as UTF-8 in the filename* form, quotes
// included. Each byte that is not valid UTF-8 becomes '_', and an empty name becomes "entry".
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

// The level chosen is the smallest among those present whose larger side is still at least 128,
// else level 0. For example, 512x256 gives level 2 (128x64), since level 3 would be 64 wide.
// 1024x8 gives level 3 (128x1). 200x200 stays at 0, because level 1 is 100.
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

// The larger side becomes 128 and the other is scaled by the same factor and rounded, never below
// 1: 300x100 gives 128x42.67, which rounds to 43. A picture already within 128, such as 5x3, is
// left as it is. A uniform fill must stay uniform.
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
  // Each channel is 100 on odd columns and 20 more on row 1, so every 2x2 box holds 0, 100, 20 and
  // 120.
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
