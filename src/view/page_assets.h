// The viewer's page: its HTML, CSS and script, compiled into the program
// from src/view/page/ (embed_page.cmake writes the table at build time), so
// the page is always the one of the program that serves it and nothing is
// read from the file system at run time.
#ifndef EXTRACTGAMEFILE_VIEW_PAGE_ASSETS_H_
#define EXTRACTGAMEFILE_VIEW_PAGE_ASSETS_H_

#include <cstddef>
#include <string>

namespace view {

struct PageAsset {
  const char* path;  // as requested: "/index.html", "/app.js"
  const char* contentType;
  const unsigned char* bytes;
  std::size_t size;
};

// The file of the page at request path |path| ("/" is "/index.html"), or
// nullptr when the page has none.
const PageAsset* findPageAsset(const std::string& path);

// The page the browser is started on, in place of the address with the
// token: a file only the user can read, which sends the browser on to
// |address| (the page's address with its token). A browser's command line
// is readable by every local user; this file is not.
std::string launcherPage(const std::string& address);

// The file: address of the absolute path |path|: on Windows ("C:\\a\\b")
// as file:///C:/a/b, elsewhere file:// and the path; every byte other than
// letters, digits, "/", ":", "-", ".", "_" and "~" percent-encoded.
std::string fileAddress(const std::string& path, bool windowsPaths);

}  // namespace view

#endif  // EXTRACTGAMEFILE_VIEW_PAGE_ASSETS_H_
