// cfsi view: a web page on this machine that shows an archive's entries and
// pictures of its textures, served over HTTP on the loopback interface.
#ifndef EXTRACTGAMEFILE_VIEW_VIEW_SERVER_H_
#define EXTRACTGAMEFILE_VIEW_VIEW_SERVER_H_

#include <string>

struct ViewOptions {
  std::string archivePath;
  unsigned port = 0;        // 0: the system chooses
  bool openBrowser = true;  // ask the desktop to open the page
};

// Reads the archive's index, listens on 127.0.0.1, prints the page's
// address with its secret token as one line on standard output
// ("http://127.0.0.1:PORT/?token=TOKEN"), opens the browser unless told not
// to (a failure there is a warning) on a file only the user can read that
// passes the address on (platform::writePrivateFile; removed at the end),
// and serves until asked to stop (an interrupt, a termination, a hang-up, a
// closed console): then returns 0. Returns 1, having printed no address, when
// the archive cannot be read, the port cannot be had, or no secret can be made.
//
// Requests are checked as request_rules.h describes, answered from a
// Catalog (catalog.h), and held to limits that keep one client from
// holding up another: a request's header must arrive whole within a
// deadline and within a size; at the limit of connections, the oldest that
// has not shown the token makes room for a new one; pictures are made on
// worker threads while other requests go on; the entry list is made once
// and shared. Every refused or failed request is logged on standard error
// with its request line in printable form, without the token, by a thread
// of its own, cut and rate-limited, so that the log never holds up serving.
int runView(const ViewOptions& options);

#endif  // EXTRACTGAMEFILE_VIEW_VIEW_SERVER_H_
