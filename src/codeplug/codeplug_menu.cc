#include "codeplug/codeplug_menu.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "codeplug/codeplug_backup.h"
#include "codeplug/codeplug_radio.h"
#include "codeplug/radio_error.h"
#include "codeplug/shop_log.h"
#include "codeplug/srec.h"
#include "files/file_dialogs.h"
#include "link/radio_commands.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "ui/help_topics.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/screen_visit.h"
#include "ui/ui_state.h"

namespace hx {

const MenuDef CODEPLUG_MENU = {
    "Utility Codeplug Functions Menu",
    {"Help.", "Read Codeplug Data from Radio.", "Load Codeplug Data From Disk.",
     "Program Radio with Codeplug Data.", "Save Codeplug Data to Disk.",
     "Part Program Radio with Codeplug Data.", "Not Used.", "Not Used.", "Not Used.",
     "Return to Main Menu."},
    {{"HELP", "READ", "LOAD", "PROGRAM", "SAVE", "PART", "", "", ""},
     {"", "RADIO", "DISK", "RADIO", "DISK", "PROG", "", "", ""}},
};

namespace {

constexpr const char* PASS_LABEL = "Radio Pass : ";
constexpr const char* READING_TEXT = "Radio being read";
constexpr const char* READ_TEXT = "Radio successfully read";
constexpr const char* PROGRAMMING_TEXT = "Radio being programmed";
constexpr const char* PROGRAMMED_TEXT = "Radio successfully programmed";
constexpr const char* BACKING_UP_TEXT = "Radio being backed up";
constexpr const char* VERIFIED_TEXT = "and verified";
constexpr const char* BACKUP_NOT_READ_TEXT = "Backup failed - not programmed";
constexpr const char* BACKUP_NOT_SAVED_TEXT = "Backup not saved - Error ";
constexpr const char* NOT_PROGRAMMED_TEXT = "Radio not programmed";
constexpr const char* CONFIRM_TEXT = "Radio to be Programmed";
constexpr const char* CONFIRM_QUESTION = "Please Confirm (Y/N) :";
constexpr const char* LOAD_TITLE = "Load Codeplug Data From Disk";
constexpr const char* SAVE_TITLE = "Save Codeplug Data to Disk";

// The menu draws its own title; leaving, it clears its work area.
constexpr int16_t EXIT_CLEARS[] = {AREA_WORK};
constexpr ScreenVisitDef CODEPLUG_MENU_VISIT = {HELP_TOPIC_CODEPLUG_MENU, nullptr, {}, EXIT_CLEARS};

// What an action asks of the menu loop afterwards.
enum class After { stay, leave };

// What a read or programming came to, for the shop log: the message shown
// and the status the same outcome has in an unattended run.
void outcome_noted(ShopLogRecord& record, ShopResult result, const char* text) {
    record.status = shop_result_status(result);
    record.outcome = text;
}

// A radio error shown, and noted as the action's outcome.
void radio_error_noted(ShopLogRecord& record, ShopResult result, int16_t code, uint16_t param) {
    report_radio_error(code, param);
    char text[RADIO_ERROR_TEXT_SIZE];
    radio_error_text(code, param, text, sizeof text);
    outcome_noted(record, result, text);
}

// A log that could not be written is said in the last row of the work area,
// below the menu, in inverse with the bell: the message lines keep the
// outcome, and the row has room for the file's name. The next action that
// writes the log clears it.
constexpr int16_t LOG_WARNING_ROW = 20;
constexpr int16_t LOG_WARNING_COL = 1;

void log_warning_show(const std::string& warning) {
    rect_clear({LOG_WARNING_ROW, 0, LOG_WARNING_ROW, 79});
    if (warning.empty()) return;
    std::string text = warning;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    int16_t row = 0, col = 0;
    cursor_where(row, col);
    text_show(LOG_WARNING_ROW, LOG_WARNING_COL, text.c_str(), STYLE_INVERSE);
    cursor_move(row, col);
    platform_video().bell();
}

// The action's record in the shop log, once its outcome is on the screen.
void outcome_logged(const BusSession& bus, const Settings& settings, ShopLogRecord& record) {
    if (settings.log_file.empty()) return;
    log_warning_show(shop_log_outcome(settings.log_file, record, bus.port.device));
}

// The pass read and tested before every radio action; false when the action
// must end (the error already shown and noted with `failed`).
bool pass_accepted(BusSession& bus, const Settings& settings, uint16_t& pass, ShopLogRecord& record,
                   ShopResult failed) {
    LinkStatus status = codeplug_read_pass(bus, settings, pass);
    if (status != LINK_OK) {
        radio_error_noted(record, failed, status, 0);
        return false;
    }
    record.pass = static_cast<uint8_t>(pass);
    if (radio_pass_compatible(pass) == 0) {
        radio_error_noted(record, failed, RADIO_INCOMPATIBLE, pass);
        return false;
    }
    return true;
}

constexpr const char* UNINITIALISED_TEXT = "Codeplug data uninitialised";
constexpr const char* INCOMPLETE_TEXT = "Codeplug data incomplete";
constexpr const char* INCOMPLETE_GAPS_LABEL = "Not filled: ";

// The second error line's width, and how a list of ranges too long for it ends.
constexpr std::size_t ERROR2_WIDTH = 38;
constexpr const char* CUT_MARK = "...";

// The ranges of the cells to be programmed that were never filled, said in
// the error lines; "" (nothing said) when every one of them was filled.
std::string unfilled_refused(const WorkingCodeplug& working, uint16_t offset) {
    const std::string gaps = coverage_gaps(working.filled, offset);
    if (gaps.empty()) return gaps;
    std::string line = INCOMPLETE_GAPS_LABEL + gaps;
    if (line.size() > ERROR2_WIDTH) line = line.substr(0, ERROR2_WIDTH - 3) + CUT_MARK;
    area_show(INCOMPLETE_TEXT, AREA_ERROR);
    area_show(line.c_str(), AREA_ERROR2);
    return gaps;
}

// A transfer holds the program from its first character to its last, so the
// keys typed meanwhile were typed blind: dropped when the action ends (however
// it ends), they can neither hide its outcome nor answer a later question.
struct KeysTypedMeanwhileDropped {
    ~KeysTypedMeanwhileDropped() { key_discard_waiting(); }
};

// The progress line is on screen only while the codeplug itself moves.
struct ProgressShown final : TransferProgress {
    explicit ProgressShown(BusSession& bus) : bus_(bus) { bus.progress = this; }
    ~ProgressShown() {
        bus_.progress = nullptr;
        area_clear(AREA_STATUS2);
    }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

    void block_starts(TransferWay, int block, int blocks) override {
        codeplug_progress_show(block, blocks);
    }

  private:
    BusSession& bus_;
};

void read_steps(BusSession& bus, const Settings& settings, WorkingCodeplug& working,
                ShopLogRecord& record) {
    KeysTypedMeanwhileDropped typed_keys;
    uint16_t pass = 0;
    if (!pass_accepted(bus, settings, pass, record, ShopResult::READ_FAILED)) return;
    show_radio_pass(pass);
    area_show(READING_TEXT, AREA_STATUS);

    // The read replaces the image only when all 512 bytes arrived, so a
    // failure part-way leaves the technician's work as it was. Bytes taken
    // fill it whatever the status: wrong checksums are the radio's own.
    LinkStatus status;
    bool taken = false;
    {
        ProgressShown progress(bus);
        status = codeplug_read_radio(bus, settings, working.image, &taken);
    }
    if (taken) {
        working.filled.set();
        record.sha256 = shop_log_image_sha256(working.image);
    }
    if (status != LINK_OK) {
        radio_error_noted(record, ShopResult::READ_FAILED, status, 0);
    } else {
        area_show(READ_TEXT, AREA_STATUS);
        outcome_noted(record, ShopResult::DONE, READ_TEXT);
    }
}

// A read goes into the working copy, never into a file: the log names none.
void read_from_radio(BusSession& bus, const Settings& settings, WorkingCodeplug& working) {
    ShopLogRecord record = shop_log_begin(ShopOperation::READ);
    read_steps(bus, settings, working, record);
    outcome_logged(bus, settings, record);
}

// The backup before the first write, when the configuration names a
// directory: false (the error shown and noted) when it failed and nothing
// may be programmed; `name` gets the file's name.
bool backup_before_programming(BusSession& bus, const Settings& settings, std::string& name,
                               ShopLogRecord& record) {
    if (settings.backup_path.empty()) return true;
    area_show(BACKING_UP_TEXT, AREA_STATUS);
    BackupOutcome backup;
    {
        ProgressShown progress(bus);
        backup = codeplug_backup(bus, settings, settings.backup_path);
    }
    if (backup.taken) record.before_sha256 = shop_log_image_sha256(backup.held);
    if (backup.read != LINK_OK) {
        area_clear(AREA_STATUS);
        radio_error_noted(record, ShopResult::READ_FAILED, backup.read, 0);
        area_show(BACKUP_NOT_READ_TEXT, AREA_ERROR2);
        return false;
    }
    if (backup.saved != FE_OK) {
        area_clear(AREA_STATUS);
        char text[RADIO_ERROR_TEXT_SIZE];
        std::snprintf(text, sizeof text, "%s %d", BACKUP_NOT_SAVED_TEXT, backup.saved);
        area_show(text, AREA_ERROR);
        area_show(NOT_PROGRAMMED_TEXT, AREA_ERROR2);
        outcome_noted(record, ShopResult::SAVE_FAILED, text);
        return false;
    }
    name = backup.name;
    record.backup = backup_file_path(settings.backup_path, backup.name);
    return true;
}

// The programming's steps; false when it was not confirmed, which is no
// outcome at all.
bool program_steps(BusSession& bus, const Settings& settings, WorkingCodeplug& working,
                   uint16_t offset, ShopLogRecord& record) {
    // Zeros that were never read, loaded or edited would wipe the radio's
    // codeplug and still pass every check: nothing is sent while a cell to be
    // programmed holds one. A part program needs only the cells it writes.
    if (working.filled.none()) {
        area_show(UNINITIALISED_TEXT, AREA_ERROR);
        outcome_noted(record, ShopResult::NO_CODEPLUG_DATA, UNINITIALISED_TEXT);
        return true;
    }
    const std::string gaps = unfilled_refused(working, offset);
    if (!gaps.empty()) {
        record.status = shop_result_status(ShopResult::NO_CODEPLUG_DATA);
        record.outcome = std::string(INCOMPLETE_TEXT) + " - " + gaps + " not filled";
        return true;
    }
    KeysTypedMeanwhileDropped typed_keys;
    uint16_t pass = 0;
    if (!pass_accepted(bus, settings, pass, record, ShopResult::PROGRAMMING_FAILED)) return true;
    key_discard_waiting();  // the question is answered only once it is asked
    // The operation's duration leaves out the technician's answer.
    const int64_t asked_us = platform_clock().now_us();
    if (confirm_programming() != 0) return false;
    record.started_us += platform_clock().now_us() - asked_us;
    show_radio_pass(pass);
    std::string backup_name;
    if (!backup_before_programming(bus, settings, backup_name, record)) return true;
    area_show(PROGRAMMING_TEXT, AREA_STATUS);

    LinkStatus status;
    ProgramReport report;
    const bool verify = settings.verify != 0;
    {
        ProgressShown progress(bus);
        status = codeplug_program_radio(bus, settings, working.image, offset, verify, report);
    }
    // The image as sent, its checksum cells put right by the programming.
    if (report.writing_started) record.sha256 = shop_log_image_sha256(working.image);
    if (verify && (status == LINK_OK || status == CODEPLUG_VERIFY_FAILED))
        record.verified = status == LINK_OK;
    if (status != LINK_OK) {
        area_clear(AREA_STATUS);
        radio_error_noted(record,
                          status == CODEPLUG_VERIFY_FAILED ? ShopResult::VERIFY_FAILED
                                                           : ShopResult::PROGRAMMING_FAILED,
                          status, report.verify_address);
        if (report.writing_started) area_show(PARTLY_PROGRAMMED_SHORT_TEXT, AREA_ERROR2);
        return true;
    }
    area_show(PROGRAMMED_TEXT, AREA_STATUS);
    outcome_noted(record, ShopResult::DONE, PROGRAMMED_TEXT);
    // The second status line carries the rest: the verify and the backup.
    std::string more = verify ? VERIFIED_TEXT : "";
    if (!backup_name.empty()) more += (more.empty() ? "Backup " : " - backup ") + backup_name;
    if (!more.empty()) area_show(more.c_str(), AREA_STATUS2);
    return true;
}

// The file the working copy came from: the last file loaded or saved, named
// only while it holds the very codeplug that was programmed (both with their
// checksum cells as sent), so an edit since, or a radio read, names none.
std::optional<std::string> programmed_file(const Settings& settings, const FileDialogState& files,
                                           const CodeplugImage& working) {
    if (files.data_file_path.empty()) return std::nullopt;
    SrecState file;  // its own state: not interactive, nothing drawn
    if (codeplug_load(files.data_file_path, file, settings.checksums != 0) != FE_OK)
        return std::nullopt;
    if (file.srec_outcome != SrecOutcome::LOADED &&
        file.srec_outcome != SrecOutcome::CHECKSUMS_WRONG)
        return std::nullopt;
    CodeplugImage sent = working;
    codeplug_fix_checksums(sent);
    codeplug_fix_checksums(file.file_image);
    if (file.file_image != sent) return std::nullopt;
    return files.data_file_path + "." + CODEPLUG_FILE_TAG;
}

void program_radio(BusSession& bus, const Settings& settings, WorkingCodeplug& working,
                   const FileDialogState& files, uint16_t offset) {
    ShopLogRecord record =
        shop_log_begin(offset == 0 ? ShopOperation::PROGRAM : ShopOperation::PART_PROGRAM);
    if (!program_steps(bus, settings, working, offset, record)) return;
    if (!settings.log_file.empty()) record.file = programmed_file(settings, files, working.image);
    outcome_logged(bus, settings, record);
}

void dialog_title_show(const char* title) {
    area_clear(AREA_FKEYS);
    area_clear(AREA_SCREEN_TITLE);
    area_show(title, AREA_SCREEN_TITLE);
}

// After a dialog: F10 gives the menu its screen back, a confirmed Esc leaves.
After dialog_ended(int16_t k) {
    if (k == KC_ESC) return After::leave;
    if (k == KC_F10) menu_show(CODEPLUG_MENU);
    return After::stay;
}

After load_from_disk(const Settings& settings, WorkingCodeplug& working, FileDialogState& files,
                     SrecState& file) {
    help_topic = HELP_TOPIC_LOAD;
    dialog_title_show(LOAD_TITLE);
    srec_load_begin(file, settings.checksums != 0);
    // The dialog may load several files before it is left. Each file starts
    // from zeros, so that a partial file never keeps cells of the one before,
    // and each that reports "File successfully read" is taken at once, so
    // that a later failed load cannot undo it.
    bool file_started = false;
    const LineReader reader = [&](const char* line, int16_t end_of_file) {
        if (!file_started) {
            file_started = true;
            srec_load_begin(file, settings.checksums != 0);
        }
        int16_t result = srec_read_line(file, line, end_of_file);
        if (end_of_file || result != 1) {
            file_started = false;
            srec_outcome_show(file);
            if (end_of_file && result == 1 && file.load_ok) {
                working.image = file.file_image;
                working.filled = file.file_filled;
            }
        }
        return result;
    };
    int16_t k = load_dialog(files, CODEPLUG_FILE_TAG, reader);
    return dialog_ended(k);
}

After save_to_disk(const Settings& settings, const WorkingCodeplug& working, FileDialogState& files,
                   SrecState& file) {
    help_topic = HELP_TOPIC_SAVE;
    file.file_image = working.image;
    if (settings.checksums) codeplug_fix_checksums(file.file_image);
    dialog_title_show(SAVE_TITLE);
    int16_t k = save_dialog(files, CODEPLUG_FILE_TAG, srec_writer(file));
    area_clear(AREA_PROMPT);
    return dialog_ended(k);
}

}  // namespace

void codeplug_menu(BusSession& bus, const Settings& settings, WorkingCodeplug& working,
                   FileDialogState& files, SrecState& file) {
    const ScreenVisit visit(CODEPLUG_MENU_VISIT);
    menu_show(CODEPLUG_MENU);
    for (;;) {
        int16_t k = menu_choose();
        After after = After::stay;
        switch (k) {
            case KC_F2: read_from_radio(bus, settings, working); break;
            case KC_F3: after = load_from_disk(settings, working, files, file); break;
            case KC_F4: program_radio(bus, settings, working, files, 0); break;
            case KC_F5: after = save_to_disk(settings, working, files, file); break;
            case KC_F6: program_radio(bus, settings, working, files, PART_PROGRAM_OFFSET); break;
            case KC_ESC:
            case KC_F10: after = After::leave; break;
            default: invalid_key_show(); break;
        }
        if (after == After::leave) break;
    }
}

void srec_outcome_show(const SrecState& file) {
    if (!file.interactive) return;
    switch (file.srec_outcome) {
        case SrecOutcome::NONE: break;
        case SrecOutcome::LOADED: area_show(SREC_LOADED_TEXT, AREA_STATUS); break;
        case SrecOutcome::INVALID_RECORD: area_show(SREC_INVALID_TEXT, AREA_ERROR); break;
        case SrecOutcome::NO_DATA: area_show(SREC_NO_DATA_TEXT, AREA_ERROR); break;
        case SrecOutcome::CHECKSUMS_WRONG: report_radio_error(file.srec_verify, 0); break;
    }
}

void show_radio_pass(uint16_t pass) {
    char text[32];
    char digits[5];
    pass_format(pass, digits);
    std::snprintf(text, sizeof text, "%s%s", PASS_LABEL, digits);
    area_show(text, AREA_HEAD3);
}

int16_t confirm_programming() {
    return question_yes(CONFIRM_TEXT, CONFIRM_QUESTION) ? 0 : 1;
}

void codeplug_progress_show(int block, int blocks) {
    char text[32];
    progress_text(block, blocks, text, sizeof text);
    area_clear(AREA_STATUS2);
    area_show(text, AREA_STATUS2);
}

}  // namespace hx
