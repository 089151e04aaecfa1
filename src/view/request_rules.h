// What cfsi view accepts of a request before anything is looked up: the
// checks that keep other web sites and other users' programs out, and the
// reading of the request target. Nothing here knows about sockets, so each
// rule is a function of the request's text.
//
// The server listens on the loopback interface only, but a web page from
// anywhere can still make the user's browser send requests there, and
// another program of any local user can connect. So every request must:
//   - name the server by a loopback host and its own port in Host (a page
//     that rebinds its own domain name to 127.0.0.1 sends its own name);
//   - carry no Origin but the server's own (a page elsewhere sends its own);
//   - carry the secret token, in the query (?token=, for scripts) or in
//     the X-Cfsi-Token field (the page's own requests), so that another
//     local user, who cannot read the address printed on the owner's
//     terminal, is refused. No cookie opens the server: a browser sends a
//     cookie of 127.0.0.1 to every port of 127.0.0.1, so any other local
//     server the browser is sent to would receive it. The page's own files
//     (HTML, script, style, icon) hold no secret and nothing of the
//     archive, and are served without the token, so that the page can load
//     and then pick the token up from its address.
#ifndef EXTRACTGAMEFILE_VIEW_REQUEST_RULES_H_
#define EXTRACTGAMEFILE_VIEW_REQUEST_RULES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace view {

// The secret's length in bytes, and its spelling: lowercase hex.
constexpr std::size_t kTokenBytes = 16;
std::string tokenText(const unsigned char* bytes, std::size_t n);

// Whether |host| (the Host field as sent) names this server:
// "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT", the name in any
// letter case and the port exactly; on port 80, which clients leave out of
// Host, also the name alone.
bool acceptedHost(const std::string& host, unsigned port);

// Whether a request with the Origin field |origin| (empty when it had none)
// may be served: none, or "http://" followed by one of the hosts above.
bool acceptedOrigin(const std::string& origin, unsigned port);

// Compares a presented secret with the token in time that does not depend
// on where they first differ.
bool sameSecret(const std::string& presented, const std::string& token);

// The field in which the page presents the token.
extern const char kTokenField[];

// A request target split into its path and its query parameters. The path
// is kept as sent (it is only compared with fixed texts); parameter names
// and values are percent-decoded to bytes ("+" is a space). False when the
// target is not of the origin form ("/..."), or holds a malformed percent
// escape.
struct Target {
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  // The value of the first parameter |name|, and whether there was one.
  bool get(const std::string& name, std::string* value) const;
};
bool parseTarget(const std::string& target, Target* out);

// Reads a non-negative decimal number of at most |max|: digits only, no
// sign, no space, no leading zero (but "0" itself). False otherwise.
bool parseNumber(const std::string& text, std::uint64_t max,
                 std::uint64_t* value);

// The routes of the API. Entry numbers are the index order, from 0.
enum class Route {
  kNone,       // not a path of this server
  kPage,       // "/" and the page's own files
  kEntries,    // /api/entries
  kMatch,      // /api/match
  kArchive,    // /api/archive
  kRaw,        // /api/entries/N/raw
  kPng,        // /api/entries/N/png
  kThumbnail,  // /api/entries/N/thumbnail
  kBadNumber,  // /api/entries/X/... where X is not a number
};
// Which route |path| is; sets |entry| for the three entry routes.
Route routeOf(const std::string& path, std::uint64_t* entry);

// A Content-Disposition field that offers |name| (bytes; the last level of
// an entry's name) as the file name of a download: RFC 6266's
// filename*=UTF-8'' form, every byte outside the unreserved set
// percent-encoded, so no quote or control byte reaches the field. Each
// byte of the name outside UTF-8's form is offered as "_"; an empty name
// as "entry".
std::string attachmentDisposition(const std::string& name);

// What admission looks at in a request, taken from its header by the
// server (or a fuzzer). A field that may appear once is kept as every
// value it was sent with, so that a repeated one can be refused rather
// than only its first copy checked.
struct RequestFacts {
  std::string method;  // as sent: "GET", "HEAD", ...
  std::string target;  // as sent
  std::vector<std::string> hosts;
  std::vector<std::string> origins;
  std::vector<std::string> tokenFields;  // kTokenField
  std::vector<std::string> fetchSites;   // Sec-Fetch-Site
};

// The outcome of admit: |status| 0 when the request is to be served, with
// its route, entry and target; else the status to answer (400, 403, 404,
// 405) and the reason, in words for the log and the client.
struct Admission {
  int status = 0;
  std::string reason;
  Route route = Route::kNone;
  std::uint64_t entry = 0;
  Target target;
  bool authenticated = false;  // the token was presented and right
};

// Applies the rules above in order, each a step of its own: one Host and at
// most one Origin and token field; Host and Origin naming this server; no
// other site's fetch; GET or HEAD only; a well-formed target; the token
// (except for the page's own files, which need none); a known route.
// |port| is the server's, |token| its secret.
Admission admit(const RequestFacts& request, unsigned port,
                const std::string& token);

// |text| (a request line, a reason, any line bound for the log) with every
// spelling of |token| that could be read back out of it replaced by
// "(token)": percent-escapes of hex digits are read as the digits (and of
// "%" as "%", as often as there are escapes of escapes), letter
// case is ignored, and any run of hex digits that shares four or more
// digits in a row with the token goes whole, so that a request cut short
// or spelt otherwise leaves none of the secret behind.
std::string withoutToken(const std::string& text, const std::string& token);

}  // namespace view

#endif  // EXTRACTGAMEFILE_VIEW_REQUEST_RULES_H_
