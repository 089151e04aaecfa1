#include "view/request_rules.h"

#include <cctype>

#include "util/report.h"
#include "util/utf8.h"
#include "view/page_assets.h"

namespace view {

namespace {

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool percentDecode(const std::string& text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out->push_back(' ');
    } else if (text[i] == '%') {
      if (i + 2 >= text.size()) return false;
      const int high = hexDigitValue(text[i + 1]);
      const int low = hexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out->push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out->push_back(text[i]);
    }
  }
  return true;
}

}  // namespace

std::string tokenText(const unsigned char* bytes, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) appendHexByte(&out, bytes[i]);
  return out;
}

bool acceptedHost(const std::string& host, unsigned port) {
  const std::string name = lowered(host);
  for (const char* loopback : {"127.0.0.1", "localhost", "[::1]"}) {
    if (name == loopback + (":" + std::to_string(port))) return true;
    if (port == 80 && name == loopback) return true;
  }
  return false;
}

bool acceptedOrigin(const std::string& origin, unsigned port) {
  if (origin.empty()) return true;
  const std::string scheme = "http://";
  if (lowered(origin.substr(0, scheme.size())) != scheme) return false;
  return acceptedHost(origin.substr(scheme.size()), port);
}

bool sameSecret(const std::string& presented, const std::string& token) {
  // Every byte of the token is compared whatever the presented text, so the
  // time says nothing of how much of it was right.
  unsigned char differ = presented.size() == token.size() ? 0 : 1;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const unsigned char p =
        i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    differ |=
        static_cast<unsigned char>(p ^ static_cast<unsigned char>(token[i]));
  }
  return differ == 0 && !token.empty();
}

const char kTokenField[] = "X-Cfsi-Token";

bool Target::get(const std::string& name, std::string* value) const {
  for (const auto& parameter : query) {
    if (parameter.first == name) {
      *value = parameter.second;
      return true;
    }
  }
  return false;
}

bool parseTarget(const std::string& target, Target* out) {
  out->path.clear();
  out->query.clear();
  if (target.empty() || target[0] != '/') return false;
  const std::size_t mark = target.find('?');
  out->path = target.substr(0, mark);
  if (mark == std::string::npos) return true;
  const std::string query = target.substr(mark + 1);
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      std::string name, value;
      if (!percentDecode(piece.substr(0, equals), &name)) return false;
      if (equals != std::string::npos &&
          !percentDecode(piece.substr(equals + 1), &value))
        return false;
      out->query.emplace_back(name, value);
    }
    start = end + 1;
  }
  return true;
}

bool parseNumber(const std::string& text, std::uint64_t max,
                 std::uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  std::uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (result > (max - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

Route routeOf(const std::string& path, std::uint64_t* entry) {
  if (path == "/api/entries") return Route::kEntries;
  if (path == "/api/match") return Route::kMatch;
  if (path == "/api/archive") return Route::kArchive;
  const std::string prefix = "/api/entries/";
  if (path.compare(0, prefix.size(), prefix) == 0) {
    const std::size_t slash = path.find('/', prefix.size());
    if (slash == std::string::npos) return Route::kNone;
    const std::string what = path.substr(slash + 1);
    Route route = Route::kNone;
    if (what == "raw") route = Route::kRaw;
    if (what == "png") route = Route::kPng;
    if (what == "thumbnail") route = Route::kThumbnail;
    if (route == Route::kNone) return Route::kNone;
    // Entry numbers fit the index's count, which is far below this.
    if (!parseNumber(path.substr(prefix.size(), slash - prefix.size()),
                     UINT32_MAX, entry))
      return Route::kBadNumber;
    return route;
  }
  return Route::kPage;
}

std::string attachmentDisposition(const std::string& name) {
  // What is UTF-8 of the name stays; each byte outside that form becomes
  // "_", so that a Latin-1 name keeps its other letters.
  const std::string bytes = name.substr(name.rfind('/') + 1);
  std::string last;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t c = 0;
    const std::size_t length = utf8SequenceAt(bytes, at, &c);
    if (length == 0) {
      last += '_';
      ++at;
    } else {
      last.append(bytes, at, length);
      at += length;
    }
  }
  if (last.empty()) last = "entry";
  std::string encoded;
  for (const char c : last) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      const char* digits = "0123456789ABCDEF";
      encoded.push_back(digits[byte >> 4]);
      encoded.push_back(digits[byte & 15]);
    }
  }
  return "attachment; filename*=UTF-8''" + encoded;
}

namespace {

// Each step of admit: true when the request passes it, else |out| holds
// the refusal.
bool refused(Admission* out, int status, const std::string& reason) {
  out->status = status;
  out->reason = reason;
  return false;
}

bool fieldsAppearOnce(const RequestFacts& request, Admission* out) {
  // A second copy of a field that decides admission would leave the
  // question of which one counts; HTTP/1.1 answers it for Host with 400.
  if (request.hosts.size() > 1)
    return refused(out, 400, "the Host field is given more than once");
  if (request.origins.size() > 1)
    return refused(out, 400, "the Origin field is given more than once");
  if (request.tokenFields.size() > 1)
    return refused(
        out, 400,
        std::string("the ") + kTokenField + " field is given more than once");
  if (request.fetchSites.size() > 1)
    return refused(out, 400,
                   "the Sec-Fetch-Site field is given more than once");
  return true;
}

bool namesThisServer(const RequestFacts& request, unsigned port,
                     Admission* out) {
  const std::string host = request.hosts.empty() ? "" : request.hosts[0];
  if (!acceptedHost(host, port))
    return refused(out, 403,
                   "the Host field \"" + host + "\" is not this server");
  const std::string origin = request.origins.empty() ? "" : request.origins[0];
  if (!acceptedOrigin(origin, port))
    return refused(out, 403, "requests from " + origin + " are not served");
  return true;
}

bool isGetOrHead(const RequestFacts& request, Admission* out) {
  if (request.method != "GET" && request.method != "HEAD")
    return refused(out, 405, "only GET and HEAD are served");
  return true;
}

bool readsTarget(const RequestFacts& request, Admission* out) {
  if (!parseTarget(request.target, &out->target))
    return refused(out, 400, "the request target is malformed");
  out->route = routeOf(out->target.path, &out->entry);
  return true;
}

// The page's own files: served to anyone who names this server, since they
// hold nothing but the page itself, and may be opened from another site
// (the launcher file the browser is started on is such a site).
bool isPageFile(const Admission& admission) {
  return admission.route == Route::kPage &&
         findPageAsset(admission.target.path) != nullptr;
}

bool comesFromThisSite(const RequestFacts& request, Admission* out) {
  // A browser says where a request comes from; pages of other sites (even
  // other ports of this machine, which are the same site) are refused.
  const std::string site =
      request.fetchSites.empty() ? "" : request.fetchSites[0];
  if (site == "cross-site" || site == "same-site")
    return refused(out, 403, "requests from other sites are not served");
  return true;
}

// The query's token where there is one (scripts), else the field's (the
// page).
std::string presentedToken(const RequestFacts& request, const Target& target) {
  std::string presented;
  if (!target.get("token", &presented) && !request.tokenFields.empty())
    presented = request.tokenFields[0];
  return presented;
}

bool presentsToken(const RequestFacts& request, const std::string& token,
                   Admission* out) {
  out->authenticated = sameSecret(presentedToken(request, out->target), token);
  if (!out->authenticated)
    return refused(out, 403,
                   "the token is missing or wrong: open the address "
                   "cfsi view printed");
  return true;
}

bool knownRoute(Admission* out) {
  if (out->route == Route::kNone ||
      (out->route == Route::kPage && !findPageAsset(out->target.path)))
    return refused(out, 404, "no such page");
  if (out->route == Route::kBadNumber)
    return refused(out, 400, "an entry is named by its number in index order");
  return true;
}

bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }

}  // namespace

Admission admit(const RequestFacts& request, unsigned port,
                const std::string& token) {
  Admission out;
  if (!fieldsAppearOnce(request, &out) ||
      !namesThisServer(request, port, &out) || !isGetOrHead(request, &out) ||
      !readsTarget(request, &out))
    return out;
  // The token is still read where one is given, so that a connection whose
  // page load carried it counts as the user's.
  if (isPageFile(out)) {
    out.authenticated = sameSecret(presentedToken(request, out.target), token);
    return out;
  }
  if (comesFromThisSite(request, &out) && presentsToken(request, token, &out))
    knownRoute(&out);
  return out;
}

std::string withoutToken(const std::string& text, const std::string& token) {
  // First the percent-escapes of hex digits, which have no other reason to
  // be escaped, become the digits, and those of "%" itself become "%", as
  // often as that makes new ones (so an escape escaped again is read too).
  std::string plain = text;
  for (bool changed = true; changed;) {
    std::string next;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == '%' && i + 2 < plain.size()) {
        const int high = hexDigitValue(plain[i + 1]);
        const int low = hexDigitValue(plain[i + 2]);
        const char c = static_cast<char>(high * 16 + low);
        if (high >= 0 && low >= 0 && (isHexDigit(c) || c == '%')) {
          next.push_back(c);
          i += 2;
          continue;
        }
      }
      next.push_back(plain[i]);
    }
    changed = next.size() != plain.size();
    plain = std::move(next);
  }
  constexpr std::size_t kWindow = 4;
  const std::string secret = lowered(token);
  std::string out;
  for (std::size_t i = 0; i < plain.size();) {
    if (!isHexDigit(plain[i])) {
      out.push_back(plain[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < plain.size() && isHexDigit(plain[end])) ++end;
    const std::string run = lowered(plain.substr(i, end - i));
    bool shared = false;
    for (std::size_t at = 0;
         !secret.empty() && at + kWindow <= run.size() && !shared; ++at)
      shared = secret.find(run.substr(at, kWindow)) != std::string::npos;
    out += shared ? std::string("(token)") : plain.substr(i, end - i);
    i = end;
  }
  return out;
}

}  // namespace view
