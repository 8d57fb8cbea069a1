// editor-bench: the Codeplug Editor on the real terminal backend, drawing into
// a pseudo-terminal of 80x25 (TERM xterm-256color), driven by a fixed script
// of keys. Prints the bytes the terminal received for one cursor move, one
// one-line scroll and one page, and the time from a move key being read to
// the page being on the terminal, and how many one-line scrolls went out as a
// scroll of the terminal's scrolling region. EDITOR_BENCH_DUMP=FILE keeps every
// byte the terminal received. It prints figures; it judges nothing.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "editor/codeplug_editor.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/posix/terminal.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace {

using namespace hx;
using Clock = std::chrono::steady_clock;

enum class Kind { move, scroll, page, leave };

struct ScriptKey {
    Kind kind;
    int scan;  // the extended key's scan code; 0 for Tab
};

constexpr int TAB = 0, DOWN = 0x50, UP = 0x48, PGDN = 0x51, PGUP = 0x49, F10 = 0x44;

std::vector<ScriptKey> script() {
    std::vector<ScriptKey> keys;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 15; ++i) keys.push_back({Kind::move, TAB});
        for (int i = 0; i < 11; ++i) keys.push_back({Kind::move, DOWN});
        for (int i = 0; i < 8; ++i) keys.push_back({Kind::scroll, DOWN});
        for (int i = 0; i < 11; ++i) keys.push_back({Kind::move, UP});
        for (int i = 0; i < 8; ++i) keys.push_back({Kind::scroll, UP});
        keys.push_back({Kind::page, PGDN});
        keys.push_back({Kind::page, PGUP});
    }
    keys.push_back({Kind::leave, F10});
    return keys;
}

// Everything the terminal receives is counted by a reader on the pty's
// master side.
class PtyCounter {
  public:
    explicit PtyCounter(int master) : master_(master), reader_([this] { read_all(); }) {}
    ~PtyCounter() {
        stop_ = true;
        reader_.join();
    }
    long bytes() const { return bytes_; }
    // How often a sequence appeared in everything received (read after the run).
    long count(const std::string& sequence) const {
        std::lock_guard<std::mutex> lock(seen_mutex_);
        long n = 0;
        for (auto at = seen_.find(sequence); at != std::string::npos;
             at = seen_.find(sequence, at + 1))
            ++n;
        return n;
    }
    // Waits until nothing has arrived for a while: the last output is counted.
    void settle() {
        long last = -1;
        while (last != bytes_) {
            last = bytes_;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }

  private:
    void read_all() {
        char buffer[4096];
        while (!stop_) {
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, 10) <= 0) continue;
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got > 0) {
                bytes_ += got;
                std::lock_guard<std::mutex> lock(seen_mutex_);
                seen_.append(buffer, static_cast<size_t>(got));
                if (dump_) fwrite(buffer, 1, static_cast<size_t>(got), dump_);
            }
        }
    }
    int master_;
    FILE* dump_ = getenv("EDITOR_BENCH_DUMP") ? fopen(getenv("EDITOR_BENCH_DUMP"), "wb") : nullptr;
    std::atomic<long> bytes_{0};
    mutable std::mutex seen_mutex_;
    std::string seen_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// Hands out the script; every read of a key comes just after the page was put
// on the terminal, so it closes the figures of the key before.
class BenchKeyboard : public Keyboard {
  public:
    BenchKeyboard(PtyCounter& counter, std::vector<ScriptKey> keys)
        : counter_(counter), keys_(std::move(keys)) {}

    int get() override {
        if (pending_scan_ >= 0) {
            const int scan = pending_scan_;
            pending_scan_ = -1;
            return scan;
        }
        const auto shown = Clock::now();
        counter_.settle();
        if (next_ > 0) {
            const ScriptKey& k = keys_[next_ - 1];
            results_.push_back({k.kind, counter_.bytes() - mark_,
                                std::chrono::duration<double, std::milli>(shown - given_).count()});
        }
        mark_ = counter_.bytes();
        if (next_ >= keys_.size()) return 0x1B;  // should not happen: F10 ends the editor
        const ScriptKey& k = keys_[next_++];
        given_ = Clock::now();
        if (k.scan == TAB) return 0x09;
        pending_scan_ = k.scan;
        return 0;
    }
    int poll(uint8_t&) override { return 0; }
    void discard_waiting() override {}

    struct Result {
        Kind kind;
        long bytes;
        double ms;
    };
    const std::vector<Result>& results() const { return results_; }
    long opening_bytes() const { return opening_; }
    void opening_counted() { opening_ = counter_.bytes(); }

  private:
    PtyCounter& counter_;
    std::vector<ScriptKey> keys_;
    std::size_t next_ = 0;
    int pending_scan_ = -1;
    long mark_ = 0;
    long opening_ = 0;
    Clock::time_point given_;
    std::vector<Result> results_;
};

void report(FILE* out, const char* what, const std::vector<BenchKeyboard::Result>& all, Kind kind,
            bool with_time) {
    std::vector<long> bytes;
    std::vector<double> ms;
    for (const auto& r : all) {
        if (r.kind != kind) continue;
        bytes.push_back(r.bytes);
        ms.push_back(r.ms);
    }
    if (bytes.empty()) return;
    std::sort(bytes.begin(), bytes.end());
    std::sort(ms.begin(), ms.end());
    std::fprintf(out, "  %-16s %3zu keys  bytes median %5ld  max %5ld", what, bytes.size(),
                 bytes[bytes.size() / 2], bytes.back());
    if (with_time)
        std::fprintf(out, "   key to screen median %.3f ms  max %.3f ms", ms[ms.size() / 2],
                     ms.back());
    std::fputc('\n', out);
}

}  // namespace

int main() {
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("editor-bench: openpty");
        return 1;
    }
    FILE* out = fdopen(dup(STDOUT_FILENO), "w");
    setenv("TERM", "xterm-256color", 1);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);

    PtyCounter counter(master);
    BenchKeyboard keyboard(counter, script());
    TerminalVideo video;
    platform_set_video(&video);
    platform_set_keyboard(&keyboard);
    ui_state_reset();
    screen_state_reset();
    video.start();
    if (!video.active()) {
        std::fputs("editor-bench: the terminal backend could not start on the pty\n", out);
        return 1;
    }
    screen_init();
    frame_draw();
    video.present();
    counter.settle();
    keyboard.opening_counted();

    WorkingCodeplug working;
    for (int i = 0; i < CODEPLUG_SIZE; ++i) working.image[i] = static_cast<uint16_t>(i * 7 & 0xFF);
    menu_level = 2;
    codeplug_editor(working);
    video.stop();
    platform_set_keyboard(nullptr);
    platform_set_video(nullptr);

    std::fprintf(out, "editor-bench: Codeplug Editor on the terminal backend (80x25 pty, %s)\n",
                 "xterm-256color");
    std::fprintf(out, "  %-16s %5ld bytes\n", "frame", keyboard.opening_bytes());
    report(out, "cursor move", keyboard.results(), Kind::move, true);
    report(out, "one-line scroll", keyboard.results(), Kind::scroll, false);
    report(out, "page (PgDn/PgUp)", keyboard.results(), Kind::page, false);
    // The editor's band is rows 8-19: the terminal's scrolling region 9;20.
    std::fprintf(out, "  one-line scrolls sent with the scrolling region of rows 8-19: %ld of %ld\n",
                 counter.count("\x1b[9;20r"),
                 static_cast<long>(std::count_if(
                     keyboard.results().begin(), keyboard.results().end(),
                     [](const BenchKeyboard::Result& r) { return r.kind == Kind::scroll; })));
    std::fclose(out);
    return 0;
}
