// Fuzz target for the help viewer: any bytes as a help text, paged through
// with keys taken from the input, must be shown without a fault, with every
// row inside the screen, and the screen must come back cell for cell when the
// viewer is left with F10. Built with -DHX_LIBFUZZER for libFuzzer; otherwise
// a deterministic driver runs generated texts (and any files named on the
// command line).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "help/help.h"
#include "platform/dosfs_host.h"
#include "platform/headless_video.h"
#include "platform/platform.h"
#include "platform/scripted_keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "help fuzz: %s\n", what);
        std::abort();
    }
}

struct Bench {
    Bench() {
        char templ[] = "/tmp/hxhelpfuzzXXXXXX";
        check(mkdtemp(templ) != nullptr, "no scratch directory");
        dir = templ;
        drive_c.set_drive('C', dir);
        hx::dosfs_set(&drive_c);
        hx::platform_set_video(&video);
        hx::platform_set_keyboard(&keys);
        hx::screen_init();
        hx::help_hook_install([this] { return hx::help_show(viewer); });
    }
    ~Bench() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    hx::HostDosFs drive_c;
    hx::HeadlessVideo video;
    hx::ScriptedKeyboard keys;
    hx::HelpViewer viewer;
};

Bench& bench() {
    static Bench b;
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bench& b = bench();
    // The last few bytes choose the keys; the rest is the text.
    const std::size_t key_bytes = size < 8 ? size : 8;
    const std::string text(reinterpret_cast<const char*>(data), size - key_bytes);
    std::ofstream(b.dir + "/K7QUT600.HLP", std::ios::binary | std::ios::trunc) << text;

    hx::ui_state_reset();
    b.viewer.files = hx::HelpFiles{};
    hx::help_path_set(b.viewer.files, "C:\\");
    hx::menu_level = 2;
    hx::help_topic = 600;
    b.video.reset();
    hx::frame_draw();
    hx::area_show("A title", hx::AREA_SCREEN_TITLE);
    std::vector<hx::Cell> before;
    for (int r = 0; r < hx::VideoPage::ROWS; ++r)
        for (int c = 0; c < hx::VideoPage::COLS; ++c) before.push_back(b.video.at(r, c));

    b.keys.clear();
    for (std::size_t i = size - key_bytes; i < size; ++i) {
        switch (data[i] % 5) {
            case 0: b.keys.ext(hx::scan::PGDN); break;
            case 1: b.keys.ext(hx::scan::PGUP); break;
            case 2: b.keys.fkey(1); break;
            case 3: b.keys.esc().type("N"); break;
            default:  // any other key; a lone 0 or Esc would take the next one
                b.keys.key(data[i] == 0 || data[i] == 0x1B ? 'x' : data[i]);
                break;
        }
    }
    b.keys.fkey(10);
    const int16_t result = hx::help_show(b.viewer);
    check(result == hx::KC_F10, "help not left with F10");
    check(!hx::help_active, "help still marked active");
    std::vector<hx::Cell> after;
    for (int r = 0; r < hx::VideoPage::ROWS; ++r)
        for (int c = 0; c < hx::VideoPage::COLS; ++c) after.push_back(b.video.at(r, c));
    // Only the message lines may differ: "No help available", "Invalid key".
    for (int r = 0; r < hx::VideoPage::ROWS; ++r)
        for (int c = 0; c < hx::VideoPage::COLS; ++c)
            if (!((r == 2 || r == 3) && c >= 41))
                check(after[r * 80 + c] == before[r * 80 + c], "screen not given back");
    return 0;
}

#ifndef HX_LIBFUZZER
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    // Generated texts: lines of every length around the row's 80 columns,
    // CR, LF, NUL and Ctrl-Z in odd places, and up to a few thousand lines.
    std::mt19937 rng(715);
    const uint8_t specials[] = {'\r', '\n', '\0', 0x1A, 0xFF, ' ', 'x'};
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes;
        const int lines = static_cast<int>(rng() % (round % 10 == 0 ? 2000 : 60));
        for (int l = 0; l < lines; ++l) {
            const int length = static_cast<int>(rng() % 170);
            for (int c = 0; c < length; ++c)
                bytes.push_back(rng() % 8 == 0 ? specials[rng() % sizeof specials]
                                               : static_cast<uint8_t>(0x20 + rng() % 95));
            if (rng() % 4) bytes.push_back('\r');
            if (rng() % 16) bytes.push_back('\n');
        }
        for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<uint8_t>(rng()));
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::puts("help fuzz: 400 generated texts shown and left");
    return 0;
}
#endif
