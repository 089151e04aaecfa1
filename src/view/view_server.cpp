// The HTTP side of cfsi view, on Boost.Beast: the only unit that includes
// it. One thread runs every socket through Asio's asynchronous calls, so a
// client that stalls holds nothing but its own connection; the work that
// takes time (listing the texture facts, decoding pictures) runs on a few
// worker threads and its answer is handed back to the socket's thread.
#include "view/view_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/report.h"
#include "view/catalog.h"
#include "view/page_assets.h"
#include "view/request_rules.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A request's line and header must arrive whole within this time, counted
// from its first byte's wait: a client that trickles bytes (or sends none
// on an idle connection) is closed when it runs out.
constexpr auto kRequestDeadline = std::chrono::seconds(10);
// Each piece of an answer must be taken by the client within this time.
constexpr auto kWriteDeadline = std::chrono::seconds(30);
// The request line and header fields together, at most.
constexpr std::size_t kHeaderLimit = 16 * 1024;
// Connections open at once, at most; more are closed as they come, so that
// descriptors remain for the archive and for the clients already in.
constexpr std::size_t kMaxConnections = 900;
// An entry's bytes go out this many at a time.
constexpr std::size_t kRawChunk = 256 * 1024;

// Pictures may also come from blob: addresses: the page fetches thumbnails
// itself, so that it can cancel those of tiles that left the screen.
const char kContentSecurityPolicy[] =
    "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'";

struct Server {
  view::Catalog catalog;
  std::string token;
  unsigned port = 0;
  std::atomic<std::size_t> connections{0};
  net::io_context io{1};
  std::unique_ptr<net::thread_pool> workers;
};

// Logs a refused or failed request: its line in printable form, the status
// and the reason. The log may be read by others than the page's user, so
// the secret |token| is not written there.
void logRequest(const std::string& token, std::string requestLine, int status,
                const std::string& reason) {
  for (std::size_t at; (at = requestLine.find(token)) != std::string::npos;)
    requestLine.replace(at, token.size(), "(token)");
  std::string text = reason;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  reportError("request \"" + printable(requestLine) +
              "\": " + std::to_string(status) + " " + printable(text));
}

// Reads the choice |name| of GET /api/match into |*value|: "1" sets it, "0"
// clears it, and its absence keeps the commands' default. False for any
// other value.
bool matchChoice(const view::Target& target, const char* name, bool* value) {
  std::string text;
  if (!target.get(name, &text)) return true;
  if (text != "0" && text != "1") return false;
  *value = text == "1";
  return true;
}

// The first line of what a client sent, as far as it came, for the log of
// a request that could not be parsed.
std::string firstLine(const beast::flat_buffer& buffer) {
  const auto data = buffer.data();
  const char* bytes = static_cast<const char*>(data.data());
  std::string line(bytes, std::min<std::size_t>(data.size(), 200));
  const std::size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
  return line;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server* server)
      : stream_(std::move(socket)), server_(server) {
    ++server_->connections;
  }
  ~Session() { --server_->connections; }

  void start() { readRequest(); }

 private:
  struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
    const char* cacheControl = "no-store";
    std::vector<std::pair<std::string, std::string>> fields;
  };

  // The bytes of an entry on their way out.
  struct Transfer {
    view::EntryBytes bytes;
    std::uint64_t sent = 0;
    http::response<http::buffer_body> response;
    std::optional<http::response_serializer<http::buffer_body>> serializer;
    std::vector<char> chunk;
  };

  void readRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kHeaderLimit));
    stream_.expires_after(kRequestDeadline);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->onRead(ec);
        });
  }

  void onRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == net::error::eof) return;
    if (ec == beast::error::timeout) {
      // An idle connection that times out is normal; one that started a
      // request and did not finish it is worth a line.
      if (parser_->got_some() || buffer_.size() > 0)
        logRequest(server_->token, firstLine(buffer_), 408,
                   "the request did not arrive in time; connection closed");
      return;  // the stream closed the socket
    }
    if (ec) {
      if (ec.category() !=
          http::make_error_code(http::error::need_more).category())
        return;  // the connection failed or the client left: nothing to say
      if (ec == http::error::partial_message) return;
      int status = 400;
      if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        status = 431;
      else if (ec == http::error::unexpected_body ||
               ec == http::error::body_limit)
        status = 413;
      requestLine_ = firstLine(buffer_);
      Answer answer =
          textAnswer(status, "the request could not be read: " + ec.message());
      keepAlive_ = false;
      send(std::move(answer));
      return;
    }
    handle(parser_->release());
  }

  static Answer textAnswer(int status, const std::string& message) {
    Answer answer;
    answer.status = status;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = message + "\n";
    return answer;
  }

  void handle(http::request<http::empty_body> request) {
    keepAlive_ = request.keep_alive();
    head_ = request.method() == http::verb::head;
    const std::string target(request.target());
    requestLine_ = std::string(request.method_string()) + " " + target;

    const std::string host(request[http::field::host]);
    if (!view::acceptedHost(host, server_->port))
      return refuse(403, "the Host field \"" + host + "\" is not this server");
    const std::string origin(request[http::field::origin]);
    if (!view::acceptedOrigin(origin, server_->port))
      return refuse(403, "requests from " + origin + " are not served");
    // A browser says where a request comes from; pages of other sites (even
    // other ports of this machine, which are the same site) are refused.
    const std::string site(request["Sec-Fetch-Site"]);
    if (site == "cross-site" || site == "same-site")
      return refuse(403, "requests from other sites are not served");
    if (request.method() != http::verb::get &&
        request.method() != http::verb::head) {
      Answer answer = textAnswer(405, "only GET and HEAD are served");
      answer.fields.emplace_back("Allow", "GET, HEAD");
      return send(std::move(answer));
    }
    view::Target parsed;
    if (!view::parseTarget(target, &parsed))
      return refuse(400, "the request target is malformed");
    std::string presented;
    bool fromQuery = parsed.get("token", &presented);
    if (!fromQuery)
      presented = view::cookieValue(std::string(request[http::field::cookie]),
                                    view::cookieName(server_->port));
    if (!view::sameSecret(presented, server_->token))
      return refuse(403,
                    "the token is missing or wrong: open the address "
                    "cfsi view printed");

    std::uint64_t entry = 0;
    switch (view::routeOf(parsed.path, &entry)) {
      case view::Route::kNone:
        return refuse(404, "no such page");
      case view::Route::kBadNumber:
        return refuse(400, "an entry is named by its number in index order");
      case view::Route::kPage:
        return servePage(parsed.path, fromQuery);
      case view::Route::kEntries:
        return work([this] { return server_->catalog.entries(); }, "no-store");
      case view::Route::kMatch: {
        std::string pattern;
        if (!parsed.get("pattern", &pattern))
          return refuse(400, "the pattern parameter is missing");
        MatchChoices choices;
        if (!matchChoice(parsed, "anchored", &choices.anchored) ||
            !matchChoice(parsed, "ignore_case", &choices.ignoreCase))
          return refuse(400, "anchored and ignore_case are 0 or 1");
        return work(
            [this, pattern, choices] {
              return server_->catalog.match(pattern, choices);
            },
            "no-store");
      }
      case view::Route::kRaw:
        return serveRaw(static_cast<std::size_t>(entry));
      case view::Route::kPng: {
        std::string text = "0";
        std::uint64_t level = 0;
        parsed.get("mip", &text);
        if (!view::parseNumber(text, 31, &level))
          return refuse(400, "mip is a level number, from 0 to 31");
        return work(
            [this, entry, level] {
              return server_->catalog.png(static_cast<std::size_t>(entry),
                                          static_cast<std::uint32_t>(level));
            },
            "private");
      }
      case view::Route::kThumbnail:
        return work(
            [this, entry] {
              return server_->catalog.thumbnail(
                  static_cast<std::size_t>(entry));
            },
            "private");
    }
  }

  void refuse(int status, const std::string& reason) {
    send(textAnswer(status, reason));
  }

  void servePage(const std::string& path, bool tokenInQuery) {
    const view::PageAsset* asset = view::findPageAsset(path);
    if (!asset) return refuse(404, "no such page");
    Answer answer;
    answer.contentType = asset->contentType;
    answer.body.assign(reinterpret_cast<const char*>(asset->bytes),
                       asset->size);
    // The page's own requests then carry the token without it being in
    // their addresses; the cookie is for this server only (its name holds
    // the port) and is never sent by another site's page.
    if (tokenInQuery)
      answer.fields.emplace_back(
          "Set-Cookie", view::cookieName(server_->port) + "=" + server_->token +
                            "; Path=/; HttpOnly; SameSite=Strict");
    send(std::move(answer));
  }

  // Runs |job| on a worker thread, then answers with its reply on the
  // socket's thread.
  void work(std::function<view::Reply()> job, const char* cacheControl) {
    net::post(
        *server_->workers, [self = shared_from_this(), job, cacheControl] {
          view::Reply reply = job();
          net::post(self->stream_.get_executor(),
                    [self, reply = std::move(reply), cacheControl]() mutable {
                      Answer answer;
                      answer.status = reply.status;
                      answer.contentType = std::move(reply.contentType);
                      answer.body = std::move(reply.body);
                      if (answer.status == 200)
                        answer.cacheControl = cacheControl;
                      self->send(std::move(answer));
                    });
        });
  }

  template <class Response>
  void setCommonFields(Response* response, const Answer& answer) {
    response->set(http::field::server, "cfsi-view");
    response->set(http::field::content_type, answer.contentType);
    response->set(http::field::cache_control, answer.cacheControl);
    response->set("Content-Security-Policy", kContentSecurityPolicy);
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Referrer-Policy", "no-referrer");
    response->set("Cross-Origin-Resource-Policy", "same-origin");
    for (const auto& field : answer.fields)
      response->set(field.first, field.second);
    response->keep_alive(keepAlive_);
  }

  void send(Answer answer) {
    if (answer.status >= 400) {
      logRequest(server_->token, requestLine_, answer.status, answer.body);
      if (answer.status == 409 && server_->catalog.noticeReplaced())
        reportError(printable(server_->catalog.path()) +
                    " was replaced or changed while cfsi view served it: "
                    "every request for data fails until it is restarted");
    }
    if (head_) {
      auto response = std::make_shared<http::response<http::empty_body>>(
          static_cast<http::status>(answer.status), 11);
      setCommonFields(response.get(), answer);
      response->content_length(answer.body.size());
      write(response);
      return;
    }
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), 11);
    setCommonFields(response.get(), answer);
    response->body() = std::move(answer.body);
    response->prepare_payload();
    write(response);
  }

  template <class Response>
  void write(std::shared_ptr<Response> response) {
    stream_.expires_after(kWriteDeadline);
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response](
            beast::error_code ec, std::size_t) { self->afterWrite(ec); });
  }

  void afterWrite(beast::error_code ec) {
    if (ec) return;  // the client left: the connection goes with the session
    if (!keepAlive_) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    readRequest();
  }

  void serveRaw(std::size_t entry) {
    auto transfer = std::make_shared<Transfer>();
    view::Reply failure;
    if (!server_->catalog.openEntry(entry, &transfer->bytes, &failure)) {
      Answer answer;
      answer.status = failure.status;
      answer.contentType = failure.contentType;
      answer.body = failure.body;
      return send(std::move(answer));
    }
    Answer answer;
    answer.contentType = "application/octet-stream";
    answer.fields.emplace_back(
        "Content-Disposition",
        view::attachmentDisposition(server_->catalog.entry(entry).name));
    if (head_) {
      auto response = std::make_shared<http::response<http::empty_body>>(
          http::status::ok, 11);
      setCommonFields(response.get(), answer);
      response->content_length(transfer->bytes.size);
      return write(response);
    }
    transfer->response.result(http::status::ok);
    transfer->response.version(11);
    setCommonFields(&transfer->response, answer);
    transfer->response.content_length(transfer->bytes.size);
    transfer->response.body().data = nullptr;
    transfer->response.body().more = transfer->bytes.size > 0;
    transfer->serializer.emplace(transfer->response);
    stream_.expires_after(kWriteDeadline);
    http::async_write_header(stream_, *transfer->serializer,
                             [self = shared_from_this(), transfer](
                                 beast::error_code ec, std::size_t) {
                               if (ec) return;
                               self->sendChunk(transfer);
                             });
  }

  void sendChunk(std::shared_ptr<Transfer> transfer) {
    const std::uint64_t left = transfer->bytes.size - transfer->sent;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, kRawChunk));
    transfer->chunk.resize(n);
    std::size_t got = 0;
    while (got < n) {
      const std::int64_t read = platform::readAt(
          transfer->bytes.fd, transfer->chunk.data() + got, n - got,
          transfer->bytes.start +
              static_cast<std::int64_t>(transfer->sent + got));
      if (read <= 0) {
        // The status has gone out: the only honest thing left is to end the
        // connection, so the client sees the answer cut short.
        logRequest(server_->token, requestLine_, 500,
                   "cannot read " + printable(server_->catalog.path()) + ": " +
                       (read < 0 ? platform::lastErrorText()
                                 : std::string("the file ended")) +
                       "; the answer was cut short");
        beast::error_code ignored;
        stream_.socket().close(ignored);
        return;
      }
      got += static_cast<std::size_t>(read);
    }
    transfer->sent += n;
    auto& body = transfer->response.body();
    body.data = n > 0 ? transfer->chunk.data() : nullptr;
    body.size = n;
    body.more = transfer->sent < transfer->bytes.size;
    stream_.expires_after(kWriteDeadline);
    http::async_write(stream_, *transfer->serializer,
                      [self = shared_from_this(), transfer](
                          beast::error_code ec, std::size_t) {
                        if (ec == http::error::need_buffer) ec = {};
                        if (ec) return;
                        if (transfer->serializer->is_done())
                          return self->afterWrite(ec);
                        self->sendChunk(transfer);
                      });
  }

  beast::tcp_stream stream_;
  Server* server_;
  beast::flat_buffer buffer_{kHeaderLimit + 1024};
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::string requestLine_;
  bool keepAlive_ = false;
  bool head_ = false;
};

class Listener {
 public:
  Listener(Server* server, tcp::acceptor* acceptor)
      : server_(server), acceptor_(acceptor), retry_(server->io) {}

  void accept() {
    acceptor_->async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        // Out of descriptors, most likely: wait a little rather than spin.
        retry_.expires_after(std::chrono::milliseconds(100));
        retry_.async_wait([this](beast::error_code) { accept(); });
        return;
      }
      if (server_->connections.load() >= kMaxConnections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Session>(std::move(socket), server_)->start();
      }
      accept();
    });
  }

 private:
  Server* server_;
  tcp::acceptor* acceptor_;
  net::steady_timer retry_;
};

}  // namespace

int runView(const ViewOptions& options) {
  Server server;
  std::string error;
  if (!server.catalog.open(options.archivePath, &error)) {
    reportError(error);
    return 1;
  }
  unsigned char secret[view::kTokenBytes];
  if (!platform::randomBytes(secret, sizeof secret)) {
    reportError(
        "cannot make the page's secret token: the system's random "
        "generator failed (" +
        platform::lastErrorText() + ")");
    return 1;
  }
  server.token = view::tokenText(secret, sizeof secret);

  tcp::acceptor acceptor(server.io);
  beast::error_code ec;
  const tcp::endpoint where(net::ip::make_address_v4("127.0.0.1"),
                            static_cast<unsigned short>(options.port));
  acceptor.open(where.protocol(), ec);
  if (!ec) acceptor.bind(where, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    reportError("cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                ": " + ec.message());
    return 1;
  }
  server.port = acceptor.local_endpoint().port();
  // Answers are built and freed in blocks of megabytes (the entry list,
  // pictures) on several threads, each of which the allocator would give
  // a heap of its own that keeps what was freed: measured, five listings
  // of 100,000 entries took the peak from 48 to 97 MiB.
  platform::mapLargeBlocksApart();
  const unsigned processors = platform::usableProcessors();
  server.workers.reset(
      new net::thread_pool(std::max(1u, std::min(processors, 4u))));

  net::signal_set stop(server.io);
  for (const int signal : platform::stopSignals()) {
    // A request the program was started to ignore (nohup) stays ignored,
    // as it does for every command.
    const auto previous = std::signal(signal, SIG_IGN);
    if (previous == SIG_IGN) continue;
    std::signal(signal, previous);
    stop.add(signal, ec);
  }
  stop.async_wait([&](beast::error_code, int) { server.io.stop(); });

  Listener listener(&server, &acceptor);
  listener.accept();

  const std::string address =
      "http://127.0.0.1:" + std::to_string(server.port) +
      "/?token=" + server.token;
  std::cout << address << '\n' << std::flush;
  if (!std::cout) {
    standardOutputWritten("the address could not be given");
    return 1;
  }
  if (options.openBrowser) {
    std::string why;
    if (!platform::openInBrowser(address, &why))
      reportWarning("cannot open a browser (" + why +
                    "): open the address above in one");
  }
  reportInfo("serving " + printable(options.archivePath) + " (" +
             std::to_string(server.catalog.size()) +
             " entries) until interrupted (Ctrl+C)");

  server.io.run();
  server.workers->stop();
  server.workers->join();
  return 0;
}
