/*
 * Turns the dialogs' list_spec into a directory search, pages the results into a NameTable and
 * moves a highlight over them. dir_list drives the listing: dir_search_start settles pattern and
 * mode and fetches the first match, then dir_page_fill and dir_page_show alternate until the
 * search runs out or the user declines more. The running search lives in files.search, which holds
 * the next entry not yet examined. selection_move and selection_take then work on the listed page,
 * joining the chosen name to the list_dir that list_dir_derive computes.
 */
#include "files/dir_list.h"

#include <algorithm>
#include <cstring>

#include "files/file_errors.h"
#include "files/file_field.h"
#include "files/files_state.h"
#include "files/path_text.h"
#include "platform/dosfs.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace hx {

namespace {

constexpr uint8_t MASK_WITH_DIRECTORIES = DOSATTR_DIRECTORY;
constexpr int16_t HELD_BACK = NAME_TABLE_SIZE - 1;  // the 50th entry waits for the next page
constexpr std::size_t ENTRY_NAME_PLACES = 12;       // positions 4-15

const char* const TEXT_LISTED = "Listed Directory:";
const char* const TEXT_HELD_BACK = "........";
const char* const TEXT_MORE = " More files Y/N";
const char* const TEXT_DIRECTORY_LABEL = "Directory:";

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool ends_with_tag(const std::string& name, const std::string& suffix) {
    if (name.size() <= suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (fold(name[name.size() - suffix.size() + i]) != fold(suffix[i])) return false;
    return true;
}

void entry_blank(NameTable& table, int i) {
    table.entry[i].fill(' ');
    table.entry[i][NAME_ENTRY_LENGTH] = '\0';
    table.name[i].clear();
}

void entry_set(NameTable& table, int i, bool directory, const std::string& name) {
    // Blanking comes first because memcpy adds no terminator; twelve characters from position 4
    // end just before the zero at 16.
    entry_blank(table, i);
    auto& e = table.entry[i];
    e[1] = '-';
    if (directory) e[3] = '\\';
    std::memcpy(e.data() + 4, name.data(), std::min(name.size(), ENTRY_NAME_PLACES));
    table.name[i] = name;
}

// Whether the search's current entry belongs in the listing, and as what.
bool entry_qualifies(int16_t mode, const DosFind& f, const std::string& tag, bool& directory,
                     std::string& shown) {
    if (f.attr == DOSATTR_DIRECTORY) {
        if (f.name.size() == 1 || f.name == "..") return false;
        if (mode == LIST_WITHOUT_EXTENSION && f.name.find('.') != std::string::npos) return false;
        directory = true;
        shown = f.name;
        return true;
    }
    if (mode == LIST_WITH_EXTENSION) return false;
    std::string suffix = "." + tag;
    if (!ends_with_tag(f.name, suffix)) return false;
    directory = false;
    shown = f.name.substr(0, f.name.size() - suffix.size());
    return true;
}

void show_listed_heading(const std::string& list_spec) {
    text_show_normal(5, 0, TEXT_LISTED);
    text_show_normal(6, 0, list_spec.substr(0, VideoPage::COLS).c_str());
}

int16_t slot_row(int16_t p) { return static_cast<int16_t>(LIST_FIRST_ROW + p / LIST_PER_ROW); }
int16_t slot_col(int16_t p) { return static_cast<int16_t>(LIST_COLUMN_WIDTH * (p % LIST_PER_ROW)); }

}  // namespace

void list_dir_derive(FileDialogState& files, bool first) {
    files.list_spec = without_trailing_blanks(files.list_spec);
    files.list_dir = files.list_spec;
    if (files.list_spec.size() == 3) {
        files.list_dir = files.list_spec.substr(0, 2);
        return;
    }
    bool wild = has_wildcard(files.list_spec);
    if (!wild) {
        DosFind f;
        if (dosfs().find_first(files.list_spec, MASK_WITH_DIRECTORIES, f) && f.attr == DOSATTR_DIRECTORY) return;
    }
    std::size_t cut = files.list_dir.rfind('\\');
    if (cut == std::string::npos) return;
    files.list_dir.resize(cut);
    // An opening dialog drops the last part but keeps a root's backslash: C:\RADIO becomes C:\,
    // with cut 2 raised to 3.
    if (!wild && first) files.list_spec.resize(cut == 2 && files.list_spec[1] == ':' ? 3 : cut);
}

int16_t dir_search_start(FileDialogState& files, const std::string& tag) {
    std::string pattern = without_trailing_blanks(files.list_spec);
    std::string last = path_last_part(pattern);
    std::size_t dot = last.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : last.substr(dot + 1, 3);
    int16_t mode = 0;

    if (pattern.size() == 3) {
        pattern += "*.*";
        mode = LIST_DIRECTORY;
    }
    if (!ext.empty() && ext[0] == '*') mode = LIST_DIRECTORY;
    // Without wildcards three cases are tried in turn: an existing directory is listed whole, a
    // name found only once the tag is added becomes the pattern, and a name not found at all lists
    // its parent, so C:\DATA\NONE searches C:\DATA\*.*.
    if (!has_wildcard(pattern)) {
        DosFind f;
        std::string typed = pattern;
        if (dosfs().find_first(pattern, MASK_WITH_DIRECTORIES, f)) {
            if (f.attr == DOSATTR_DIRECTORY) {
                pattern += "\\*.*";
                mode = LIST_DIRECTORY;
            }
        } else if (dosfs().find_first(pattern + "." + tag, 0, f)) {
            pattern += "." + tag;  // that one data file
            mode = LIST_DIRECTORY;
        } else {
            std::size_t cut = typed.rfind('\\');
            pattern = cut == std::string::npos ? std::string("*.*") : typed.substr(0, cut) + "\\*.*";
            mode = LIST_DIRECTORY;  // the parent directory
        }
    }
    // What is left has no mode yet: R* becomes R*.* and lists dotless directories and data files,
    // while R*.X keeps its pattern and lists directories only.
    if (mode == 0) {
        if (last.find('.') != std::string::npos) {
            mode = LIST_WITH_EXTENSION;
        } else {
            pattern += ".*";
            mode = LIST_WITHOUT_EXTENSION;
        }
    }

    files.search = DirSearch{};
    files.search.mode = mode;
    if (!dosfs().find_first(pattern, MASK_WITH_DIRECTORIES, files.search.find)) return 1;
    files.search.has_entry = true;
    return 0;
}

void dir_page_fill(FileDialogState& files, NameTable& table, int16_t& count, const std::string& tag) {
    // count also carries state between pages: 50 on entry means the last slot was held back, so it
    // opens the new page in slot 0 and is not lost.
    if (count == NAME_TABLE_SIZE) {
        table.entry[0] = table.entry[HELD_BACK];
        table.name[0] = table.name[HELD_BACK];
        for (int i = 1; i < NAME_TABLE_SIZE; ++i) entry_blank(table, i);
        count = 1;
    } else {
        for (int i = 0; i < NAME_TABLE_SIZE; ++i) entry_blank(table, i);
        count = 0;
    }
    // Entries come in the order the search yields them; the listing never sorts.
    while (count < NAME_TABLE_SIZE && files.search.has_entry) {
        bool directory;
        std::string shown;
        if (entry_qualifies(files.search.mode, files.search.find, tag, directory, shown)) entry_set(table, count++, directory, shown);
        // Stepping on before the loop test leaves the next unexamined entry in search.find, where
        // the following page resumes.
        files.search.has_entry = dosfs().find_next(files.search.find);
    }
    // Fifty entries make two pages, 49 shown and the last one waiting; 49 entries give no prompt.
    files.search.more = count == NAME_TABLE_SIZE;
}

void dir_page_show(const FileDialogState& files, const NameTable& table, int16_t count) {
    area_clear(AREA_WORK);
    show_listed_heading(files.list_spec);
    int16_t shown = std::min<int16_t>(count, HELD_BACK);
    for (int16_t i = 0; i < shown; ++i) text_show_normal(slot_row(i), slot_col(i), table.entry[i].data());
    if (count == NAME_TABLE_SIZE) text_show_normal(slot_row(HELD_BACK), slot_col(HELD_BACK), TEXT_HELD_BACK);
}

int16_t dir_list(FileDialogState& files, const std::string& tag, NameTable& table, int16_t& count) {
    int16_t answer = 0;
    // A listing ended early leaves more set; without this reset the next call would go on with the
    // old search.
    files.search.more = false;
    for (;;) {
        if (!files.search.more && dir_search_start(files, tag) != 0) {
            area_clear(AREA_WORK);
            count = 0;
            show_listed_heading(files.list_spec);
            break;
        }
        dir_page_fill(files, table, count, tag);
        dir_page_show(files, table, count);
        if (!files.search.more) break;
        // A one-line question, lenient: any key but Y ends the paging. The
        // empty second line blanks the whole prompt area while it is asked.
        if (!question_yes(TEXT_MORE, "", key_command, &answer)) break;
    }
    text_show_normal(18, 0, TEXT_DIRECTORY_LABEL);
    // Trimming also keeps a later call from taking 50 for a held-back entry of this listing.
    if (count == NAME_TABLE_SIZE) count = HELD_BACK;  // the held-back entry cannot be selected
    return answer;
}

void selection_move(FileDialogState& files, int16_t direction, int16_t last) {
    if (last < 0) return;
    if (direction != KC_TAB && direction != KC_SHIFT_TAB && direction != KC_DOWN && direction != KC_UP)
        return;
    int16_t p = files.list_selection;
    // With nothing selected yet there is no highlight to remove; Tab and Down begin at the first
    // entry, the other two at the last.
    if (p < 0 || p > last) {
        files.list_selection = (direction == KC_TAB || direction == KC_DOWN) ? 0 : last;
        return;
    }
    // Only the old highlight is removed here; selection_take draws the new one, so it has to
    // follow the move.
    span_normal(slot_row(p), slot_col(p), static_cast<int16_t>(slot_col(p) + LIST_HIGHLIGHT_WIDTH - 1));
    int16_t column = p % LIST_PER_ROW;
    switch (direction) {
    case KC_TAB:
        // Tab wraps within its row, even a short one: with last 11, slot 11 goes to 10 and slot 9
        // to 5.
        p = (column == LIST_PER_ROW - 1 || p == last) ? p - column : p + 1;
        break;
    case KC_SHIFT_TAB:
        if (column != 0)
            p = p - 1;
        else
            p = p + LIST_PER_ROW - 1 > last ? last : p + LIST_PER_ROW - 1;
        break;
    case KC_DOWN:
        p = p + LIST_PER_ROW <= last ? p + LIST_PER_ROW : column;
        break;
    case KC_UP:
        if (p >= LIST_PER_ROW) {
            p = p - LIST_PER_ROW;
        } else {
            // Up from the top row aims at the bottom row and falls back one row if that slot is
            // empty: with last 11, slot 3 gives 13, then 8.
            p = (last / LIST_PER_ROW) * LIST_PER_ROW + p;
            if (p > last) p = p - LIST_PER_ROW;
        }
        break;
    }
    files.list_selection = p;
}

void selection_take(FileDialogState& files, const NameTable& table) {
    int16_t p = files.list_selection;
    if (p < 0 || p >= NAME_TABLE_SIZE) return;
    span_inverse(slot_row(p), slot_col(p), static_cast<int16_t>(slot_col(p) + LIST_HIGHLIGHT_WIDTH - 1));
    field_blank(files.file_field);
    std::string name = table.name[p];
    if (name.empty()) name = without_trailing_blanks(std::string(table.entry[p].data() + 4));
    name += ' ';
    // The sum covers directory, backslash, name and the trailing blank; a path that is too long
    // leaves the field as field_blank left it.
    if (files.list_dir.size() + 1 + name.size() > static_cast<std::size_t>(FIELD_TYPE_MAX)) {
        file_error_show(FE_BAD_DIRECTORY);
        return;
    }
    files.file_field = files.list_dir + "\\" + name;
}

}  // namespace hx
