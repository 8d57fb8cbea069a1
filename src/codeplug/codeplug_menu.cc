#include "codeplug/codeplug_menu.h"

#include <cstdio>
#include <string>

#include "codeplug/codeplug_backup.h"
#include "codeplug/codeplug_radio.h"
#include "codeplug/radio_error.h"
#include "codeplug/srec.h"
#include "config/settings.h"
#include "files/file_dialogs.h"
#include "link/radio_commands.h"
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

// The pass read and tested before every radio action; false when the action
// must end (the error already shown).
bool pass_accepted(uint16_t& pass) {
    LinkStatus status = codeplug_read_pass(pass);
    if (status != LINK_OK) {
        report_radio_error(status, 0);
        return false;
    }
    if (radio_pass_compatible(pass) == 0) {
        report_radio_error(RADIO_INCOMPATIBLE, pass);
        return false;
    }
    return true;
}

constexpr const char* UNINITIALISED_TEXT = "Codeplug data uninitialised";

// A transfer holds the program from its first character to its last, so the
// keys typed meanwhile were typed blind: dropped when the action ends (however
// it ends), they can neither hide its outcome nor answer a later question.
struct KeysTypedMeanwhileDropped {
    ~KeysTypedMeanwhileDropped() { key_discard_waiting(); }
};

// The progress line is on screen only while the codeplug itself moves.
struct ProgressShown {
    ProgressShown() { radio_progress_install(codeplug_progress_show); }
    ~ProgressShown() {
        radio_progress_install(nullptr);
        area_clear(AREA_STATUS2);
    }
};

void read_from_radio(WorkingCodeplug& working) {
    KeysTypedMeanwhileDropped typed_keys;
    uint16_t pass = 0;
    if (!pass_accepted(pass)) return;
    show_radio_pass(pass);
    area_show(READING_TEXT, AREA_STATUS);

    // The read replaces the image only when all 512 bytes arrived, so a
    // failure part-way leaves the technician's work as it was. Bytes taken
    // fill it whatever the status: wrong checksums are the radio's own.
    LinkStatus status;
    bool taken = false;
    {
        ProgressShown progress;
        status = codeplug_read_radio(working.image, &taken);
    }
    if (taken) working.filled = true;
    if (status != LINK_OK) {
        report_radio_error(status, 0);
    } else {
        area_show(READ_TEXT, AREA_STATUS);
    }
}

// The backup before the first write, when the configuration names a
// directory: false (the error shown) when it failed and nothing may be
// programmed; `name` gets the file's name.
bool backup_before_programming(std::string& name) {
    if (settings.backup_path.empty()) return true;
    area_show(BACKING_UP_TEXT, AREA_STATUS);
    BackupOutcome backup;
    {
        ProgressShown progress;
        backup = codeplug_backup(settings.backup_path);
    }
    if (backup.read != LINK_OK) {
        area_clear(AREA_STATUS);
        report_radio_error(backup.read, 0);
        area_show(BACKUP_NOT_READ_TEXT, AREA_ERROR2);
        return false;
    }
    if (backup.saved != FE_OK) {
        area_clear(AREA_STATUS);
        char text[RADIO_ERROR_TEXT_SIZE];
        std::snprintf(text, sizeof text, "%s %d", BACKUP_NOT_SAVED_TEXT, backup.saved);
        area_show(text, AREA_ERROR);
        area_show(NOT_PROGRAMMED_TEXT, AREA_ERROR2);
        return false;
    }
    name = backup.name;
    return true;
}

void program_radio(WorkingCodeplug& working, uint16_t offset) {
    // Zeros that were never read, loaded or edited would wipe the radio's
    // codeplug and still pass every check.
    if (!working.filled) {
        area_show(UNINITIALISED_TEXT, AREA_ERROR);
        return;
    }
    KeysTypedMeanwhileDropped typed_keys;
    uint16_t pass = 0;
    if (!pass_accepted(pass)) return;
    key_discard_waiting();  // the question is answered only once it is asked
    if (confirm_programming() != 0) return;
    show_radio_pass(pass);
    std::string backup_name;
    if (!backup_before_programming(backup_name)) return;
    area_show(PROGRAMMING_TEXT, AREA_STATUS);

    LinkStatus status;
    ProgramReport report;
    const bool verify = settings.verify != 0;
    {
        ProgressShown progress;
        status = codeplug_program_radio(working.image, offset, verify, report);
    }
    if (status != LINK_OK) {
        area_clear(AREA_STATUS);
        report_radio_error(status, report.verify_address);
        if (report.writing_started) area_show(PARTLY_PROGRAMMED_SHORT_TEXT, AREA_ERROR2);
        return;
    }
    area_show(PROGRAMMED_TEXT, AREA_STATUS);
    // The second status line carries the rest: the verify and the backup.
    std::string more = verify ? VERIFIED_TEXT : "";
    if (!backup_name.empty()) more += (more.empty() ? "Backup " : " - backup ") + backup_name;
    if (!more.empty()) area_show(more.c_str(), AREA_STATUS2);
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

After load_from_disk(WorkingCodeplug& working, FileDialogState& files, SrecState& file) {
    help_topic = HELP_TOPIC_LOAD;
    dialog_title_show(LOAD_TITLE);
    srec_load_begin(file);
    // The dialog may load several files before it is left. Each file starts
    // from zeros, so that a partial file never keeps cells of the one before,
    // and each that reports "File successfully read" is taken at once, so
    // that a later failed load cannot undo it.
    bool file_started = false;
    const LineReader reader = [&](const char* line, int16_t end_of_file) {
        if (!file_started) {
            file_started = true;
            srec_load_begin(file);
        }
        int16_t result = srec_read_line(file, line, end_of_file);
        if (end_of_file || result != 1) {
            file_started = false;
            srec_outcome_show(file);
            if (end_of_file && result == 1 && file.load_ok == 1) {
                working.image = file.file_image;
                working.filled = true;
            }
        }
        return result;
    };
    int16_t k = load_dialog(files, CODEPLUG_FILE_TAG, reader);
    return dialog_ended(k);
}

After save_to_disk(const WorkingCodeplug& working, FileDialogState& files, SrecState& file) {
    help_topic = HELP_TOPIC_SAVE;
    file.file_image = working.image;
    if (settings.checksums) codeplug_fix_checksums(file.file_image);
    dialog_title_show(SAVE_TITLE);
    int16_t k = save_dialog(files, CODEPLUG_FILE_TAG, srec_writer(file));
    area_clear(AREA_PROMPT);
    return dialog_ended(k);
}

}  // namespace

void codeplug_menu(WorkingCodeplug& working, FileDialogState& files, SrecState& file) {
    const ScreenVisit visit(CODEPLUG_MENU_VISIT);
    menu_show(CODEPLUG_MENU);
    for (;;) {
        int16_t k = menu_choose();
        After after = After::stay;
        switch (k) {
            case KC_F2: read_from_radio(working); break;
            case KC_F3: after = load_from_disk(working, files, file); break;
            case KC_F4: program_radio(working, 0); break;
            case KC_F5: after = save_to_disk(working, files, file); break;
            case KC_F6: program_radio(working, PART_PROGRAM_OFFSET); break;
            case KC_ESC:
            case KC_F10: after = After::leave; break;
            default: invalid_key_show(); break;
        }
        if (after == After::leave) break;
    }
}

void srec_outcome_show(const SrecState& file) {
    if (file.interactive != 1) return;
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
