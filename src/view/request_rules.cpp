#include "view/request_rules.h"

#include <cctype>

#include "util/report.h"
#include "util/utf8.h"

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
  const std::string suffix = ":" + std::to_string(port);
  const std::string name = lowered(host);
  return name == "127.0.0.1" + suffix || name == "localhost" + suffix ||
         name == "[::1]" + suffix;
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

std::string cookieName(unsigned port) {
  return "cfsi_view_" + std::to_string(port);
}

std::string cookieValue(const std::string& cookieField,
                        const std::string& name) {
  std::size_t start = 0;
  while (start <= cookieField.size()) {
    std::size_t end = cookieField.find(';', start);
    if (end == std::string::npos) end = cookieField.size();
    std::string pair = cookieField.substr(start, end - start);
    const std::size_t first = pair.find_first_not_of(' ');
    pair = first == std::string::npos ? "" : pair.substr(first);
    const std::size_t equals = pair.find('=');
    if (equals != std::string::npos && pair.compare(0, equals, name) == 0 &&
        equals == name.size()) {
      std::string value = pair.substr(equals + 1);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      return value;
    }
    start = end + 1;
  }
  return "";
}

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

}  // namespace view
