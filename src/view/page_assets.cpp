#include "view/page_assets.h"

#include <cctype>
#include <cstring>

namespace view {

// Written by embed_page.cmake.
extern const PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;

const PageAsset* findPageAsset(const std::string& path) {
  const std::string wanted = path == "/" ? "/index.html" : path;
  for (std::size_t i = 0; i < kPageAssetCount; ++i)
    if (wanted == kPageAssets[i].path) return &kPageAssets[i];
  return nullptr;
}

std::string launcherPage(const std::string& address) {
  // The address holds only digits, hex and fixed text, so it needs no
  // escaping in HTML; the link is for a browser that does not follow the
  // refresh.
  return "<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" +
         address +
         "\">\n<title>cfsi view</title></head>\n"
         "<body><p><a href=\"" +
         address + "\">Open cfsi view</a></p></body></html>\n";
}

std::string fileAddress(const std::string& path, bool windowsPaths) {
  std::string out = windowsPaths ? "file:///" : "file://";
  for (const char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (windowsPaths && c == '\\') {
      out.push_back('/');
    } else if (std::isalnum(byte) ||
               (c != 0 && std::strchr("/:-._~", c) != nullptr)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back("0123456789ABCDEF"[byte >> 4]);
      out.push_back("0123456789ABCDEF"[byte & 15]);
    }
  }
  return out;
}

}  // namespace view
