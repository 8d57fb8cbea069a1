#include "app/unattended.h"

#include <strings.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "app/console.h"
#include "app/options.h"
#include "app/progress_line.h"
#include "codeplug/codeplug_backup.h"
#include "codeplug/codeplug_file.h"
#include "codeplug/codeplug_image.h"
#include "codeplug/codeplug_menu.h"
#include "codeplug/codeplug_radio.h"
#include "codeplug/radio_error.h"
#include "codeplug/shop_log.h"
#include "codeplug/srec.h"
#include "files/file_errors.h"
#include "files/files_state.h"
#include "files/open_reason.h"
#include "link/radio_commands.h"
#include "platform/dosfs.h"
#include "platform/raw_file.h"
#include "platform/serial_ports.h"
#include "platform/shown_name.h"
#include "platform/tty.h"
#include "serial/serial.h"

namespace hx {

namespace {

// What each link status means on the bench, for standard error beside the
// numbered line on standard output.
constexpr const char* LINK_STATUS_CAUSES[] = {
    "",
    "a character of the radio's reply had a parity error",
    "the radio did not reply (connected, switched on, at the configured rate?)",
    "the radio's reply stopped part-way",
    "the radio's reply had a wrong checksum",
    "the utility's own characters did not come back (cable, or wrong device?)",
    "the echo of the utility's characters was garbled (noise, or another rate)",
    "the bus was busy: something else keeps sending",
    "the radio refused the request",
    "the serial port could not be opened again",
};

// The progress line on standard error while a transfer runs, when it is a
// terminal; `reads` says what the transfer's reads are. A progress the
// session already shows (a fleet member's, relayed to the fleet's line)
// stays as it is.
struct ProgressToTerminal {
    ProgressToTerminal(BusSession& bus, ProgressPhase reads)
        : bus_(bus), before_(bus.progress), line_(reads) {
        if (before_ == nullptr && raw_is_terminal(RAW_STDERR)) bus.progress = &line_;
    }
    ~ProgressToTerminal() {
        bus_.progress = before_;
        if (before_ != nullptr) before_->transfers_over();
    }
    ProgressToTerminal(const ProgressToTerminal&) = delete;
    ProgressToTerminal& operator=(const ProgressToTerminal&) = delete;

  private:
    BusSession& bus_;
    TransferProgress* before_;
    TerminalProgress line_;
};

// A radio that stops answering part-way is said on standard error at once:
// the retries and the way back to the normal rate still take seconds, and
// the outcome line comes only after them.
void radio_stopped_answering(const BusSession& bus) {
    console_error(std::string(PROGRAM_NAME) + ": " + shown_name(bus.port.device) +
                  ": the radio stopped answering: not even the utility's own characters come "
                  "back (radio switched off, or cable off?); retrying, then trying to put the "
                  "radio back at its normal rate; this takes a few seconds\n");
}

// The watch for the line falling silent, while a run talks to the radio.
struct SilenceToStderr {
    explicit SilenceToStderr(BusSession& bus) : bus_(bus) {
        bus.silence_watch = radio_stopped_answering;
    }
    ~SilenceToStderr() { bus_.silence_watch = nullptr; }
    SilenceToStderr(const SilenceToStderr&) = delete;
    SilenceToStderr& operator=(const SilenceToStderr&) = delete;

  private:
    BusSession& bus_;
};

// What a run says when SIGTERM or SIGHUP ends the program before the run's
// own outcome: installed while the run works, taken away before its outcome
// is written. The signal's handler may only write, so the lines are made
// when the run starts: the outcome line, and the run's line in the shop log,
// made again whenever the record gains something (the pass, a backup, the
// codeplug to be sent) and filled in with the time and the signal's status as
// it ends. A programming under way says the radio may be partly programmed
// once its first write block went out, and also before that when the writes
// go at the normal rate: the ending signals are then not held while they run,
// so the report may not know of them yet.
class InterruptedRun {
  public:
    InterruptedRun(const Settings& settings, const std::string& file, const char* not_done,
                   const ShopLogRecord& record, const std::string& device)
        : settings_(settings),
          device_(device),
          not_done_(shown_name(file) + ": " + not_done + "\n"),
          partly_(shown_name(file) + ": " + MSG_INTERRUPTED + "\n" + shown_name(file) + ": " +
                  PARTLY_PROGRAMMED_TEXT + "\n"),
          not_done_outcome_(not_done),
          partly_outcome_(std::string(MSG_INTERRUPTED) + " - " + PARTLY_PROGRAMMED_TEXT),
          log_fd_(shop_log_open(settings.log_file)) {
        record_now(record);
        tty_ending_report_install(say, this);
    }
    ~InterruptedRun() {
        over();
        if (log_fd_ >= 0) raw_close(log_fd_);
    }
    InterruptedRun(const InterruptedRun&) = delete;
    InterruptedRun& operator=(const InterruptedRun&) = delete;

    // The record as it stands now is what the log line says; `sent` is the
    // hash of the codeplug a programming is about to send, which the line of
    // a radio that may be partly programmed names.
    void record_now(const ShopLogRecord& record, const std::optional<std::string>& sent = {}) {
        if (log_fd_ < 0) return;
        // The lines not in use are made anew, then put in use at once: a
        // signal meanwhile finds the ones made before, whole.
        const int next = lines_ready_ == 0 ? 1 : 0;
        shop_log_ending_prepare(lines_[next].not_done, record, device_, not_done_outcome_);
        ShopLogRecord sending = record;
        sending.sha256 = sent;
        shop_log_ending_prepare(lines_[next].partly, sending, device_, partly_outcome_);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        lines_ready_ = next;
    }
    // The programming starts; `report` tells whether a write block went out.
    void programming(const ProgramReport& report) {
        writes_held_ = settings_.cplug_baud != settings_.baud_rate;
        program_ = &report;
    }
    // The run's work is done: its outcome says how it ended.
    void over() { tty_ending_report_install(nullptr, nullptr); }

  private:
    struct LogLines {
        ShopLogEnding not_done;
        ShopLogEnding partly;
    };

    static void say(const void* run, int signal) {
        const InterruptedRun& self = *static_cast<const InterruptedRun*>(run);
        const bool partly =
            self.program_ != nullptr && (self.program_->writing_started || !self.writes_held_);
        const std::string& line = partly ? self.partly_ : self.not_done_;
        const int saved = errno;
        raw_write_all(RAW_STDOUT, line.data(), line.size());
        errno = saved;
        const int ready = self.lines_ready_;
        if (ready < 0) return;
        const LogLines& lines = self.lines_[ready];
        shop_log_ending_write(self.log_fd_, partly ? lines.partly : lines.not_done, 128 + signal);
    }

    const Settings& settings_;
    std::string device_;
    std::string not_done_;
    std::string partly_;
    std::string not_done_outcome_;
    std::string partly_outcome_;
    int log_fd_;
    LogLines lines_[2];
    volatile std::sig_atomic_t lines_ready_ = -1;
    const ProgramReport* volatile program_ = nullptr;
    volatile bool writes_held_ = true;
};

bool ends_with_tag(const std::string& name) {
    const std::string tag = std::string(".") + CODEPLUG_FILE_TAG;
    return name.size() > tag.size() &&
           strcasecmp(name.c_str() + name.size() - tag.size(), tag.c_str()) == 0;
}

bool file_exists(const std::string& path) {
    auto file = dosfs().open(path, DosOpen::READ_BINARY);
    if (!file) return false;
    file->close();
    return true;
}

// One outcome line: the file it concerns, then the text.
void outcome(const std::string& file, const std::string& text) {
    console_write(shown_name(file) + ": " + text + "\n");
}

// An outcome line that says what the run came to: the shop log records the
// first of them (a line that follows it, such as "Radio not programmed",
// only adds to it).
void outcome(const std::string& file, const std::string& text, ShopLogRecord& record) {
    outcome(file, text);
    if (record.outcome.empty()) record.outcome = text;
}

// The codeplug menu logs its outcomes with the statuses they have here.
static_assert(shop_result_status(ShopResult::DONE) == EXIT_NORMAL &&
              shop_result_status(ShopResult::NO_CODEPLUG_DATA) == EXIT_LOAD_FAILED &&
              shop_result_status(ShopResult::PROGRAMMING_FAILED) == EXIT_PROGRAMMING_FAILED &&
              shop_result_status(ShopResult::VERIFY_FAILED) == EXIT_VERIFY_FAILED &&
              shop_result_status(ShopResult::READ_FAILED) == EXIT_READ_FAILED &&
              shop_result_status(ShopResult::SAVE_FAILED) == EXIT_SAVE_FAILED);

// The run's record in the shop log, once its outcome is written; a log that
// cannot be written is said on standard error and changes nothing else.
int logged(BusSession& bus, const Settings& settings, ShopLogRecord& record, int status) {
    record.status = status;
    const std::string warning = shop_log_outcome(settings.log_file, record, bus.port.device);
    if (!warning.empty()) console_error(std::string(PROGRAM_NAME) + ": " + warning + "\n");
    return status;
}

std::string with_tag(const std::string& name) { return name + "." + CODEPLUG_FILE_TAG; }

// The device a failed transfer used, and what the status means.
void communications_diagnosis(const BusSession& bus, LinkStatus status) {
    const std::string& device = bus.port.device;
    std::string text = std::string(PROGRAM_NAME) + ": " + shown_name(device);
    if (status == LINK_NO_ECHO && bus.learnt.late_echo_us >= 0) {
        // An echo that came, too late, is a delaying adapter, not a dead line.
        const long late_ms = static_cast<long>((bus.learnt.late_echo_us + 999) / 1000);
        text += ": the utility's own characters came back " + std::to_string(late_ms) +
                " ms late: the serial adapter delays more than the bus allows";
    } else if (status > 0 && status < static_cast<LinkStatus>(std::size(LINK_STATUS_CAUSES))) {
        text += std::string(": ") + LINK_STATUS_CAUSES[status];
    }
    // A port that would not open again at another rate says why, too, and a
    // USB adapter whose latency timer is still slow is named.
    const std::string reopen = status == PORT_OPEN_FAILED ? serial_open_failure(bus.port) : "";
    const std::string adapter = serial_port_adapter_note(device);
    console_error(text + (reopen.empty() ? "" : "\n" + reopen) +
                  (adapter.empty() ? "" : "\n" + adapter) + "\n");
}

// What a numbered file error means, on standard error: the outcome line
// carries only its number.
void file_diagnosis(const std::string& path, FileError error, const std::string& hint = "") {
    if (error <= FE_OK || error >= FILE_ERROR_COUNT || FILE_ERROR_TEXTS[error][0] == '\0') return;
    console_error(std::string(PROGRAM_NAME) + ": " + shown_name(path) + ": " + FILE_ERROR_TEXTS[error] + hint +
                  "\n");
}

// A line of standard error about the codeplug file: what was wrong in it.
void file_content_diagnosis(const std::string& file, const std::string& text) {
    if (!text.empty())
        console_error(std::string(PROGRAM_NAME) + ": " + shown_name(file) + ": " + text + "\n");
}

// A load refused for its codeplug's checksums names the regions found wrong.
void checksums_diagnosis(const std::string& file, LinkStatus verified) {
    if (verified < CHECKSUM_ERROR_FIRST || verified > CHECKSUM_ERROR_LAST) return;
    file_content_diagnosis(
        file,
        "the codeplug's checksums are wrong in " +
            checksum_regions_text(static_cast<ChecksumRegionMask>(verified - CHECKSUM_ERROR_BASE)));
}

// A radio error as the screen words it, or the numbered comms line.
std::string radio_failure_text(const char* numbered, LinkStatus status, uint16_t param) {
    if (status >= CHECKSUM_ERROR_FIRST || status == RADIO_INCOMPATIBLE) {
        char text[RADIO_ERROR_TEXT_SIZE];
        if (radio_error_text(status, param, text, sizeof text)) return text;
    }
    return numbered_message(numbered, status);
}

// The backup before programming: the exit status, or -1 to go on.
int backup_step(BusSession& bus, const Settings& settings, const std::string& file,
                ShopLogRecord& record, RateSearch& search) {
    if (settings.backup_path.empty()) return -1;
    const std::string& dir = settings.backup_path;
    BackupOutcome backup;
    {
        ProgressToTerminal progress(bus, ProgressPhase::BACKING_UP);
        backup = codeplug_backup(bus, settings, dir, &search);
    }
    // What the radio held is known once its bytes came in, saved or not.
    if (backup.taken) record.before_sha256 = shop_log_image_sha256(backup.held);
    if (backup.read != LINK_OK) {
        outcome(dir, radio_failure_text(MSG_BACKUP_READ_FAILED, backup.read, 0), record);
        outcome(file, MSG_NOT_PROGRAMMED);
        communications_diagnosis(bus, backup.read);
        return EXIT_READ_FAILED;
    }
    if (backup.saved != FE_OK) {
        outcome(dir, numbered_message(MSG_BACKUP_SAVE_FAILED, backup.saved), record);
        outcome(file, MSG_NOT_PROGRAMMED);
        file_diagnosis(dir, backup.saved, " (the backup directory must exist and be writable)");
        return EXIT_SAVE_FAILED;
    }
    if (backup.checksums_wrong)
        console_error(std::string(PROGRAM_NAME) +
                      ": the radio's codeplug checksums were wrong; backed up as it was\n");
    record.backup = backup_file_path(dir, backup.name);
    outcome(*record.backup, MSG_BACKUP_SAVED);
    return -1;
}

// NAME.CPD loaded into the run's own file state, whatever its checksums: the
// exit status, or -1 to go on.
int codeplug_data_step(const Settings& settings, const std::string& name, const std::string& file,
                       SrecState& codeplug_file, ShopLogRecord& record) {
    FileError loaded = codeplug_load(name, codeplug_file, settings.checksums != 0);
    if (loaded != FE_OK) {
        outcome(file, numbered_message(MSG_LOAD_FAILED, loaded), record);
        // A refused record is named by its line and what is wrong with it.
        if (codeplug_file.srec_outcome == SrecOutcome::INVALID_RECORD) {
            file_content_diagnosis(file, srec_refusal_text(codeplug_file.srec_refusal));
            return EXIT_LOAD_FAILED;
        }
        // A file that did not open says why: missing, a directory, unreadable.
        const std::string reason = loaded == FE_OPEN ? file_open_reason(with_tag(name)) : "";
        file_diagnosis(file, loaded, reason.empty() ? "" : " (" + reason + ")");
        return EXIT_LOAD_FAILED;
    }
    // Bytes outside the codeplug are passed over; the first is noted.
    const std::string outside = srec_outside_text(codeplug_file.srec_outside);
    // Nothing is sent for a file without codeplug data: its zeros would pass
    // every check and wipe the radio's codeplug.
    if (codeplug_file.srec_outcome == SrecOutcome::NO_DATA) {
        outcome(file, SREC_NO_DATA_TEXT, record);
        file_content_diagnosis(file, outside);
        return EXIT_LOAD_FAILED;
    }
    file_content_diagnosis(file, outside);
    return -1;
}

// NAME.CPD loaded into the run's own file state, every one of its 512 bytes
// given by its records: the exit status, or -1 to go on. A cell no record
// gave holds a zero that would overwrite the radio's byte, and a region of
// zeros has a correct checksum, so a file cut short is refused, naming what
// it lacks, before the radio is contacted.
int load_step(const Settings& settings, const std::string& name, const std::string& file,
              SrecState& codeplug_file, ShopLogRecord& record) {
    const int loaded = codeplug_data_step(settings, name, file, codeplug_file, record);
    if (loaded >= 0) return loaded;
    const std::string gaps = coverage_gaps(codeplug_file.file_filled);
    if (!gaps.empty()) {
        outcome(file, gaps + MSG_NOT_IN_FILE, record);
        return EXIT_LOAD_FAILED;
    }
    if (!codeplug_file.load_ok) {
        char text[RADIO_ERROR_TEXT_SIZE];
        if (radio_error_text(codeplug_file.srec_verify, 0, text, sizeof text))
            outcome(file, text, record);
        checksums_diagnosis(file, codeplug_file.srec_verify);
        return EXIT_CHECKSUM_FAILED;
    }
    return -1;
}

// Whether NAME.CPD, which does not exist yet, can be made, asked before the
// radio is: not over a directory, nor in a directory that does not exist or
// may not be written, nor on a read-only disk. The file layer tells the last
// of these only by opening a new file there as the save will: that file is
// dropped unclosed, so it never takes the name (the host makes it without any
// name, or as a hidden temporary that goes at once). The exit status, or -1
// to go on.
int creatable_step(const std::string& file, bool force, ShopLogRecord& record) {
    // A link to nothing would be saved through, to wherever it points, or
    // replaced: neither is a new NAME.CPD.
    if (dosfs().dangling_link(file)) {
        outcome(file, numbered_message(MSG_LOAD_FAILED, FE_NOT_DISK_FILE), record);
        file_diagnosis(file, FE_NOT_DISK_FILE, " (a symbolic link to nothing has that name)");
        return EXIT_SAVE_FAILED;
    }
    DosFind find;
    if (dosfs().find_first(file, DOSATTR_DIRECTORY | DOSATTR_HIDDEN | DOSATTR_SYSTEM, find) &&
        (find.attr & DOSATTR_DIRECTORY)) {
        outcome(file, numbered_message(MSG_LOAD_FAILED, FE_NOT_DISK_FILE), record);
        file_diagnosis(file, FE_NOT_DISK_FILE, " (a directory has that name)");
        return EXIT_SAVE_FAILED;
    }
    dos_error_code = DOSERR_NONE;
    critical_error_code = 0;
    if (dosfs().open(file, DosOpen::CREATE) != nullptr) return -1;
    const int16_t why = dos_error_code;
    if (why == DOSERR_FILE_EXISTS) {
        // A file that could not be opened for reading is there all the same.
        if (force) return -1;
        outcome(file, MSG_FILE_EXISTS, record);
        return EXIT_FILE_EXISTS;
    }
    const bool read_only = why == DOSERR_CRITICAL_FAIL && critical_error_code == CRIT_WRITE_PROTECT;
    const FileError error = read_only ? FE_READ_ONLY : FE_OPEN;
    outcome(file, numbered_message(MSG_LOAD_FAILED, error), record);
    file_diagnosis(file, error,
                   why == DOSERR_PATH_NOT_FOUND  ? " (no such directory)"
                   : why == DOSERR_ACCESS_DENIED ? " (a new file cannot be made there)"
                                                 : "");
    return EXIT_SAVE_FAILED;
}

// Whether the backup directory can take the backup, asked before the radio
// is: it must exist, be a directory and take a new file, found as the save
// will make one (the file is dropped unclosed, so it never takes its name).
// The exit status, or -1 to go on.
int backup_dir_step(const Settings& settings, const std::string& file, ShopLogRecord& record) {
    if (settings.backup_path.empty()) return -1;
    const std::string& dir = settings.backup_path;
    const std::string dos_dir = backup_dir_dos(dir);
    DosFind find;
    const bool found =
        !dos_dir.empty() &&
        dosfs().find_first(dos_dir, DOSATTR_DIRECTORY | DOSATTR_HIDDEN | DOSATTR_SYSTEM, find);
    const char* wrong = !found                              ? MSG_BACKUP_DIR_MISSING
                        : (find.attr & DOSATTR_DIRECTORY) == 0 ? MSG_BACKUP_DIR_NOT_DIR
                                                               : nullptr;
    if (wrong == nullptr) {
        const std::string probe =
            dos_dir + "\\" + backup_next_name(dos_dir) + "." + CODEPLUG_FILE_TAG;
        if (dosfs().open(probe, DosOpen::CREATE) == nullptr) wrong = MSG_BACKUP_DIR_UNWRITABLE;
    }
    if (wrong == nullptr) return -1;
    outcome(dir, wrong, record);
    outcome(file, MSG_NOT_PROGRAMMED);
    return EXIT_SAVE_FAILED;
}

// Whether the shop log can be opened for appending, asked before the radio
// is, as every line opens it (without waiting: a FIFO nobody reads fails at
// once). The exit status, or -1 to go on.
int log_step(const Settings& settings, const std::string& file, const char* not_done,
             ShopLogRecord& record) {
    if (settings.log_file.empty()) return -1;
    const int fd = shop_log_open(settings.log_file);
    if (fd >= 0) {
        raw_close(fd);
        return -1;
    }
    const std::string why = std::strerror(errno);
    outcome(settings.log_file, MSG_LOG_UNUSABLE + why, record);
    outcome(file, not_done);
    return EXIT_SAVE_FAILED;
}

// What is checked before the radio is contacted for programming: the file
// loaded into `codeplug_file`, the backup directory and the shop log; the
// outcome lines name the file as `shown`. The exit status, or -1 to go on.
int ready_step(const Settings& settings, const std::string& name, const std::string& shown,
               SrecState& codeplug_file, ShopLogRecord& record) {
    const int loaded = load_step(settings, name, shown, codeplug_file, record);
    if (loaded >= 0) return loaded;
    // What would stop the run after the radio was read is found before.
    const int backup_unusable = backup_dir_step(settings, shown, record);
    if (backup_unusable >= 0) return backup_unusable;
    return log_step(settings, shown, MSG_NOT_PROGRAMMED, record);
}

// The entry field holds 63 characters; a longer name (counted without the
// extension the file layer adds) is refused rather than cut to some other
// file's name. True, the outcome written, when it is too long.
bool name_too_long(const std::string& name, ShopLogRecord& record) {
    if (name.size() <= DATA_PATH_MAX) return false;
    outcome(with_tag(name), numbered_message(MSG_LOAD_FAILED, FE_PATH_TOO_LONG), record);
    file_diagnosis(with_tag(name), FE_PATH_TOO_LONG);
    return true;
}

}  // namespace

int unattended_logged(BusSession& bus, const Settings& settings, ShopLogRecord& record, int status) {
    return logged(bus, settings, record, status);
}

int unattended_load(const Settings& settings, const char* given, SrecState& codeplug_file,
                    std::string& file, ShopLogRecord& record) {
    const std::string name = unattended_file_name(given, false);
    file = with_tag(name);
    if (name_too_long(name, record)) return EXIT_LOAD_FAILED;
    return codeplug_data_step(settings, name, file, codeplug_file, record);
}

RateSearch unattended_rate_search(const BusSession& bus, const Settings& settings) {
    RateSearch search;
    search.found = [&bus, &settings](int16_t code) {
        console_error(std::string(PROGRAM_NAME) + ": " + shown_name(bus.port.device) +
                      ": the radio answered at " + std::to_string(link_rate_bits_per_second(code)) +
                      " bit/s; it is back at " +
                      std::to_string(link_rate_bits_per_second(settings.baud_rate)) + " bit/s\n");
    };
    return search;
}

LinkStatus unattended_radio_read(BusSession& bus, const Settings& settings, CodeplugImage& image,
                                 uint16_t& pass, bool& taken, RateSearch& search,
                                 const std::function<void(uint16_t pass)>& pass_read) {
    taken = false;
    LinkStatus status = codeplug_read_pass(bus, settings, pass, &search);
    if (status == LINK_OK && pass_read) pass_read(pass);
    if (status == LINK_OK && radio_pass_compatible(pass) == 0) status = RADIO_INCOMPATIBLE;
    if (status == LINK_OK) {
        ProgressToTerminal progress(bus, ProgressPhase::READING);
        status = codeplug_read_radio(bus, settings, image, &taken, &search);
    }
    return status;
}

int unattended_read_failed(BusSession& bus, const std::string& file, LinkStatus status, uint16_t pass,
                           ShopLogRecord& record) {
    outcome(file, radio_failure_text(MSG_READ_FAILED, status, pass), record);
    if (status < CHECKSUM_ERROR_FIRST) communications_diagnosis(bus, status);
    return EXIT_READ_FAILED;
}

std::string bytes_differ_text(int count) {
    return std::to_string(count) + (count == 1 ? " byte differs" : " bytes differ");
}

std::string unattended_file_name(const std::string& given, bool for_writing) {
    if (!ends_with_tag(given)) return given;
    const std::string bare = given.substr(0, given.size() - 4);
    // A name too long for the entry field is refused either way; it is not
    // looked for.
    if (for_writing || bare.size() > DATA_PATH_MAX) return bare;
    if (file_exists(given) && !file_exists(with_tag(given))) return bare;
    return given;
}

int unattended_program_check(BusSession& bus, const Settings& settings, const char* given) {
    ShopLogRecord record = shop_log_begin(ShopOperation::PROGRAM);
    const std::string name = unattended_file_name(given, false);
    const std::string file = with_tag(name);
    record.file = file;
    if (name_too_long(name, record)) return logged(bus, settings, record, EXIT_LOAD_FAILED);
    SrecState codeplug_file;
    const int ready = ready_step(settings, name, file, codeplug_file, record);
    return ready >= 0 ? logged(bus, settings, record, ready) : -1;
}

int unattended_program(BusSession& bus, const Settings& settings, const char* given, int radio,
                       std::optional<uint8_t> pass) {
    ShopLogRecord record = shop_log_begin(ShopOperation::PROGRAM);
    record.pass = pass;
    const std::string name = unattended_file_name(given, false);
    const std::string file = with_tag(name);
    record.file = file;
    if (name_too_long(name, record)) return logged(bus, settings, record, EXIT_LOAD_FAILED);
    // Where the lines of one radio of a production line name the file, they
    // say which radio it is.
    const std::string shown = radio > 0 ? file + ": radio " + std::to_string(radio) : file;
    InterruptedRun interrupted(settings, shown, MSG_INTERRUPTED_NOT_PROGRAMMED, record,
                               bus.port.device);
    SilenceToStderr silence(bus);
    SrecState codeplug_file;  // interactive 0: nothing of the load is drawn
    const int ready = ready_step(settings, name, shown, codeplug_file, record);
    if (ready >= 0) return logged(bus, settings, record, ready);
    RateSearch search = unattended_rate_search(bus, settings);
    const int backed_up = backup_step(bus, settings, shown, record, search);
    if (backed_up >= 0) return logged(bus, settings, record, backed_up);

    const bool verify = settings.verify != 0;
    ProgramReport report;
    LinkStatus programmed;
    {
        // The codeplug as it will be sent, its checksum cells put right.
        CodeplugImage sending = codeplug_file.file_image;
        codeplug_fix_checksums(sending);
        interrupted.record_now(record, shop_log_image_sha256(sending));
        ProgressToTerminal progress(bus, ProgressPhase::VERIFYING);
        interrupted.programming(report);
        programmed = codeplug_program_radio(bus, settings, codeplug_file.file_image, 0, verify, report,
                                            &search);
    }
    interrupted.over();
    // The image as sent, its checksum cells put right by the programming.
    if (report.writing_started) record.sha256 = shop_log_image_sha256(codeplug_file.file_image);
    if (verify && (programmed == LINK_OK || programmed == CODEPLUG_VERIFY_FAILED))
        record.verified = programmed == LINK_OK;
    if (programmed == CODEPLUG_VERIFY_FAILED) {
        char text[RADIO_ERROR_TEXT_SIZE];
        radio_error_text(programmed, report.verify_address, text, sizeof text);
        outcome(shown, text, record);
        outcome(shown, PARTLY_PROGRAMMED_TEXT);
        // How far off the radio is goes beside the outcome, which stays as
        // scripts know it.
        console_error(std::string(PROGRAM_NAME) + ": " + shown_name(shown) + ": " +
                      bytes_differ_text(report.verify_differing) + "\n");
        return logged(bus, settings, record, EXIT_VERIFY_FAILED);
    }
    if (programmed != LINK_OK) {
        outcome(shown, numbered_message(MSG_PROGRAM_FAILED, programmed), record);
        if (report.writing_started) outcome(shown, PARTLY_PROGRAMMED_TEXT);
        communications_diagnosis(bus, programmed);
        return logged(bus, settings, record, EXIT_PROGRAMMING_FAILED);
    }
    outcome(shown, verify ? MSG_PROGRAMMED_VERIFIED : MSG_PROGRAMMED, record);
    return logged(bus, settings, record, EXIT_NORMAL);
}

int unattended_read(BusSession& bus, const Settings& settings, const char* given, bool force) {
    ShopLogRecord record = shop_log_begin(ShopOperation::READ);
    const std::string name = unattended_file_name(given, true);
    const std::string file = with_tag(name);
    record.file = file;
    if (name_too_long(name, record)) return logged(bus, settings, record, EXIT_SAVE_FAILED);
    const bool exists = file_exists(file);
    if (!force && exists) {
        outcome(file, MSG_FILE_EXISTS, record);
        return logged(bus, settings, record, EXIT_FILE_EXISTS);
    }
    if (!exists) {
        const int creatable = creatable_step(file, force, record);
        if (creatable >= 0) return logged(bus, settings, record, creatable);
    }
    const int log_unusable = log_step(settings, file, MSG_READ_NOT_DONE, record);
    if (log_unusable >= 0) return logged(bus, settings, record, log_unusable);
    InterruptedRun interrupted(settings, file, MSG_INTERRUPTED_NOT_SAVED, record, bus.port.device);
    SilenceToStderr silence(bus);

    uint16_t pass = 0;
    bool taken = false;
    CodeplugImage image{};
    RateSearch search = unattended_rate_search(bus, settings);
    // The pass goes into the line a signal would write from now on.
    const auto pass_read = [&record, &interrupted](uint16_t read) {
        record.pass = static_cast<uint8_t>(read);
        interrupted.record_now(record);
    };
    const LinkStatus status =
        unattended_radio_read(bus, settings, image, pass, taken, search, pass_read);
    if (taken) record.sha256 = shop_log_image_sha256(image);
    if (status != LINK_OK && taken && status < CHECKSUM_ERROR_FIRST) {
        // The codeplug came in whole before the transfer failed (in the switch
        // back or the reset): the radio was read, and the line says so.
        outcome(file, numbered_message(MSG_READ_NOT_SAVED, status), record);
        communications_diagnosis(bus, status);
        return logged(bus, settings, record, EXIT_READ_FAILED);
    }
    if (status != LINK_OK) return logged(bus, settings, record, unattended_read_failed(bus, file, status, pass, record));

    // Without --force a file saved there while the radio was read stays, too.
    const FileError saved = force ? codeplug_save_as(name, image) : codeplug_save_new(name, image);
    interrupted.over();
    if (saved == FE_EXISTS) {
        outcome(file, MSG_FILE_EXISTS, record);
        return logged(bus, settings, record, EXIT_FILE_EXISTS);
    }
    if (saved != FE_OK) {
        outcome(file, numbered_message(MSG_LOAD_FAILED, saved), record);
        file_diagnosis(file, saved);
        return logged(bus, settings, record, EXIT_SAVE_FAILED);
    }
    outcome(file, MSG_READ, record);
    return logged(bus, settings, record, EXIT_NORMAL);
}

int unattended_tidy(BusSession& bus, const Settings& settings, const char* given,
                    const StoppedMember& stopped) {
    ShopLogRecord record = shop_log_begin(ShopOperation::PROGRAM);
    const std::string file = with_tag(unattended_file_name(given, false));
    record.file = file;
    record.outcome = stopped.outcome;
    record.started_us -= static_cast<int64_t>(stopped.seconds * 1e6);
    logged(bus, settings, record, stopped.status);

    RateSearch search = unattended_rate_search(bus, settings);
    uint16_t pass = 0;
    const LinkStatus status = codeplug_read_pass(bus, settings, pass, &search);
    if (status != LINK_OK) {
        outcome(file, MSG_TIDY_NOT_FOUND);
        communications_diagnosis(bus, status);
        return EXIT_READ_FAILED;
    }
    const char* said = search.found_code == RATE_NOT_FOUND ? MSG_TIDY_AT_NORMAL : MSG_TIDY_PUT_BACK;
    outcome(file, std::string(said) + " (" +
                      std::to_string(link_rate_bits_per_second(settings.baud_rate)) + " bit/s)");
    return EXIT_NORMAL;
}

}  // namespace hx
