// hx715-radio: an emulated HX715 on a pseudo-terminal, for demonstrations,
// training and end-to-end tests when no radio is at hand. The utility is
// pointed at the link with the configuration line `serial_device PATH`.
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "radio/pty_radio.h"
#include "radio/radio_image.h"
#include "radio/radio_model.h"

namespace {

using namespace hx;

// Turns a command line into settings, gives them to a radio model and serves that model on a
// pseudo-terminal until a stop signal arrives. Parsing fills one options record and ends the
// program early on help, version or a bad word, before any file or link is touched. Startup then
// runs in a fixed order: the memory image is loaded, the pass byte laid over it, the image file
// created if absent, signals blocked, scheduling requested, and last the line opened. Stop signals
// reach the serving loop as one shared flag. When the loop ends, the link is removed before its
// result is examined, and a normal end saves the memory.
constexpr const char* USAGE =
    "Usage: hx715-radio --link PATH [--memory FILE] [--pass HEX] [--baud RATE]\n"
    "                   [--fault KIND[:FIRST[:COUNT[:CHAR]]]]... [--silent-after N]\n"
    "                   [--display-every MS] [--latency MS] [--no-realtime] [--trace]\n"
    "       hx715-radio --help | --version\n"
    "\n"
    "An emulated HX715 radio on a pseudo-terminal. It runs until it is stopped\n"
    "(SIGTERM or Ctrl-C), then removes the link. Every character takes its ten\n"
    "bit-times at the rate the utility has set, the echo included; the radio\n"
    "answers a request %g ms after its last character.\n"
    "\n"
    "  --link PATH        make PATH a symbolic link to the radio's serial line\n"
    "                     (point the utility at it with `serial_device PATH`)\n"
    "  --memory FILE      keep the radio's memory in FILE, a raw image of 65536\n"
    "                     bytes: loaded at start when it exists (else made with\n"
    "                     the factory memory at once), written once a\n"
    "                     burst of memory writes has ended (before the answer to\n"
    "                     the next request, or after half a second of quiet)\n"
    "  --pass HEX         the pass byte at 0xFFBF, such as 2a (default: the\n"
    "                     memory file's, or 2a)\n"
    "  --baud RATE        the radio's rate at power-up: 9600, 1200, 600 or 300\n"
    "                     (default 1200)\n"
    "  --fault KIND[:FIRST[:COUNT[:CHAR]]]\n"
    "                     misbehave on requests FIRST to FIRST+COUNT-1 (requests\n"
    "                     counted from 1, retries included; default: every\n"
    "                     request; COUNT 0: every request from FIRST on); may be\n"
    "                     given several times. CHAR, for no-echo and wrong-echo\n"
    "                     only, spoils just the echo of the CHAR-th character of\n"
    "                     each such request (its first character counting as 1).\n"
    "                     KIND is one of\n"
    "                       parity        a reply character with a parity error  (status 1)\n"
    "                       no-reply      no reply at all                        (status 2)\n"
    "                       broken-reply  the reply stops halfway                (status 3)\n"
    "                       bad-checksum  the reply's checksum is wrong          (status 4)\n"
    "                       no-echo       the utility hears no echo              (status 5)\n"
    "                       wrong-echo    noise over the utility's characters    (status 6)\n"
    "                       busy          endless chatter once request FIRST-1\n"
    "                                     has been dealt with                    (status 7)\n"
    "                       refuse        the reply is a refusal                 (status 8)\n"
    "                       corrupt-write a memory write keeps its first byte\n"
    "                                     inverted, yet is acknowledged (found\n"
    "                                     only by reading back)\n"
    "  --silent-after N   answer nothing once N requests have been made\n"
    "  --display-every MS send a display message of the radio's own every MS\n"
    "                     milliseconds (10 to 3600000): the battery indicator\n"
    "                     turns from lit to flashing and back, so that the\n"
    "                     front cover and the monitor have traffic to show.\n"
    "                     Each one waits for its acknowledgement like any other\n"
    "                     display message; a short period keeps the bus busy\n"
    "  --latency MS       play a USB serial adapter whose latency is MS\n"
    "                     milliseconds (0 to 100; default 0, none): what the\n"
    "                     utility writes reaches the wire MS ms later; what the\n"
    "                     wire carries reaches the utility in bursts, each\n"
    "                     handed on MS ms after its first character arrived.\n"
    "                     The radio's own timing on the wire is unchanged\n"
    "  --no-realtime      do not ask for real-time scheduling. By default the radio\n"
    "                     asks for the lowest SCHED_FIFO priority, so that the line\n"
    "                     keeps its pace on a loaded machine; where that is not\n"
    "                     permitted (or with this option) it asks for a short time\n"
    "                     slice instead, which a kernel that keeps one (Linux 6.12\n"
    "                     and later) uses to run it sooner among busy programs;\n"
    "                     it says on standard error which it got. --realtime, the\n"
    "                     default, is still accepted\n"
    "  --trace            print every character on the line to standard error\n"
    "  --help             show this text\n"
    "  --version          show the name and the version\n";

// Written by the signal handler and read through the pointer handed to the serving loop. volatile
// sig_atomic_t lets the loop see a store made in the middle of its own work.
volatile sig_atomic_t stop_requested = 0;

// Sets the flag and nothing else, because little more is allowed inside a signal handler. Removing
// the link and saving the memory are left to main once the loop has returned.
void on_stop_signal(int) {
    stop_requested = 1;
}

struct Options {
    std::string link;
    std::string memory;
    // -1 means the option was not given, so main leaves the byte in the memory as it is. Zero
    // could not serve as that mark, since 0 is a pass byte that --pass accepts.
    int pass = -1;
    long baud = 1200;
    std::vector<FaultRule> faults;
    int silent_after = -1;
    long display_every_ms = 0;
    long latency_ms = 0;
    bool trace = false;
    bool realtime = true;
};

// The time slice asked for when real-time scheduling is not in effect: the
// radio runs for microseconds at a time, and where the kernel keeps a slice
// for ordinary tasks a short one lets the scheduler give it the CPU soon
// after it wakes rather than at the end of a busy program's slice. Any user
// may ask for it.
constexpr uint64_t SHORT_SLICE_NS = 100'000;

// The kernel's sched_attr, as sched_setattr(2) takes it.
struct SchedAttr {
    // Field order and widths are the kernel's binary interface and must not change:
    // 4+4+8+4+4+8+8+8 makes 48 bytes without padding. The caller states this size so that kernels
    // knowing a shorter or longer structure can still read it.
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};
// Children of the process start with ordinary scheduling instead of inheriting the request.
constexpr uint64_t SCHED_FLAG_RESET_ON_FORK_BIT = 0x01;

// True when the slice is in effect: a kernel without a slice of its own for
// ordinary tasks accepts the request and ignores it, so it is read back.
bool short_time_slice() {
    // Zeroing matters for the fields not set below, since the kernel reads the whole structure.
    // The nice value of 0 is therefore part of the request too.
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.flags = SCHED_FLAG_RESET_ON_FORK_BIT;
    // For an ordinary task this field carries the wanted slice in nanoseconds, here 0.1 ms.
    attr.runtime = SHORT_SLICE_NS;
    // Made as a raw system call with the structure declared above. Process id 0 means the caller
    // itself, and the last 0 is the flags argument.
    if (syscall(SYS_sched_setattr, 0, &attr, 0) != 0) return false;
    SchedAttr now{};
    if (syscall(SYS_sched_getattr, 0, &now, sizeof now, 0) != 0) return false;
    // The comparison is exact, so a kernel that reports another slice, or none, counts as not
    // having granted it.
    return now.policy == SCHED_OTHER && now.runtime == SHORT_SLICE_NS;
}

// Wake-ups on time: the pacing of the line rests on them. The radio sleeps
// between characters, so real-time scheduling costs the machine nothing but
// keeps the echo on time when every core is busy.
void keep_pace(bool realtime) {
    // Lets timers expire at most 1 ns late on purpose, where Linux normally allows an ordinary
    // task 50 microseconds to group wake-ups. The value must not be 0, which would restore the
    // default slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const char* why = "not asked for";
    if (realtime) {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        // Success returns at once, so the short slice and the message below belong to the case
        // where real time was refused or not wanted.
        if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return;
        // The reason is fetched before short_time_slice runs, as its system calls may overwrite
        // errno.
        why = std::strerror(errno);
    }
    const bool slice = short_time_slice();
    std::fprintf(stderr, "hx715-radio: no real-time scheduling (%s); running %s\n", why,
                 slice ? "with a short time slice" : "as usual");
}

// Accepts text only when all of it is one number from low to high, both included. On failure out
// keeps its earlier value, so callers must look at the result first. Empty text needs its own
// test, because strtol would return 0 with end on the terminating zero, just as if a number had
// been read.
bool parse_number(const std::string& text, int base, long low, long high, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would otherwise make a good number fail.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

// KIND[:FIRST[:COUNT[:CHAR]]]; CHAR only for the echo faults.
bool parse_fault(const std::string& text, FaultRule& rule) {
    std::vector<std::string> fields;
    // Splits at every colon and keeps empty fields: "no-echo:3::2" gives "no-echo", "3", "" and
    // "2", and the empty COUNT is then refused by parse_number. The last field is taken with
    // length npos, which means the rest of the text.
    for (size_t from = 0;;) {
        const size_t colon = text.find(':', from);
        fields.push_back(text.substr(from, colon == std::string::npos ? colon : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    // The limit of four fields also keeps the index into the three-entry table below in range.
    if (fields.size() > 4 || !radio_fault_parse(fields[0], rule.kind)) return false;
    struct Field {
        int* value;
        long low;
    };
    // The order must follow the text, as field i fills entry i-1: "no-echo:3:2:1" sets first to 3,
    // count to 2 and char_index to 1. COUNT alone may be 0, its mark for no end.
    const Field numbers[] = {{&rule.first, 1}, {&rule.count, 0}, {&rule.char_index, 1}};
    for (size_t i = 1; i < fields.size(); ++i) {
        long v;
        // The upper limit of 1'000'000'000 fits an int, so the narrowing below loses nothing.
        // Fields left out keep the defaults of the rule.
        if (!parse_number(fields[i], 10, numbers[i - 1].low, 1'000'000'000, v)) return false;
        *numbers[i - 1].value = static_cast<int>(v);
    }
    // Checked last because it needs the parsed kind: a fourth field makes any other fault invalid,
    // even when its number is good.
    const bool echo = rule.kind == RadioFault::NO_ECHO || rule.kind == RadioFault::WRONG_ECHO;
    return fields.size() < 4 || echo;
}

// The options that take a value, known before the value is looked for: an
// unknown option last on the line is unknown, not short of a value.
bool takes_value(const std::string& arg) {
    // Must match the value branches in parse_options. An option listed here without a branch there
    // would swallow its value and be accepted without effect.
    for (const char* option : {"--link", "--memory", "--pass", "--baud", "--fault",
                               "--silent-after", "--display-every", "--latency"})
        if (arg == option) return true;
    return false;
}

// 0 to go on, -1 to end with 0 (--help, --version), otherwise the exit status.
int parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // The usage text is itself the printf format: its %g receives the turnaround converted
            // from nanoseconds to milliseconds. A literal percent sign added to that text would
            // have to be doubled.
            std::printf(USAGE, RADIO_TURNAROUND_NS / 1e6);
            return -1;
        }
        if (arg == "--version") {
            std::printf("hx715-radio %s\n", PROGRAM_VERSION);
            return -1;
        }
        if (arg == "--trace" || arg == "--realtime" || arg == "--no-realtime") {
            if (arg == "--trace") o.trace = true;
            // The later of --realtime and --no-realtime wins.
            if (arg != "--trace") o.realtime = arg == "--realtime";
            continue;
        }
        if (!takes_value(arg)) {
            if (arg.rfind('-', 0) == 0)
                std::fprintf(stderr, "hx715-radio: unknown option '%s' (see --help)\n", arg.c_str());
            else
                std::fprintf(stderr, "hx715-radio: unexpected argument '%s' (see --help)\n",
                             arg.c_str());
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "hx715-radio: %s needs a value (see --help)\n", arg.c_str());
            return 2;
        }
        // The next word is taken whatever it looks like, so "--link --trace" names a link
        // "--trace" and does not turn tracing on.
        const std::string value = argv[++i];
        long v = 0;
        bool ok = true;
        if (arg == "--link") {
            o.link = value;
            ok = !value.empty();
        } else if (arg == "--memory") {
            o.memory = value;
            ok = !value.empty();
        } else if (arg == "--pass") {
            // Drops one 0x prefix before the length is checked, so "2a" and "0x2a" both give 42. A
            // bare "0x" leaves empty text, which parse_number refuses.
            const std::string digits =
                value.rfind("0x", 0) == 0 || value.rfind("0X", 0) == 0 ? value.substr(2) : value;
            ok = digits.size() <= 2 && parse_number(digits, 16, 0, 255, v);
            o.pass = static_cast<int>(v);
        } else if (arg == "--baud") {
            // The range test only bounds the number; the list decides, so 2400 is refused although
            // it lies between 300 and 9600.
            ok = parse_number(value, 10, 300, 9600, v) &&
                 (v == 300 || v == 600 || v == 1200 || v == 9600);
            o.baud = v;
        } else if (arg == "--fault") {
            FaultRule rule;
            ok = parse_fault(value, rule);
            // Rules are kept in command-line order. A rule that failed to parse is added too, but
            // the check below ends the program before it can be used.
            o.faults.push_back(rule);
        } else if (arg == "--silent-after") {
            ok = parse_number(value, 10, 0, 1'000'000'000, v);
            o.silent_after = static_cast<int>(v);
        } else if (arg == "--display-every") {
            ok = parse_number(value, 10, 10, 3'600'000, v);
            o.display_every_ms = v;
        } else if (arg == "--latency") {
            ok = parse_number(value, 10, 0, 100, v);
            o.latency_ms = v;
        }
        if (!ok) {
            std::fprintf(stderr, "hx715-radio: bad value for %s: %s (see --help)\n", arg.c_str(),
                         value.c_str());
            return 2;
        }
    }
    // Tested after the whole line has been read, so --link may stand anywhere and --help works
    // without it.
    if (o.link.empty()) {
        std::fprintf(stderr, "hx715-radio: --link PATH is required (see --help)\n");
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int r = parse_options(argc, argv, options)) return r < 0 ? 0 : r;

    RadioModel radio;
    if (!options.memory.empty()) {
        // Errors come back as errno values. EINVAL has its own message and ends the program, so a
        // file that is not a memory image is never replaced by one.
        const int e = radio_image_load(options.memory, radio.memory());
        if (e == EINVAL) {
            std::fprintf(
                stderr,
                "hx715-radio: %s is not a memory image of exactly 65536 bytes; left as it is\n",
                options.memory.c_str());
            return 1;
        }
        // ENOENT is no error here: the model keeps the memory it started with, and the file is
        // created further down.
        if (e != 0 && e != ENOENT) {
            std::fprintf(stderr, "hx715-radio: cannot read %s: %s\n", options.memory.c_str(),
                         std::strerror(e));
            return 1;
        }
    }
    // Must stay between loading and creating: earlier, a loaded image would overwrite the byte;
    // later, a newly created file would lack it.
    if (options.pass >= 0) radio.memory()[RADIO_PASS_ADDRESS] = static_cast<uint8_t>(options.pass);
    // A memory file that is not there yet holds the radio's memory from its
    // start, not only after the first write.
    if (!options.memory.empty()) {
        // EEXIST is the usual answer when the file was loaded above, and is accepted.
        const int e = radio_image_create(options.memory, radio.memory());
        if (e != 0 && e != EEXIST) {
            std::fprintf(stderr, "hx715-radio: cannot write %s: %s\n", options.memory.c_str(),
                         std::strerror(e));
            return 1;
        }
    }
    radio.set_baud(options.baud);
    radio.set_faults(options.faults);
    radio.set_silent_after(options.silent_after);
    // Milliseconds become nanoseconds; the longest period, 3'600'000 ms, gives 3.6e12, which needs
    // a 64-bit long.
    radio.set_display_every(options.display_every_ms * 1'000'000);

    // The stop signals are held back except while the radio waits.
    sigset_t stops, wait_mask;
    sigemptyset(&stops);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
    // Blocking comes before the handlers and the link exist, so a signal during startup stays
    // pending instead of killing the process halfway. The previous mask is saved as the one to
    // wait with.
    sigprocmask(SIG_BLOCK, &stops, &wait_mask);
    // Removed explicitly, since the program may have been started with these signals already
    // blocked and could then never be stopped by them.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigdelset(&wait_mask, s);
    struct sigaction sa {};
    // The flags stay zero, so SA_RESTART is not set and a signal can interrupt a blocking call
    // instead of having it resumed.
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
    // A write to a closed pipe, such as standard error, then fails with an error instead of ending
    // the process with the link still in place.
    signal(SIGPIPE, SIG_IGN);
    keep_pace(options.realtime);

    PtyRadio pty(radio);
    pty.keep_memory_in(options.memory);
    pty.trace(options.trace);
    pty.set_latency_ns(options.latency_ms * 1'000'000);
    std::string err;
    // The model and the line are fully configured before the link is made, since a utility may
    // start talking as soon as it appears.
    if (pty.open(options.link, err) != 0) {
        std::fprintf(stderr, "hx715-radio: %s\n", err.c_str());
        return 1;
    }
    std::fprintf(stderr, "hx715-radio: listening on %s (%s) at %ld bit/s", options.link.c_str(),
                 pty.slave_path().c_str(), options.baud);
    if (options.latency_ms > 0)
        std::fprintf(stderr, " behind an adapter of %ld ms latency", options.latency_ms);
    std::fputc('\n', stderr);
    const int e = pty.run(&stop_requested, &wait_mask);
    // Done before the result is checked, so the link goes away after a failed run as well.
    pty.remove_link();
    if (e != 0) {
        std::fprintf(stderr, "hx715-radio: %s\n", std::strerror(e));
        return 1;
    }
    // A last save, whose failure shows in the exit status so that whoever started the radio learns
    // the file may be out of date.
    return pty.save_memory() ? 0 : 1;
}
