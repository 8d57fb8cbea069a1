// Fuzz target for the configuration file: any bytes as K7Q_UTIL.CFG in a
// scratch directory go through config_read. It must give 0 and open nothing,
// leave every setting within its values, hand the path hooks zero-terminated
// values that fit the line buffer and take a device path without blanks or
// line ends; a bus session configured from the settings then opens the port
// exactly once, giving 0 or 9. Built with -DHX_LIBFUZZER for libFuzzer;
// otherwise a deterministic driver runs generated and mutated files (and any
// files named on the command line).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_random.h"
#include "config/config.h"
#include "config/settings.h"
#include "link/bus_session.h"
#include "scripted_bus.h"
#include "serial/serial.h"

namespace {

void go_home();

void check(bool ok, const char* what) {
    if (!ok) {
        go_home();  // a crash input is written where the run was started
        std::fprintf(stderr, "config fuzz: %s\n", what);
        std::abort();
    }
}

void check_value(const char* value) {
    check(value != nullptr, "no value");
    check(std::strlen(value) < hx::CONFIG_LINE_BUFFER, "value longer than a line");
}

int16_t path_check(const char* path, const char* tag) {
    check_value(path);
    check(std::strcmp(tag, "hlp") == 0, "wrong tag for the help path");
    return path[0] == 'C' ? 0 : 3;
}
int16_t data_path_set(const char* path, const char* tag) {
    check_value(path);
    check(std::strcmp(tag, "CPD") == 0, "wrong tag for the data path");
    return path[0] == 'D' ? 0 : 2;
}
void data_path_default() {}
int16_t help_path_set(const char* path) {
    check_value(path);
    return 0;
}
int16_t scheme = -1;
void colour_set(int16_t s) {
    scheme = s;
}
void cursor_set(bool) {}

bool in(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// The file is written in a scratch directory made once per run. The program
// reads it from the current directory, so each input enters the scratch
// directory for the read only and then goes back: the caller's directory
// stays current for libFuzzer, whose corpus and artifact paths may be relative.
char scratch[] = "/tmp/hx-config-fuzz-XXXXXX";
int home = -1;

void leave_scratch() {
    std::remove((std::string(scratch) + "/" + hx::CONFIG_FILE_NAME).c_str());
    rmdir(scratch);
}

void go_home() {
    if (home >= 0 && fchdir(home) != 0) std::perror("config fuzz: back to the first directory");
}

void enter_scratch() {
    static bool made = false;
    if (!made) {
        home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        check(home >= 0, "cannot keep the current directory");
        check(mkdtemp(scratch) != nullptr, "no scratch directory");
        std::atexit(leave_scratch);
        made = true;
    }
    check(chdir(scratch) == 0, "cannot enter the scratch directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    enter_scratch();
    {
        std::ofstream file(hx::CONFIG_FILE_NAME, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    hx::ConfigHooks hooks;
    hooks.path_check = path_check;
    hooks.data_path_set = data_path_set;
    hooks.data_path_default = data_path_default;
    hooks.help_path_set = help_path_set;
    hooks.colour_scheme_set = colour_set;
    hooks.cursor_hide_mode_set = cursor_set;

    hx::test::ScriptedBus bus;
    // A device the file names fails to open, the COM ports open.
    bus.refuse = [](const std::string& path) { return path.rfind("/dev/ttyS", 0) == 0 ? 0 : 2; };
    hx::Settings s;
    const int16_t read = hx::config_read(s, &hooks);
    go_home();
    check(read == hx::CONFIG_READ, "the file was not read");
    check(bus.opens.empty(), "the configuration opened the port");

    hx::BusSession session{&bus};
    hx::BusSettings wanted;
    wanted.serial_port = s.serial_port;
    wanted.serial_device = s.serial_device;
    wanted.baud_rate = s.baud_rate;
    wanted.pacing = {s.send_ahead, s.adapter_latency};
    hx::bus_configure(session, wanted);
    const hx::LinkStatus result = hx::bus_open_normal(session);
    check(result == 0 || result == hx::PORT_OPEN_FAILED, "result other than 0 or 9");
    check(bus.opens.size() == 1, "the port was not opened exactly once");
    check((result == 0) == (hx::serial_line_rate(session.port) != 0), "result and port disagree");
    check(in(s.serial_port, 1, 2), "serial_port out of range");
    check(s.port_base == (s.serial_port == 2 ? 0x2F8 : 0x3F8), "port_base wrong");
    check(in(s.baud_rate, 0, 4) && s.current_rate == s.baud_rate, "baud_rate out of range");
    check(in(s.cplug_baud, 0, 4), "cplug_baud out of range");
    check(in(s.checksums, 0, 1) && in(s.reset_radio, 0, 1), "switch out of range");
    check(in(scheme, 0, 2), "colour scheme out of range");
    check(s.serial_device.size() < hx::CONFIG_LINE_BUFFER, "device path too long");
    check(s.serial_device.find_first_of(" \r\n") == std::string::npos, "device path has a blank");
    check(s.serial_device.find('\0') == std::string::npos, "device path has a zero");
    hx::bus_close(session);
    return 0;
}

#ifndef HX_LIBFUZZER
namespace {

using Random = hx::test::FuzzRandom;

const char* const LINES[] = {
    "checksums OFF",
    "checksums ON ; OFF",
    "reset_radio OFF",
    "serial_port COM2",
    "serial_port com1",
    "baud_rate BAUD_9600",
    "baud_rate BAUD_31250",
    "baud_rate FAST",
    "cplug_baud BAUD_300",
    "help_file_path C:\\HELP",
    "help_file_path = X",
    "data_file_path D:\\DATA",
    "data_file_path",
    "screen_colour LBLUE",
    "screen_colour WHITE",
    "cursor_mode A",
    "cursor_mode I",
    "serial_device /tmp/Link-1",
    "SERIAL_DEVICE",
    "; comment",
    "",
    "   checksums OFF",
    "serial_device\t/dev/x",
    "help_file_path C:\\",
};

std::string generate(Random& r) {
    std::string text;
    const int lines = r.below(12);
    for (int i = 0; i < lines; ++i) {
        std::string line = LINES[r.below(static_cast<int>(std::size(LINES)))];
        if (r.below(6) == 0) line += std::string(r.below(400), r.below(2) ? ' ' : 'Q');
        if (r.below(8) == 0) line.insert(line.begin() + r.below(int(line.size()) + 1), '\0');
        text += line;
        switch (r.below(4)) {
            case 0:
                text += "\r\n";
                break;
            case 1:
                if (i + 1 == lines) break;
                [[fallthrough]];
            default:
                text += "\n";
                break;
        }
    }
    const int edits = r.below(4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = r.below(static_cast<int>(text.size()));
        switch (r.below(4)) {
            case 0:
                text[at] = static_cast<char>(r.next());
                break;
            case 1:
                text.erase(at, 1 + r.below(5));
                break;
            case 2:
                text.insert(at, 1, static_cast<char>(r.next()));
                break;
            default:
                text.resize(at);
                break;
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    if (argc > 1) return 0;
    Random r{0xC0FF1E};
    constexpr int RUNS = 2000;
    for (int run = 0; run < RUNS; ++run) {
        std::string input;
        if (r.below(5) == 0) {
            const int n = r.below(600);
            for (int i = 0; i < n; ++i) input.push_back(static_cast<char>(r.next()));
        } else {
            input = generate(r);
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::printf("config fuzz: %d files\n", RUNS);
    return 0;
}
#endif
