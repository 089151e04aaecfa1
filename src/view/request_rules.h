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
//   - carry the secret token, in the query (?token=) or in the cookie the
//     first page load sets, so that another local user, who cannot read
//     the address printed on the owner's terminal, is refused.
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
// letter case and the port exactly.
bool acceptedHost(const std::string& host, unsigned port);

// Whether a request with the Origin field |origin| (empty when it had none)
// may be served: none, or "http://" followed by one of the hosts above.
bool acceptedOrigin(const std::string& origin, unsigned port);

// Compares a presented secret with the token in time that does not depend
// on where they first differ.
bool sameSecret(const std::string& presented, const std::string& token);

// The cookie the first page load sets and later requests present. Its name
// holds the port, so that two servers on one machine keep their own.
std::string cookieName(unsigned port);

// The value of the cookie |name| in a Cookie field, or "" when absent.
std::string cookieValue(const std::string& cookieField,
                        const std::string& name);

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

}  // namespace view

#endif  // EXTRACTGAMEFILE_VIEW_REQUEST_RULES_H_
