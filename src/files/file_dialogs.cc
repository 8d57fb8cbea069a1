#include "files/file_dialogs.h"

#include "files/file_checks.h"
#include "files/file_errors.h"
#include "files/file_field.h"
#include "files/open_reason.h"
#include "files/path_text.h"
#include "ui/field.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace hx {

namespace {

const FkeyLabels LOAD_LABELS = {
    {"HELP", "DIRECTORY", "CANCEL", "CLEAR", "", "", "LOAD", "", ""},
    {"", "", "", "", "", "", "", "", ""},
};
const FkeyLabels SAVE_LABELS = {
    {"HELP", "DIRECTORY", "CANCEL", "CLEAR", "", "SAVE", "", "", ""},
    {"", "", "", "", "", "", "", "", ""},
};

const char* const LABEL_LOAD = "Load File:";
const char* const LABEL_SAVE = "Save File: ";
const char* const LABEL_DIRECTORY = "Directory:";
const char* const HINT_NAME = "Enter pathname and filename";
const char* const HINT_LENGTH = "Filename is maximum of 8 characters";
const char* const QUESTION_OVERWRITE = "Overwrite existing file? (Y/N)";
const char* const TEXT_SAVED = "File successfully saved";

constexpr int16_t LABEL_ROW = 18;

void label_show(const char* label) { text_show_normal(LABEL_ROW, 0, label); }

void save_hints_show() {
    area_show(HINT_NAME, AREA_PROMPT1);
    area_show(HINT_LENGTH, AREA_PROMPT2);
}

// One edit of the dialogs' field, the cursor on its last character.
int16_t field_edit_once(std::string& file_field) {
    CharSet filename_set;  // a few entries, made for each edit: no state kept between them
    charset_filename(filename_set);
    if (file_field.empty()) file_field.assign(1, ' ');
    int16_t pos = static_cast<int16_t>(file_field.size() - 1);
    return field_edit(FIELD_ROW, FIELD_COL, pos, FIELD_TYPE_MAX, file_field, filename_set);
}

bool is_move_key(int16_t k) { return k == KC_TAB || k == KC_SHIFT_TAB || k == KC_DOWN || k == KC_UP; }

void move_highlight(FileDialogState& files, int16_t k, const NameTable& table, int16_t count) {
    // With nothing listed, the last index passed on below would be -1.
    if (count <= 0) return;
    selection_move(files, k, static_cast<int16_t>(count - 1));
    selection_take(files, table);
}

// KC_EXIT_REQUEST leaves the loops like F10 and Esc, and the dialogs pass it on to their caller.
bool ends_entry(int16_t k) { return k == KC_F2 || k == KC_F10 || k == KC_ESC || k == KC_EXIT_REQUEST; }

// The opening shared by both dialogs: the listing on the directory of the
// last file used, the field on the file itself.
void dialog_open_state(FileDialogState& files, int16_t& count) {
    files.list_spec = files.data_file_path;
    files.list_dir = files.data_file_path;
    list_dir_derive(files, true);
    files.file_field = files.data_file_path + " ";
    // Saving the opening text lets F3 bring it back even before any text has passed a check.
    files.file_field_saved = files.file_field;
    files.list_selection = -1;
    count = 0;
}

void field_restore_saved(FileDialogState& files, bool cut_patterns) {
    // Must come before the assignment, because the number of blanks is the length of the text
    // still on the screen; a shorter saved text would leave the old tail behind.
    field_blank(files.file_field);
    files.file_field = files.file_field_saved;
    if (cut_patterns && has_wildcard(files.file_field)) field_cut_to_directory(files.file_field);
}

// Why the file did not open, on the second message line below the error.
void open_reason_show(const std::string& field, const std::string& tag) {
    const std::string reason =
        file_open_reason(without_trailing_blanks(field) + "." + tag);
    if (!reason.empty()) area_show(reason.c_str(), AREA_ERROR2);
}

}  // namespace

int16_t load_name_entry(FileDialogState& files, const std::string& tag, NameTable& table,
                        int16_t& count, const LineReader& reader) {
    label_show(LABEL_LOAD);
    for (;;) {
        int16_t k = field_edit_once(files.file_field);
        if (k == KC_ENTER) {
            FileError e = load_name_check(files.file_field, tag);
            if (e != FE_OK) {
                file_error_show(e);
                continue;
            }
            files.file_field_saved = files.file_field;
            e = file_load(files.file_field, tag, reader);
            if (e == FE_OK) {
                files.data_file_path = without_trailing_blanks(files.file_field);
            } else if (e != FE_READ) {  // the reader has shown its own message
                file_error_show(e);
                if (e == FE_OPEN) open_reason_show(files.file_field, tag);
            }
        } else if (is_move_key(k)) {
            move_highlight(files, k, table, count);
        } else if (k == KC_F3) {
            field_restore_saved(files, true);
        } else if (ends_entry(k) || k == KC_F7) {
            return k;
        } else {
            file_error_show(FE_INVALID_KEY);
        }
    }
}

int16_t save_name_entry(FileDialogState& files, const std::string& tag, NameTable& table,
                        int16_t& count, const LineWriter& writer) {
    label_show(LABEL_SAVE);
    for (;;) {
        int16_t k = field_edit_once(files.file_field);
        if (k == KC_ENTER) {
            FileError e = save_name_check(files.file_field, tag);
            // FE_EXISTS is let through because the question below answers it; every other error
            // sends the user back to the field.
            if (e != FE_OK && e != FE_EXISTS) {
                file_error_show(e);
                continue;
            }
            files.file_field_saved = files.file_field;
            if (e == FE_EXISTS) {
                area_clear(AREA_PROMPT);
                int16_t answer = 0;
                bool yes = question_yes(QUESTION_OVERWRITE, nullptr, key_command, &answer);
                area_clear(AREA_PROMPT);
                // Esc is tested before the yes or no, so it ends the whole dialog instead of
                // counting as a refusal to overwrite.
                if (answer == KC_ESC) return KC_ESC;
                if (!yes) {
                    // The question was shown in the prompt area, so after a no the hints have to
                    // be drawn again before editing goes on.
                    save_hints_show();
                    continue;
                }
            }
            e = file_save(files.file_field, tag, writer);
            if (e == FE_OK) {
                area_show(TEXT_SAVED, AREA_STATUS);
                files.data_file_path = without_trailing_blanks(files.file_field);
            } else {
                file_error_show(e);
            }
        } else if (is_move_key(k)) {
            move_highlight(files, k, table, count);
        } else if (k == KC_F3) {
            field_restore_saved(files, true);
        } else if (ends_entry(k) || k == KC_F6) {
            return k;
        } else {
            file_error_show(FE_INVALID_KEY);
        }
    }
}

int16_t directory_entry(FileDialogState& files, const std::string& tag, NameTable& table,
                        int16_t& count, DialogKind kind) {
    // The two keys swap roles with the kind: in the load dialog F7 returns to the name loop and F6
    // is refused, in the save dialog the other way round.
    const int16_t to_name_entry = kind == DialogKind::LOAD ? KC_F7 : KC_F6;
    const int16_t other_dialogs_key = kind == DialogKind::LOAD ? KC_F6 : KC_F7;
    label_show(LABEL_DIRECTORY);
    for (;;) {
        int16_t k = field_edit_once(files.file_field);
        if (k == KC_ENTER) {
            FileError e = dir_spec_check(files.file_field, tag);
            if (e != FE_OK) {
                file_error_show(e);
                continue;
            }
            files.file_field_saved = files.file_field;
            files.list_spec = files.file_field;
            // The old index belongs to the listing about to be replaced, so the highlight is
            // dropped before the new one is made.
            files.list_selection = -1;
            list_dir_derive(files, false);  // the pattern stays as typed
            // Esc during the listing ends the dialog; after any other result the user stays in
            // this loop with the new table and count.
            if (dir_list(files, tag, table, count) == KC_ESC) return KC_ESC;
        } else if (is_move_key(k)) {
            move_highlight(files, k, table, count);
        } else if (k == KC_F3) {
            field_restore_saved(files, false);
        } else if (k == to_name_entry) {
            // A pattern cannot be a file name, so only its directory goes along to the name loop.
            // The blanking comes first, while the field still has its full length.
            if (has_wildcard(files.file_field)) {
                field_blank(files.file_field);
                field_cut_to_directory(files.file_field);
            }
            return k;
        } else if (k == other_dialogs_key) {
            file_error_show(FE_INVALID_KEY);
        } else if (ends_entry(k)) {
            return k;
        } else {
            file_error_show(FE_INVALID_KEY);
        }
    }
}

int16_t load_dialog(FileDialogState& files, const std::string& tag, const LineReader& reader) {
    // The names live only as long as this call, while the field, paths and highlight stay in
    // files. Both loops receive the same table and count, so a listing made by the directory loop
    // is the one the name loop moves through.
    NameTable table;
    int16_t count = 0;
    fkey_bar_show(LOAD_LABELS);
    area_clear(AREA_WORK);
    dialog_open_state(files, count);
    int16_t k = dir_list(files, tag, table, count);
    if (k == KC_ESC) return k;
    k = load_name_entry(files, tag, table, count, reader);
    // For example, F2 from the name loop enters directory_entry, its F7 comes back to
    // load_name_entry, and F10 from either one returns to the caller.
    for (;;) {
        if (k == KC_F7)
            k = load_name_entry(files, tag, table, count, reader);
        else if (k == KC_F2)
            k = directory_entry(files, tag, table, count, DialogKind::LOAD);
        else
            return k;  // KC_F10 or KC_ESC
    }
}

int16_t save_dialog(FileDialogState& files, const std::string& tag, const LineWriter& writer) {
    NameTable table;
    int16_t count = 0;
    area_clear(AREA_PROMPT);
    save_hints_show();
    area_clear(AREA_WORK);
    // Must precede dir_list, which works on the directory and pattern set here.
    dialog_open_state(files, count);
    fkey_bar_show(SAVE_LABELS);
    int16_t k = dir_list(files, tag, table, count);
    if (k == KC_ESC) return k;
    k = save_name_entry(files, tag, table, count, writer);
    for (;;) {
        if (k == KC_F6)
            k = save_name_entry(files, tag, table, count, writer);
        else if (k == KC_F2)
            k = directory_entry(files, tag, table, count, DialogKind::SAVE);
        else
            return k;  // KC_F10 or KC_ESC
    }
}

}  // namespace hx
