/*
 * Runs one process per device and merges what they write into one readable stream. fleet_run fills
 * a Fleet, hands it to members_run as the hooks' context, and the hooks then cast it back and pick
 * the member's entry by its index in the device list. Output bytes pass through a LineSplitter and
 * fleet_line to the console, while progress records go to the shared progress line, which is
 * cleared before a member's line is written. Once the members are over, their statuses become the
 * summary and the exit status.
 */
#include "app/fleet.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "app/console.h"
#include "app/exit_status.h"
#include "app/option_table.h"
#include "app/progress_relay.h"
#include "app/repeat.h"
#include "app/unattended.h"
#include "codeplug/codeplug_file.h"
#include "platform/host_paths.h"
#include "platform/member_processes.h"
#include "platform/raw_file.h"
#include "platform/shown_name.h"

namespace hx {

namespace {

// Spelled out as ASCII ranges so that the locale has no say: each byte of a UTF-8 letter fails the
// test.
bool label_char_safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("._+,:=@-", c) != nullptr;
}

// What the fleet's parent holds while its members run: their devices, how
// their output is split into lines, and the options a member makes its own.
struct Fleet {
    // Not owned: the caller's options, which member_become rewrites in the member's process.
    ProgramOptions* options = nullptr;
    std::vector<std::string> traces;  // each member's trace file
    std::string file;                 // NAME.CPD, as the members' outcome lines name it
    // One splitter per member and stream, so that half a line from one device is never joined to
    // half a line from another.
    std::vector<LineSplitter> out_lines;
    std::vector<LineSplitter> err_lines;
    std::vector<LineSplitter> progress_lines;
    FleetProgressLine* line = nullptr;  // the members' progress, drawn over their lines
    bool changed = false;               // something came since the line was drawn
};

// Blank lines are dropped before the progress line is cleared, so they do not wipe it for nothing.
// The clearing comes before either stream is written, as both may share one terminal with it.
void write_lines(const Fleet& fleet, const std::string& device,
                 const std::vector<std::string>& lines, bool to_error) {
    for (const std::string& line : lines) {
        const std::string text = fleet_line(device, line);
        if (text.empty()) continue;
        if (fleet.line) fleet.line->clear();
        if (to_error) {
            console_error(text);
        } else {
            console_write(text);
        }
    }
}

// In the member's own process: its output is its own again and `options`
// become the device's own (a tidying process also says how it stopped).
void member_become(void* context, std::size_t index, int progress_fd,
                   const MemberStopped* stopped) {
    Fleet& fleet = *static_cast<Fleet*>(context);
    ProgramOptions& options = *fleet.options;
    console_capture(nullptr);
    console_error_capture(nullptr);
    if (fleet.line) fleet.line->forsake();
    options.progress_fd = progress_fd;
    // A copy, not a reference: the list it comes from is replaced two lines below.
    const std::string device = options.devices[index];
    options.device = device;
    // With one device left, fleet_wanted is false for these options, so the member goes on as a
    // single program.
    options.devices = {device};
    if (!options.trace_file.empty()) options.trace_file = fleet.traces[index];
    // Null for a member that is to do the programming; set only for the process that tidies up
    // after one that was stopped.
    if (stopped != nullptr) {
        options.stopped = StoppedMember{fleet_stopped_text(stopped->signal),
                                        fleet_member_status_shown(stopped->status),
                                        stopped->seconds};
    }
}

// Without --trace the member's entry in traces is empty, and the option is then left out.
std::vector<std::string> member_arguments(void* context, std::size_t index) {
    const Fleet& fleet = *static_cast<Fleet*>(context);
    return fleet_member_arguments(*fleet.options, index, fleet.traces[index]);
}

void member_output(void* context, std::size_t index, const char* bytes, std::size_t size,
                   bool to_error, bool ended) {
    Fleet& fleet = *static_cast<Fleet*>(context);
    LineSplitter& lines = to_error ? fleet.err_lines[index] : fleet.out_lines[index];
    const std::string& device = fleet.options->devices[index];
    // The stream's end releases a last line that had no '\n'; when there is none, rest() gives ""
    // and write_lines drops it.
    if (ended) {
        write_lines(fleet, device, {lines.rest()}, to_error);
    } else {
        write_lines(fleet, device, lines.feed(std::string_view(bytes, size)), to_error);
    }
    fleet.changed = true;
}

// A member's progress records (app/progress_relay.h), kept for the line.
void member_progress(void* context, std::size_t index, const char* bytes, std::size_t size,
                     bool ended) {
    Fleet& fleet = *static_cast<Fleet*>(context);
    LineSplitter& lines = fleet.progress_lines[index];
    if (ended) {
        // A record cut off by the member's end is thrown away, not parsed.
        lines.rest();
        if (fleet.line) fleet.line->member_over(index);
    } else {
        for (const std::string& record : lines.feed(std::string_view(bytes, size))) {
            if (fleet.line) fleet.line->take(index, record);
        }
    }
    fleet.changed = true;
}

// Drawing waits for the end of a round, so a burst of output from several members costs one redraw
// instead of one per chunk.
void members_round_over(void* context) {
    Fleet& fleet = *static_cast<Fleet*>(context);
    if (fleet.changed && fleet.line) fleet.line->redraw();
    fleet.changed = false;
}

void member_not_started(void* context, std::size_t index, const std::string& why) {
    const Fleet& fleet = *static_cast<Fleet*>(context);
    console_error(fleet_line(fleet.options->devices[index],
                             std::string(PROGRAM_NAME) + ": cannot start its process: " + why));
}

void member_stopped(void* context, std::size_t index, int signal) {
    const Fleet& fleet = *static_cast<Fleet*>(context);
    if (fleet.line) fleet.line->clear();
    console_write(fleet_line(fleet.options->devices[index],
                             fleet.file + ": " + fleet_stopped_text(signal)));
}

// Columns the fleet's line may take on standard error: one short of the
// terminal's, so that it never wraps.
std::size_t terminal_width() {
    // Too small or failed a width falls back to 79, one short of the usual 80 columns.
    const int columns = raw_terminal_columns(RAW_STDERR);
    return columns < 2 ? 79 : static_cast<std::size_t>(columns - 1);
}

// The last `parts` parts of the path, '/' between them.
std::string last_parts(const std::string& path, std::size_t parts) {
    // Steps back one '/' per part. For "/dev/ttyUSB0", one part gives "ttyUSB0", two give
    // "dev/ttyUSB0", and three return the whole path with its leading '/'. Asking for more parts
    // than there are also returns the whole path.
    std::size_t start = path.size();
    while (parts > 0 && start > 0) {
        const std::size_t slash = path.rfind('/', start - 1);
        if (slash == std::string::npos) return path;
        start = slash;
        if (--parts > 0 && start == 0) return path;
    }
    return start < path.size() && path[start] == '/' ? path.substr(start + 1) : path.substr(start);
}

}  // namespace

std::vector<std::string> fleet_short_names(const std::vector<std::string>& devices) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        std::string name;
        // Takes one more part each time until no other device ends the same: a/radio-link and
        // b/radio-link clash at one part and differ at two. It must end, because last_parts
        // reaches the full path at last and the check below accepts that even if it is shared.
        for (std::size_t parts = 1;; ++parts) {
            name = last_parts(devices[i], parts);
            bool shared = false;
            for (std::size_t k = 0; k < devices.size() && !shared; ++k)
                shared = k != i && last_parts(devices[k], parts) == name;
            if (!shared || name == devices[i]) break;
        }
        names.push_back(shown_name(name));
    }
    return names;
}

bool fleet_wanted(const ProgramOptions& options) {
    return options.devices.size() > 1 && options.operands.size() == 1;
}

std::string fleet_same_device(const std::vector<std::string>& devices) {
    // Compares each device with those before it, so every pair is asked about once and the message
    // names them in list order.
    for (std::size_t i = 1; i < devices.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            if (host_same_device(devices[k], devices[i]))
                return "'" + devices[k] + "' and '" + devices[i] + "' are the same device";
        }
    }
    return "";
}

std::string fleet_device_label(const std::string& device) {
    std::string path = device;
    if (path.rfind("/dev/", 0) == 0) path.erase(0, 5);
    std::string label;
    std::size_t start = 0;
    // Joins the parts with '-', so "/dev/serial/by-id/x" becomes "serial-by-id-x". Empty and "."
    // parts are skipped, which covers doubled and trailing slashes. The last part sets start one
    // past the end, and that stops the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") label += (label.empty() ? "" : "-") + part;
        start = end + 1;
    }
    for (char& c : label) {
        if (!label_char_safe(c)) c = '_';
    }
    // Cuts from the front, as the end of a path is what tells devices apart. Cutting and the '_'
    // above can still make two labels equal; fleet_trace_files sorts that out.
    if (label.size() > FLEET_LABEL_MAX) label.erase(0, label.size() - FLEET_LABEL_MAX);
    return label.empty() ? "device" : label;
}

std::string fleet_trace_file(const std::string& trace_file, const std::string& label) {
    const std::size_t slash = trace_file.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    // The dot is looked for in the whole path, so one in a directory has to be ruled out: in
    // "logs.d/bus" it lies before the name, and the label goes at the end, "logs.d/bus-ttyUSB0".
    std::size_t dot = trace_file.rfind('.');
    // No extension, or a name whose only dot begins it (".trace").
    if (dot == std::string::npos || dot <= name_start) dot = trace_file.size();
    return trace_file.substr(0, dot) + "-" + label + trace_file.substr(dot);
}

std::vector<std::string> fleet_trace_files(const std::string& trace_file,
                                           const std::vector<std::string>& devices) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        std::string label = fleet_device_label(devices[i]);
        std::string file = fleet_trace_file(trace_file, label);
        // "/dev/a b" and "/dev/a_b" both get the label "a_b"; the second then becomes "a_b-2", and
        // "a_b-2-2" if that is taken too. The label grows each time, so a free name is always
        // found.
        while (std::find(files.begin(), files.end(), file) != files.end()) {
            label += '-';
            label += std::to_string(i + 1);
            file = fleet_trace_file(trace_file, label);
        }
        files.push_back(file);
    }
    return files;
}

// Keeps the unfinished tail for the next call: "ab\ncd" returns "ab" and holds "cd", and a
// following "e\n" returns "cde".
std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c != '\n') {
            pending_ += c;
            continue;
        }
        lines.push_back(std::move(pending_));
        // A moved-from string has no promised content, so it is emptied before the next line is
        // gathered.
        pending_.clear();
    }
    return lines;
}

std::string LineSplitter::rest() {
    std::string last = std::move(pending_);
    pending_.clear();
    return last;
}

std::string fleet_line(const std::string& device, const std::string& line) {
    if (line.empty()) return "";
    return shown_name(device) + ": " + line + "\n";
}

// Takes the raw wait status; fleet_run has statuses already decoded and calls
// fleet_member_status_shown directly.
int fleet_member_status(int wait_status) {
    return fleet_member_status_shown(member_exit_status(wait_status));
}

int fleet_member_status_shown(int status) {
    return status == MEMBER_NOT_OURS ? EXIT_ABORTED : status;
}

std::vector<std::string> fleet_member_arguments(const ProgramOptions& options, std::size_t index,
                                                const std::string& trace_file) {
    std::vector<std::string> args;
    // Walks the option table rather than naming options, so one marked USE_FLEET is passed on
    // without a change here, provided its store is of a kind handled below.
    for (const OptionRow& row : OPTION_TABLE) {
        if ((row.uses & USE_FLEET) == 0) continue;
        const OptionStore& store = row.store;
        const std::string word = option_word(row);
        // The device and the trace file are tested before the general kinds: the trace file is a
        // text option too, and would otherwise be passed with the name all members share.
        if (store.list == &ProgramOptions::devices) {
            args.insert(args.end(), {word, options.devices[index]});
        } else if (store.text == &ProgramOptions::trace_file) {
            if (!trace_file.empty()) args.insert(args.end(), {word, trace_file});
        } else if (store.flag != nullptr) {
            if (options.*store.flag) args.push_back(word);
        } else if (store.text != nullptr) {
            if (!(options.*store.text).empty()) args.insert(args.end(), {word, options.*store.text});
        } else if (store.number != nullptr) {
            // -1 stands for a number that was not given.
            if (options.*store.number != -1)
                args.insert(args.end(), {word, std::to_string(options.*store.number)});
        }
    }
    // After "--" a NAME that begins with '-' is still taken as the file, not as an option.
    args.insert(args.end(), {"--", options.operands[0]});
    return args;
}

std::string fleet_stopped_text(int signal) {
    const std::string name = signal_short_name(signal);
    // A signal without a known name is shown by its number, as in "signal 40".
    const std::string shown =
        !name.empty() ? "SIG" + name : std::string("signal ") + std::to_string(signal);
    return "Stopped by " + shown + " - program it again";
}

std::string fleet_summary(const std::string& file, const std::vector<std::string>& devices,
                          const std::vector<int>& statuses) {
    std::size_t programmed = 0;
    std::string failed;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // A device with no status in the list counts as failed, so the two counts always add up to
        // the number of devices.
        if (i < statuses.size() && statuses[i] == EXIT_NORMAL) {
            ++programmed;
            continue;
        }
        failed += (failed.empty() ? "" : ", ") + shown_name(devices[i]);
    }
    return shown_name(file) + ": " + std::to_string(programmed) + " of " + std::to_string(devices.size()) +
           " radios programmed" + (failed.empty() ? "" : "; failed: " + failed);
}

int fleet_exit_status(const std::vector<int>& statuses) {
    // First in the order of the devices, not in time or gravity: statuses 0, 6, 5 give 6.
    for (int status : statuses) {
        if (status != EXIT_NORMAL) return status;
    }
    return EXIT_NORMAL;
}

int fleet_run(ProgramOptions& options) {
    Fleet fleet;
    fleet.options = &options;
    fleet.file = unattended_file_name(options.operands[0], false) + "." + CODEPLUG_FILE_TAG;
    // Without --trace the list still has one empty entry per device, because the hooks index it
    // for every member.
    fleet.traces = options.trace_file.empty()
                       ? std::vector<std::string>(options.devices.size())
                       : fleet_trace_files(options.trace_file, options.devices);
    fleet.out_lines.resize(options.devices.size());
    fleet.err_lines.resize(options.devices.size());
    fleet.progress_lines.resize(options.devices.size());
    FleetProgressLine line(fleet_short_names(options.devices), raw_is_terminal(RAW_STDERR),
                           terminal_width());
    fleet.line = &line;

    MemberHooks hooks;
    hooks.context = &fleet;
    hooks.become = member_become;
    hooks.arguments = member_arguments;
    hooks.output = member_output;
    hooks.progress = member_progress;
    hooks.round_over = members_round_over;
    hooks.not_started = member_not_started;
    hooks.stopped = member_stopped;
    MembersOutcome outcome;
    // This return happens in a member's process, where member_become has already narrowed the
    // options; the parent goes on below.
    if (!members_run(options.devices.size(), hooks, outcome)) return -1;  // a member's process
    if (!outcome.error.empty()) {
        console_error(std::string(PROGRAM_NAME) + ": cannot start the fleet: " + outcome.error +
                      "\n");
        return EXIT_ABORTED;
    }

    // The progress line is taken off the terminal before the summary, so the summary starts on a
    // clean line.
    line.clear();
    fleet.line = nullptr;

    std::vector<int> statuses;
    for (int status : outcome.statuses) statuses.push_back(fleet_member_status_shown(status));
    // A repeating member programs many radios, so its one exit status cannot count them; the
    // totals come from the progress line instead.
    if (options.repeat) {
        console_write(repeat_summary(fleet.file, line.programmed(), line.failed()) + "\n");
    } else {
        console_write(fleet_summary(fleet.file, options.devices, statuses) + "\n");
    }
    // SIGTERM is how a production line is ended, its members' summaries
    // said: the fleet then ends with their statuses, as they do.
    const bool ended_as_asked = options.repeat && outcome.ending_signal == SIGTERM;
    // Done only after the summary is written, since ending as the signal would lose it.
    if (outcome.ending_signal != 0 && !ended_as_asked) end_as_signal(outcome.ending_signal);
    return fleet_exit_status(statuses);
}

}  // namespace hx
