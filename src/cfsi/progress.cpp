/*
 * Draws a one-line progress bar on standard error from two atomic counters: files finished, fed by
 * fileDone(), and bytes written, fed by written() from any copying thread. Every drawing and
 * clearing happens under the |drawing_| mutex, and update() holds back each redraw until the run
 * is a second old and the last one is 100 ms past. clear() wipes the line and pauses the bar, so
 * copies stop redrawing it until the next fileDone().
 */
#include "cfsi/progress.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "util/report.h"

namespace {
constexpr int kBarWidth = 30;
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
}  // namespace

ProgressBar::ProgressBar(std::size_t totalFiles, std::uint64_t totalBytes)
    : enabled_(platform::standardErrorIsTerminal() &&
               verbosity() != Verbosity::kQuiet),
      totalFiles_(totalFiles),
      totalBytes_(totalBytes),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {
  observeCopies(this);
}

ProgressBar::~ProgressBar() {
  // Detached before the last clear, so no copy reports into a bar that is being destroyed.
  observeCopies(nullptr);
  clear();
}

void ProgressBar::fileDone() {
  ++doneFiles_;
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(drawing_);
  paused_ = false;
  update();
}

void ProgressBar::written(std::uint64_t bytes) {
  doneBytes_ += bytes;
  if (!enabled_) return;
  // A copy never waits for the terminal: when another thread is drawing,
  // this one's bytes show in the next drawing.
  std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock);
  // A paused bar stays off the terminal while another line may be taking its place there; only
  // fileDone() lifts the pause.
  if (lock.owns_lock() && !paused_) update();
}

void ProgressBar::update() {
  const auto now = std::chrono::steady_clock::now();
  // With a start at 0 s, a call at 0.5 s draws nothing, one at 1.03 s draws, and the next draw
  // waits until 1.13 s.
  if (now - start_ < kQuietStart || now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  draw();
}

void ProgressBar::draw() {
  // Bytes measure the work better than files; an archive of empty files
  // has only files to count.
  const double fraction =
      totalBytes_ > 0   ? static_cast<double>(doneBytes_.load()) / totalBytes_
      : totalFiles_ > 0 ? static_cast<double>(doneFiles_.load()) / totalFiles_
                        : 1.0;
  // 3 MB done of 10 MB gives a fraction of 0.3: 9 '#' and 21 '.', shown as 30%.
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(stderr, "\rcfsi: [%s] %3d%%  %zu/%zu files", bar.c_str(),
               static_cast<int>(fraction * 100), doneFiles_.load(),
               totalFiles_);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressBar::clear() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(drawing_);
  paused_ = true;
  if (!shown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  shown_ = false;
}
