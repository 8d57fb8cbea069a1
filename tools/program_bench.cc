// program-bench: unattended programming of a whole codeplug into hx715-radio
// over a pty, the way a script runs it (`hx715util NAME`), at the default
// rates (normal 1200, codeplug 9600 bit/s) and with the codeplug rate at
// 1200 bit/s. Prints the wall time, the protocol's minimum for the same
// transfers, their ratio and the CPU time the utility used. It prints
// figures; it judges nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "codeplug/codeplug_image.h"
#include "codeplug/srec.h"
#include "link/link_state.h"
#include "link/radio_commands.h"
#include "radio/radio_model.h"

namespace {

using namespace hx;

constexpr int QUIET_UNITS = 36;  // the quiet bus the link waits for before every request
constexpr int CHAR_BITS = 10;    // 7 data bits, parity, start and stop
constexpr int EMPTY_REPLY_CHARS = 1 + 2 * 6;

struct Setting {
    const char* name;
    const char* config_line;  // added to the configuration file
    long normal_baud;
    long codeplug_baud;
};

constexpr Setting SETTINGS[] = {
    {"default rates", "", 1200, 9600},
    {"cplug_baud BAUD_1200", "cplug_baud BAUD_1200\n", 1200, 1200},
};

// One framed request and its reply on the wire, with the quiet gap before it
// and the radio's turnaround between them.
double transfer_s(int payload, int reply_chars, long baud) {
    const int request_chars = 1 + 2 * (6 + payload);
    return QUIET_UNITS * LINK_UNIT_US / 1e6 + RADIO_TURNAROUND_NS / 1e9 +
           (request_chars + reply_chars) * CHAR_BITS / static_cast<double>(baud);
}

// Begin transfer and the rate command at the normal rate, the write blocks
// at the codeplug rate, the rate command back, and the reset.
double protocol_minimum_s(const Setting& s) {
    double seconds = transfer_s(0, EMPTY_REPLY_CHARS, s.normal_baud);
    seconds += transfer_s(2, EMPTY_REPLY_CHARS, s.normal_baud);
    for (int offset = 0; offset < CODEPLUG_SIZE; offset += RADIO_BLOCK_BYTES) {
        const int block = std::min(RADIO_BLOCK_BYTES, CODEPLUG_SIZE - offset);
        seconds += transfer_s(block + 1, EMPTY_REPLY_CHARS, s.codeplug_baud);
    }
    seconds += transfer_s(2, EMPTY_REPLY_CHARS, s.codeplug_baud);
    seconds += transfer_s(0, EMPTY_REPLY_CHARS, s.normal_baud);
    return seconds;
}

std::string beside_me(const char* program) {
    std::error_code ec;
    const auto me = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? program : (me.parent_path() / program).string();
}

// A codeplug file with right checksums, written by the program's own writer.
bool write_codeplug_file(const std::string& path) {
    for (int i = 0; i < CODEPLUG_SIZE; ++i) file_image[i] = static_cast<uint16_t>((i * 13 + 5) & 0xFF);
    codeplug_fix_checksums(file_image);
    std::ofstream out(path, std::ios::binary);
    char line[SREC_WRITE_BUFFER];
    srec_restart = 1;
    while (srec_write_line(line) == 0) out << line;
    return static_cast<bool>(out);
}

pid_t start_radio(const std::string& radio, const std::string& dir, const std::string& link) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open((dir + "/radio.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        execl(radio.c_str(), radio.c_str(), "--link", link.c_str(), "--realtime",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat st {};
    while (pid > 0 && (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))) {
        if (std::chrono::steady_clock::now() > give_up || waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

struct Run {
    bool ok = false;
    double wall_s = 0;
    double cpu_s = 0;
    std::string output;
};

// `hx715util BENCH` in dir, without a terminal, as a script would run it.
Run program_once(const std::string& util, const std::string& dir) {
    Run run;
    const std::string out_path = dir + "/out.txt";
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execl(util.c_str(), util.c_str(), "BENCH", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return run;
    run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpu_s = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
                (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             run.output == "Radio successfully programmed\n";
    return run;
}

int usage() {
    std::fputs(
        "Usage: program-bench [--runs N] [--radio PATH] [--util PATH]\n"
        "Programs a whole codeplug into hx715-radio over a pty with `hx715util NAME`,\n"
        "N times (default 2) for each rate setting, and prints wall time, protocol\n"
        "minimum, ratio and CPU time.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 2;
    std::string radio = beside_me("hx715-radio");
    std::string util = beside_me("hx715util");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 100) return usage();
        } else if (arg == "--radio" && i + 1 < argc) {
            radio = argv[++i];
        } else if (arg == "--util" && i + 1 < argc) {
            util = argv[++i];
        } else {
            return usage();
        }
    }

    std::printf("program-bench: unattended programming of %d codeplug bytes into hx715-radio\n",
                CODEPLUG_SIZE);
    std::printf(
        "protocol minimum: characters x 10 bit-times + %d-unit quiet gaps + %.1f ms turnaround,\n"
        "for begin, rate switch, %d write blocks, rate switch back and reset\n",
        QUIET_UNITS, RADIO_TURNAROUND_NS / 1e6,
        (CODEPLUG_SIZE + RADIO_BLOCK_BYTES - 1) / RADIO_BLOCK_BYTES);
    std::printf("%-22s %4s %10s %12s %7s %10s %7s\n", "setting", "run", "wall ms", "minimum ms",
                "ratio", "cpu ms", "cpu %");

    int status = 0;
    for (const Setting& setting : SETTINGS) {
        char tmpl[] = "/tmp/program-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::perror("program-bench: scratch directory");
            return 1;
        }
        const std::string dir = tmpl;
        const std::string link = dir + "/link";
        std::ofstream(dir + "/K7Q_UTIL.CFG") << "serial_device " << link << "\n"
                                             << setting.config_line;
        if (!write_codeplug_file(dir + "/BENCH.CPD")) {
            std::fprintf(stderr, "program-bench: cannot write %s/BENCH.CPD\n", dir.c_str());
            return 1;
        }
        const pid_t pid = start_radio(radio, dir, link);
        if (pid <= 0) {
            std::fprintf(stderr, "program-bench: %s did not start\n", radio.c_str());
            return 1;
        }
        const double minimum = protocol_minimum_s(setting);
        double wall_sum = 0, cpu_sum = 0;
        int done = 0;
        for (int r = 1; r <= runs; ++r) {
            const Run run = program_once(util, dir);
            if (!run.ok) {
                std::fprintf(stderr, "program-bench: %s run %d failed: %s\n", setting.name, r,
                             run.output.c_str());
                status = 1;
                break;
            }
            ++done;
            wall_sum += run.wall_s;
            cpu_sum += run.cpu_s;
            std::printf("%-22s %4d %10.1f %12.1f %7.3f %10.2f %7.2f\n", setting.name, r,
                        run.wall_s * 1e3, minimum * 1e3, run.wall_s / minimum, run.cpu_s * 1e3,
                        100 * run.cpu_s / run.wall_s);
        }
        if (done > 0)
            std::printf("%-22s %4s %10.1f %12.1f %7.3f %10.2f %7.2f\n", setting.name, "mean",
                        wall_sum / done * 1e3, minimum * 1e3, wall_sum / done / minimum,
                        cpu_sum / done * 1e3, 100 * cpu_sum / wall_sum);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return status;
}
