// The HTTP side of cfsi view, on Boost.Beast: the only unit that includes
// it. One thread runs every socket through Asio's asynchronous calls, so a
// client that stalls holds nothing but its own connection; the work that
// takes time runs on worker threads and its answer is handed back to the
// socket's thread. Pictures have workers of their own, apart from those of
// the entry list and searches, so that the list never waits behind a
// picture of hundreds of megabytes (the page is answered on the socket's
// thread).
#include "view/view_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/copy_range.h"
#include "platform/platform.h"
#include "util/report.h"
#include "view/catalog.h"
#include "view/page_assets.h"
#include "view/request_facts.h"
#include "view/request_rules.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A request's line and header must arrive whole within this time, counted
// from its first byte's wait: a client that trickles bytes (or sends none
// on an idle connection) is closed when it runs out. A connection that has
// not yet shown the token gets the shorter time: a client of the user's
// sends its request as soon as it connects.
constexpr auto kRequestDeadline = std::chrono::seconds(10);
constexpr auto kFirstRequestDeadline = std::chrono::seconds(5);
// Each piece of an answer must be taken by the client within this time.
constexpr auto kWriteDeadline = std::chrono::seconds(30);
// The request line and header fields together, at most.
constexpr std::size_t kHeaderLimit = 16 * 1024;
// Connections open at once, at most, so that descriptors remain for the
// archive and for the clients already in. At the limit a new connection
// takes the place of the oldest one that has not shown the token, so that
// idle connections of a program without it cannot keep the user out; it is
// closed only when every place is the user's.
constexpr std::size_t kMaxConnections = 900;
// A line of the log, at most (longer ones are cut, marked "..."); the
// lines a second, at most, and the lines waiting for a slow standard error,
// at most. Lines past either bound are counted and the count logged.
constexpr std::size_t kLogLineLimit = 400;
constexpr std::size_t kLogLinesPerSecond = 20;
constexpr std::size_t kLogQueueLimit = 256;
// Picture jobs (a level as PNG, a thumbnail) at once, at most: each may
// hold a decoded picture of up to kMaxPicturePixels beside the level's
// bytes and the PNG made of it, so that this many times that bounds what
// pictures take, whatever the number of clients asking.
constexpr unsigned kPictureJobs = 2;
static_assert(kPictureJobs * view::kMaxPicturePixels * 4 <=
                  (std::uint64_t{1} << 29),
              "the pictures decoded at once must stay within 512 MiB");
// Threads that make the entry list and answer searches.
constexpr unsigned kListJobs = 2;
// An entry's bytes go out this many at a time.
constexpr std::size_t kRawChunk = 256 * 1024;

// The page's thumbnails come as blob: addresses made from fetched bytes,
// since the token travels in a field that an <img> cannot send.
const char kContentSecurityPolicy[] =
    "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'";

// The log of refused and failed requests. Serving never waits for it: the
// socket's thread only queues a line, and a thread of its own writes them
// to standard error, which may be a pipe that nobody reads. Lines past the
// rate or the queue's bound are counted, and the count is logged with the
// next line written (or at the end).
class RequestLog {
 public:
  explicit RequestLog(const std::string& token)
      : token_(token), writer_([this] { writeLines(); }) {}

  // Writes what is queued; waits for standard error as long as it takes.
  ~RequestLog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
  }

  // Queues "request "LINE": STATUS REASON", printable, without the token in
  // any spelling, cut to kLogLineLimit.
  void request(const std::string& requestLine, int status,
               const std::string& reason) {
    std::string text = reason;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    add("request \"" + printable(cut(requestLine)) +
        "\": " + std::to_string(status) + " " + printable(text));
  }

  // Queues |message| as it is (within the same bounds).
  void add(std::string message) {
    message = view::withoutToken(message, token_);
    if (message.size() > kLogLineLimit) message = cut(message);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (now - second_ >= std::chrono::seconds(1)) {
      second_ = now;
      inSecond_ = 0;
    }
    if (inSecond_ >= kLogLinesPerSecond || lines_.size() >= kLogQueueLimit) {
      ++leftOut_;
      return;
    }
    ++inSecond_;
    lines_.push_back(std::move(message));
    wake_.notify_one();
  }

 private:
  static std::string cut(const std::string& text) {
    if (text.size() <= kLogLineLimit) return text;
    return text.substr(0, kLogLineLimit - 3) + "...";
  }

  void writeLines() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
      if (lines_.empty() && stopping_) break;
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      const std::size_t leftOut = leftOut_;
      leftOut_ = 0;
      lock.unlock();
      if (leftOut > 0) reportLeftOut(leftOut);
      reportError(line);
      lock.lock();
    }
    if (leftOut_ > 0) reportLeftOut(leftOut_);
  }

  static void reportLeftOut(std::size_t n) {
    reportError(std::to_string(n) +
                " more refused or failed requests were not logged");
  }

  const std::string token_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> lines_;
  std::size_t leftOut_ = 0;
  std::chrono::steady_clock::time_point second_{};
  std::size_t inSecond_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

class Session;

struct Server {
  view::Catalog catalog;
  std::string token;
  unsigned port = 0;
  std::unique_ptr<RequestLog> log;
  std::atomic<std::size_t> connections{0};
  // The sessions that have not shown the token, oldest first; touched on
  // the socket's thread only. Declared before |io|, whose end ends them.
  std::list<Session*> unproven;
  // The entry list, made once and shared by every answer that sends it, so
  // that clients that do not read hold no copy of their own.
  std::mutex entriesMutex;
  std::shared_ptr<const std::string> entries;
  net::io_context io{1};
  std::unique_ptr<net::thread_pool> lists;     // the entry list, searches
  std::unique_ptr<net::thread_pool> pictures;  // kPictureJobs threads
};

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
    place_ = server_->unproven.insert(server_->unproven.end(), this);
  }
  ~Session() {
    unlist();
    uncount();
  }

  void start() { readRequest(); }

  // Ends the connection to make room for another: whatever it waits for
  // ends with an error, and the session with it.
  void evict() {
    unlist();
    uncount();
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

 private:
  struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
    const char* cacheControl = "no-store";
    std::vector<std::pair<std::string, std::string>> fields;
    // When set, the body, shared with other answers.
    std::shared_ptr<const std::string> shared;
  };

  // The bytes of an entry on their way out.
  struct Transfer {
    view::EntryBytes bytes;
    std::uint64_t sent = 0;
    http::response<http::buffer_body> response;
    std::optional<http::response_serializer<http::buffer_body>> serializer;
    std::vector<char> chunk;
  };

  // An evicted session leaves the count at once, not when its last
  // handler has run, so that its place is free for the one that took it.
  void uncount() {
    if (!counted_) return;
    --server_->connections;
    counted_ = false;
  }

  void unlist() {
    if (!listed_) return;
    server_->unproven.erase(place_);
    listed_ = false;
  }

  void readRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kHeaderLimit));
    stream_.expires_after(proven_ ? kRequestDeadline : kFirstRequestDeadline);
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
        server_->log->request(
            firstLine(buffer_), 408,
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
    requestLine_ = std::string(request.method_string()) + " " +
                   std::string(request.target());
    const view::Admission admission =
        view::admit(view::factsOf(request), server_->port, server_->token);
    if (admission.authenticated && !proven_) {
      proven_ = true;
      unlist();
    }
    if (admission.status == 405) {
      Answer answer = textAnswer(405, admission.reason);
      answer.fields.emplace_back("Allow", "GET, HEAD");
      return send(std::move(answer));
    }
    if (admission.status != 0)
      return refuse(admission.status, admission.reason);
    serve(admission);
  }

  void serve(const view::Admission& admission) {
    const view::Target& parsed = admission.target;
    const std::uint64_t entry = admission.entry;
    switch (admission.route) {
      case view::Route::kNone:
      case view::Route::kBadNumber:
        return refuse(404, "no such page");  // admit refuses these
      case view::Route::kPage:
        return servePage(parsed.path);
      case view::Route::kEntries:
        return serveEntries();
      case view::Route::kArchive:
        return work(
            *server_->lists, [this] { return server_->catalog.archive(); },
            "no-store");
      case view::Route::kMatch: {
        std::string pattern;
        if (!parsed.get("pattern", &pattern))
          return refuse(400, "the pattern parameter is missing");
        MatchChoices choices;
        if (!matchChoice(parsed, "anchored", &choices.anchored) ||
            !matchChoice(parsed, "ignore_case", &choices.ignoreCase))
          return refuse(400, "anchored and ignore_case are 0 or 1");
        return work(
            *server_->lists,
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
        return picture([this, entry, level] {
          return server_->catalog.png(static_cast<std::size_t>(entry),
                                      static_cast<std::uint32_t>(level));
        });
      }
      case view::Route::kThumbnail:
        return picture([this, entry] {
          return server_->catalog.thumbnail(static_cast<std::size_t>(entry));
        });
    }
  }

  void refuse(int status, const std::string& reason) {
    send(textAnswer(status, reason));
  }

  void servePage(const std::string& path) {
    const view::PageAsset* asset = view::findPageAsset(path);
    if (!asset) return refuse(404, "no such page");
    Answer answer;
    answer.contentType = asset->contentType;
    answer.body.assign(reinterpret_cast<const char*>(asset->bytes),
                       asset->size);
    send(std::move(answer));
  }

  // The entry list: made on a worker the first time, then the same bytes
  // for every request while the archive is the one the index came from.
  void serveEntries() {
    Server* server = server_;
    work(
        *server->lists,
        [server] {
          view::Reply reply;
          if (!server->catalog.unchanged(&reply)) return reply;
          std::lock_guard<std::mutex> lock(server->entriesMutex);
          if (!server->entries) {
            reply = server->catalog.entries();
            if (reply.status != 200) return reply;
            server->entries =
                std::make_shared<const std::string>(std::move(reply.body));
          }
          reply.status = 200;
          reply.contentType = "application/json";
          reply.body.clear();
          return reply;
        },
        "no-store", true);
  }

  // Runs |job| on a thread of |pool|, then answers with its reply on the
  // socket's thread (the shared entry list in place of the reply's body
  // when |entryList|). The worker hands its hold on the session over, so
  // that the session always ends on the socket's thread.
  void work(net::thread_pool& pool, std::function<view::Reply()> job,
            const char* cacheControl, bool entryList = false) {
    net::post(pool, [self = shared_from_this(), job, cacheControl,
                     entryList]() mutable {
      if (self->gone_) return Session::dropped(std::move(self));
      view::Reply reply = job();
      auto executor = self->stream_.get_executor();
      net::post(executor, [self = std::move(self), reply = std::move(reply),
                           cacheControl, entryList]() mutable {
        Answer answer;
        answer.status = reply.status;
        answer.contentType = std::move(reply.contentType);
        answer.body = std::move(reply.body);
        if (answer.status == 200) {
          answer.cacheControl = cacheControl;
          if (entryList) {
            std::lock_guard<std::mutex> lock(self->server_->entriesMutex);
            answer.shared = self->server_->entries;
          }
        }
        self->answerWork(std::move(answer));
      });
    });
  }

  // A picture |job|, on the pictures' threads. While it waits there the
  // connection is watched, so that a job whose client has gone is dropped
  // before it starts rather than decoding a picture nobody will read.
  void picture(std::function<view::Reply()> job) {
    watchForLeaving();
    work(*server_->pictures, std::move(job), "private");
  }

  // Reads what the client sends while its answer is being made: the end of
  // the connection marks the session gone; bytes of a next request are
  // kept for it, and the client, being there, is watched no further.
  void watchForLeaving() {
    const std::size_t room = buffer_.max_size() - buffer_.size();
    if (room == 0) return;
    watching_ = true;
    stream_.expires_never();
    stream_.async_read_some(
        buffer_.prepare(std::min<std::size_t>(room, 4096)),
        [self = shared_from_this()](beast::error_code ec, std::size_t n) {
          self->watching_ = false;
          self->buffer_.commit(n);
          if (ec && ec != net::error::operation_aborted) self->gone_ = true;
          if (!self->waiting_) return;
          Answer answer = std::move(*self->waiting_);
          self->waiting_.reset();
          if (!self->gone_) self->send(std::move(answer));
        });
  }

  // Sends the answer of a job, once the watch on the connection has ended
  // (only one read may be under way, and the next request needs one).
  void answerWork(Answer answer) {
    if (!watching_) return send(std::move(answer));
    waiting_ = std::move(answer);
    beast::error_code ignored;
    stream_.socket().cancel(ignored);
  }

  // A job not started since its client had gone: said in the log, and the
  // session released on the socket's thread.
  static void dropped(std::shared_ptr<Session> self) {
    auto executor = self->stream_.get_executor();
    net::post(executor, [self = std::move(self)] {
      self->server_->log->request(
          self->requestLine_, 499,
          "the client left before its picture was started; not made");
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
      server_->log->request(requestLine_, answer.status, answer.body);
      if (answer.status == 409 && server_->catalog.noticeReplaced())
        server_->log->add(printable(server_->catalog.path()) +
                          " was replaced or changed while cfsi view served "
                          "it: every request for data fails until it is "
                          "restarted");
    }
    const std::size_t size =
        answer.shared ? answer.shared->size() : answer.body.size();
    if (head_) {
      auto response = std::make_shared<http::response<http::empty_body>>(
          static_cast<http::status>(answer.status), 11);
      setCommonFields(response.get(), answer);
      response->content_length(size);
      write(response);
      return;
    }
    if (answer.shared) {
      auto response =
          std::make_shared<http::response<http::span_body<const char>>>(
              static_cast<http::status>(answer.status), 11);
      setCommonFields(response.get(), answer);
      response->body() = http::span_body<const char>::value_type(
          answer.shared->data(), answer.shared->size());
      response->prepare_payload();
      write(response, answer.shared);
      return;
    }
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), 11);
    setCommonFields(response.get(), answer);
    response->body() = std::move(answer.body);
    response->prepare_payload();
    write(response);
  }

  // Sends |response|; |keep| holds the bytes a body refers to until then.
  template <class Response>
  void write(std::shared_ptr<Response> response,
             std::shared_ptr<const std::string> keep = nullptr) {
    stream_.expires_after(kWriteDeadline);
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response, keep](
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
    std::string error;
    if (!readExactly(
            transfer->bytes.fd,
            transfer->bytes.start + static_cast<std::int64_t>(transfer->sent),
            transfer->chunk.data(), n, &error)) {
      // The status has gone out: the only honest thing left is to end the
      // connection, so the client sees the answer cut short.
      server_->log->request(requestLine_, 500,
                            printable(server_->catalog.path()) + ": " + error +
                                "; the answer was cut short");
      beast::error_code ignored;
      stream_.socket().close(ignored);
      return;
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
  bool proven_ = false;            // a request on it has shown the token
  bool watching_ = false;          // watchForLeaving's read is under way
  std::optional<Answer> waiting_;  // a job's answer, until that read ends
  std::atomic<bool> gone_{false};  // the client closed while a job waited
  bool listed_ = true;             // in server_->unproven, at place_
  bool counted_ = true;            // in server_->connections
  std::list<Session*>::iterator place_;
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
      if (server_->connections.load() >= kMaxConnections &&
          !server_->unproven.empty())
        server_->unproven.front()->evict();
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
  server.log.reset(new RequestLog(server.token));

  tcp::acceptor acceptor(server.io);
  beast::error_code ec;
  const tcp::endpoint where(net::ip::make_address_v4("127.0.0.1"),
                            static_cast<unsigned short>(options.port));
  acceptor.open(where.protocol(), ec);
  if (!ec && platform::listenerReusesAddress())
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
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
  server.lists.reset(
      new net::thread_pool(std::max(1u, std::min(processors, kListJobs))));
  server.pictures.reset(
      new net::thread_pool(std::max(1u, std::min(processors, kPictureJobs))));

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
  // The browser is started on a file that passes the address on, since
  // its command line, unlike the file, can be read by every local user.
  std::string launcher, launcherFolder;
  if (options.openBrowser) {
    std::string why;
    const std::string name =
        "cfsi-view-" + std::to_string(server.port) + ".html";
    if (!platform::writePrivateFile(name, view::launcherPage(address),
                                    &launcher, &launcherFolder, &why) ||
        !platform::openInBrowser(
            view::fileAddress(launcher, platform::windowsPaths()), &why))
      reportWarning("cannot open a browser (" + why +
                    "): open the address above in one");
  }
  reportInfo("serving " + printable(options.archivePath) + " (" +
             std::to_string(server.catalog.size()) +
             " entries) until interrupted (Ctrl+C)");

  server.io.run();
  if (!launcher.empty()) platform::removePrivateFile(launcher, launcherFolder);
  for (net::thread_pool* pool : {server.lists.get(), server.pictures.get()}) {
    pool->stop();
    pool->join();
  }
  return 0;
}
