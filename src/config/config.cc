#include "config/config.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "platform/host_paths.h"

namespace hx {

namespace {

constexpr uint16_t PORT_BASES[] = {0x3F8, 0x2F8};  // COM1, COM2

struct WordCode {
    const char* word;
    int16_t code;
};

// Word-valued keys: the first entry whose word is anywhere in the line decides.
constexpr WordCode SWITCH_WORDS[] = {{"OFF", 0}};
constexpr int16_t SWITCH_OTHER = 1;
constexpr WordCode PORT_WORDS[] = {{"COM2", 2}};
constexpr int16_t PORT_OTHER = 1;
constexpr WordCode BAUD_RATE_WORDS[] = {{"BAUD_31250", RATE_31250},
                                        {"BAUD_9600", RATE_9600},
                                        {"BAUD_600", RATE_600},
                                        {"BAUD_300", RATE_300}};
constexpr int16_t BAUD_RATE_OTHER = RATE_1200;
constexpr WordCode CPLUG_BAUD_WORDS[] = {{"BAUD_31250", RATE_31250},
                                         {"BAUD_9600", RATE_9600},
                                         {"BAUD_1200", RATE_1200},
                                         {"BAUD_600", RATE_600},
                                         {"BAUD_300", RATE_300}};
constexpr int16_t CPLUG_BAUD_OTHER = RATE_9600;
constexpr WordCode COLOUR_WORDS[] = {{"LBLUE", 1}, {"WHITE", 2}};
constexpr int16_t COLOUR_OTHER = 0;
constexpr char CURSOR_ALTERNATE_LETTER = 'A';

constexpr const char* HELP_TAG = "hlp";
constexpr const char* DATA_TAG = "CPD";
constexpr int16_t PATH_IS_DIRECTORY = 0;
constexpr int16_t DATA_PATH_UNUSABLE = 2;

// Defaults of the hooks: no help directory, the data path left alone.
int16_t no_directory(const char*, const char*) {
    return 1;
}
int16_t data_path_kept(const char*, const char*) {
    return 0;
}
void data_path_kept_default() {}
int16_t help_path_ignored(const char*) {
    return 0;
}
void colour_scheme_ignored(int16_t) {}
void cursor_hide_mode_ignored(bool) {}

ConfigHooks default_hooks() {
    ConfigHooks h;
    h.path_check = no_directory;
    h.data_path_set = data_path_kept;
    h.data_path_default = data_path_kept_default;
    h.help_path_set = help_path_ignored;
    h.colour_scheme_set = colour_scheme_ignored;
    h.cursor_hide_mode_set = cursor_hide_mode_ignored;
    return h;
}

// The hooks the caller handed, each unset one by its default.
ConfigHooks hooks_completed(const ConfigHooks* given) {
    ConfigHooks h = default_hooks();
    if (given == nullptr) return h;
    if (given->path_check) h.path_check = given->path_check;
    if (given->data_path_set) h.data_path_set = given->data_path_set;
    if (given->data_path_default) h.data_path_default = given->data_path_default;
    if (given->help_path_set) h.help_path_set = given->help_path_set;
    if (given->colour_scheme_set) h.colour_scheme_set = given->colour_scheme_set;
    if (given->cursor_hide_mode_set) h.cursor_hide_mode_set = given->cursor_hide_mode_set;
    return h;
}

// One line of the file as read: its upper-cased text, the text as written
// (for values whose case counts) and whether it ends the file, with what
// its keys fill.
struct ConfigLine {
    const char* upper;
    const char* raw;
    bool last_of_file;
    Settings& settings;
    const ConfigHooks& hooks;
};

int16_t word_code(const char* line, const WordCode* words, std::size_t count, int16_t other) {
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strstr(line, words[i].word)) return words[i].code;
    }
    return other;
}

template <std::size_t N>
int16_t word_code(const ConfigLine& line, const WordCode (&words)[N], int16_t other) {
    return word_code(line.upper, words, N, other);
}

bool word_end(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

// The second blank-separated word of the line (a tab does not separate), from
// `text`. A value is taken when a blank or line end follows it, or when it
// ends the file; one cut off with the end of an over-long line is not.
std::string second_word(const ConfigLine& line, const char* text) {
    const char* p = line.upper;
    while (*p && !word_end(*p)) ++p;
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && !word_end(*p)) ++p;
    if (*p == '\0' && !line.last_of_file) return {};
    return std::string(text + (start - line.upper), static_cast<std::size_t>(p - start));
}

void key_checksums(const ConfigLine& line) {
    line.settings.checksums = word_code(line, SWITCH_WORDS, SWITCH_OTHER);
}

void key_reset_radio(const ConfigLine& line) {
    line.settings.reset_radio = word_code(line, SWITCH_WORDS, SWITCH_OTHER);
}

void key_serial_port(const ConfigLine& line) {
    line.settings.serial_port = word_code(line, PORT_WORDS, PORT_OTHER);
}

void key_baud_rate(const ConfigLine& line) {
    line.settings.baud_rate = word_code(line, BAUD_RATE_WORDS, BAUD_RATE_OTHER);
    line.settings.current_rate = line.settings.baud_rate;
}

void key_cplug_baud(const ConfigLine& line) {
    line.settings.cplug_baud = word_code(line, CPLUG_BAUD_WORDS, CPLUG_BAUD_OTHER);
}

void key_help_file_path(const ConfigLine& line) {
    std::string value = second_word(line, line.upper);
    if (line.hooks.path_check(value.c_str(), HELP_TAG) != PATH_IS_DIRECTORY) value.clear();
    line.hooks.help_path_set(value.c_str());
}

void key_data_file_path(const ConfigLine& line) {
    const std::string value = second_word(line, line.upper);
    if (line.hooks.data_path_set(value.c_str(), DATA_TAG) == DATA_PATH_UNUSABLE) {
        line.hooks.data_path_default();
    }
}

void key_screen_colour(const ConfigLine& line) {
    line.hooks.colour_scheme_set(word_code(line, COLOUR_WORDS, COLOUR_OTHER));
}

void key_cursor_mode(const ConfigLine& line) {
    line.hooks.cursor_hide_mode_set(std::strchr(line.upper, CURSOR_ALTERNATE_LETTER) != nullptr);
}

bool value_end(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

// The value of one of our own keys, from `text`: after the key's name, blanks
// or tabs and an optional "=", up to the next blank, tab or line end. The
// same rule as second_word for a value cut off by the end of a piece.
std::string own_value(const ConfigLine& line, const char* key, const char* text) {
    const char* p = line.upper + std::strlen(key);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '=') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (!value_end(*p)) ++p;
    if (*p == '\0' && !line.last_of_file) return {};
    return std::string(text + (start - line.upper), static_cast<std::size_t>(p - start));
}

constexpr const char* KEY_SERIAL_DEVICE = "SERIAL_DEVICE";
constexpr const char* KEY_VERIFY = "VERIFY";
constexpr const char* KEY_BACKUP_PATH = "BACKUP_PATH";

// A device path is a host path: its case is kept.
void key_serial_device(const ConfigLine& line) {
    line.settings.serial_device = own_value(line, KEY_SERIAL_DEVICE, line.raw);
}

// "verify ON" reads every programming back; anything else leaves it off.
void key_verify(const ConfigLine& line) {
    line.settings.verify = own_value(line, KEY_VERIFY, line.upper) == "ON" ? 1 : 0;
}

// A directory on the host (its case kept) or in the DOS form of the paths.
void key_backup_path(const ConfigLine& line) {
    line.settings.backup_path = own_value(line, KEY_BACKUP_PATH, line.raw);
}

constexpr const char* KEY_LOG_FILE = "LOG_FILE";

// The shop log: a file on the host, its case kept.
void key_log_file(const ConfigLine& line) {
    line.settings.log_file = own_value(line, KEY_LOG_FILE, line.raw);
}

constexpr const char* KEY_SEND_AHEAD = "SEND_AHEAD";
constexpr const char* KEY_ADAPTER_LATENCY = "ADAPTER_LATENCY";

// A whole number from low to high as the value of one of our own keys; a
// value that is none is said on standard error (the screen is not up yet)
// and leaves the setting as it was.
void number_value(const ConfigLine& line, const char* key, const char* name, long low, long high,
                  int16_t& setting) {
    const std::string value = own_value(line, key, line.upper);
    char* end = nullptr;
    errno = 0;
    const long v = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
    if (value.empty() || errno != 0 || *end != '\0' || v < low || v > high) {
        std::fprintf(stderr, "%s: %s wants a whole number from %ld to %ld; \"%s\" is ignored.\n",
                     CONFIG_FILE_NAME, name, low, high, value.c_str());
        return;
    }
    setting = static_cast<int16_t>(v);
}

void key_send_ahead(const ConfigLine& line) {
    number_value(line, KEY_SEND_AHEAD, "send_ahead", 0, SEND_AHEAD_MAX, line.settings.send_ahead);
}

void key_adapter_latency(const ConfigLine& line) {
    number_value(line, KEY_ADAPTER_LATENCY, "adapter_latency", 0, ADAPTER_LATENCY_MAX_MS,
                 line.settings.adapter_latency);
}

struct KeyRule {
    const char* name;  // as it must begin the upper-cased line
    void (*apply)(const ConfigLine& line);
};

// Tested in this order, every one on every line.
constexpr KeyRule KEYS[] = {
    {"CHECKSUMS", key_checksums},           {"RESET_RADIO", key_reset_radio},
    {"SERIAL_PORT", key_serial_port},       {"BAUD_RATE", key_baud_rate},
    {"CPLUG_BAUD", key_cplug_baud},         {"HELP_FILE_PATH", key_help_file_path},
    {"DATA_FILE_PATH", key_data_file_path}, {"SCREEN_COLOUR", key_screen_colour},
    {"CURSOR_MODE", key_cursor_mode},       {KEY_SERIAL_DEVICE, key_serial_device},
    {KEY_VERIFY, key_verify},               {KEY_BACKUP_PATH, key_backup_path},
    {KEY_SEND_AHEAD, key_send_ahead},       {KEY_ADAPTER_LATENCY, key_adapter_latency},
    {KEY_LOG_FILE, key_log_file},
};

void config_line(const char* raw, bool last_of_file, Settings& settings, const ConfigHooks& hooks) {
    char upper[CONFIG_LINE_BUFFER];
    std::size_t n = 0;
    for (; raw[n] != '\0' && n + 1 < sizeof upper; ++n) {
        const char c = raw[n];
        upper[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[n] = '\0';
    const ConfigLine line{upper, raw, last_of_file, settings, hooks};
    for (const KeyRule& key : KEYS) {
        if (std::strncmp(upper, key.name, std::strlen(key.name)) == 0) key.apply(line);
    }
}

bool regular_file(const std::string& name) { return host_regular_file(name); }

// A file that is there but cannot be opened counts as none, as before; the
// technician is told why on standard error (the screen is not up yet), since
// what follows, the defaults' port, would send them looking elsewhere.
void config_file_unreadable(const std::string& name, int error) {
    std::fprintf(stderr, "%s could not be read: %s. The default settings are used.\n",
                 name.c_str(), std::strerror(error));
}

// The file by its name, or else by the same name in any case; among several
// spellings the first in byte order, so the choice never depends on the
// directory's order. Only a regular file counts (a FIFO would hang the read).
FILE* config_file_open() {
    std::string name = CONFIG_FILE_NAME;
    if (!regular_file(name)) {
        name.clear();
        for (const std::string& entry : host_dir_names(".")) {
            if (strcasecmp(entry.c_str(), CONFIG_FILE_NAME) != 0) continue;
            if (!regular_file(entry)) continue;
            if (name.empty() || name > entry) name = entry;
        }
        if (name.empty()) return nullptr;
    }
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) config_file_unreadable(name, errno);
    return file;
}

// Whether nothing follows what has been read. A line that ends exactly at the
// end of the file leaves the end-of-file flag unset, so look.
bool at_end_of_file(FILE* file) {
    if (std::feof(file)) return true;
    const int next = std::getc(file);
    if (next == EOF) return true;
    std::ungetc(next, file);
    return false;
}

// One line of the file into line (CONFIG_LINE_BUFFER characters): it ends at
// LF, CR LF or a CR alone, and is handed on with LF as its line end. Of a line
// too long for the buffer the first 199 characters stay, without a line end
// (cut is set), and the rest is read and dropped: a key in it is never read as
// a line of its own. False at the end of the file.
bool config_line_get(FILE* file, char* line, bool& cut) {
    constexpr int ROOM = CONFIG_LINE_BUFFER - 1;
    int count = 0;
    int c = std::getc(file);
    if (c == EOF) return false;
    cut = false;
    for (; c != EOF; c = std::getc(file)) {
        if (c == '\n') break;
        if (c == '\r') {
            const int next = std::getc(file);
            if (next != '\n' && next != EOF) std::ungetc(next, file);
            break;
        }
        if (count < ROOM) {
            line[count++] = static_cast<char>(c);
        } else {
            cut = true;
        }
    }
    if (c != EOF && !cut) {
        if (count == ROOM) {
            cut = true;  // no room left for the line end
        } else {
            line[count++] = '\n';
        }
    }
    line[count] = '\0';
    return true;
}

void config_file_read(FILE* file, Settings& settings, const ConfigHooks& hooks) {
    char line[CONFIG_LINE_BUFFER];
    bool cut = false;
    // A cut line's last value was cut with it, so it never counts as ending
    // the file.
    while (config_line_get(file, line, cut))
        config_line(line, !cut && at_end_of_file(file), settings, hooks);
}

// The keys' defaults are the member initialisers of Settings, written there
// alone; the settings other layers keep get theirs through the hooks.
void settings_defaults(Settings& settings, const ConfigHooks& hooks) {
    settings = Settings{};
    hooks.help_path_set("");
    hooks.data_path_default();
    hooks.colour_scheme_set(0);
    hooks.cursor_hide_mode_set(false);
}

}  // namespace

int16_t config_read(Settings& settings, const ConfigHooks* given) {
    const ConfigHooks hooks = hooks_completed(given);
    settings_defaults(settings, hooks);

    int16_t result = CONFIG_READ;
    if (FILE* file = config_file_open()) {
        config_file_read(file, settings, hooks);
        std::fclose(file);
    } else {
        result = CONFIG_NO_FILE;
    }
    settings.port_base = PORT_BASES[settings.serial_port == 2 ? 1 : 0];
    return result;
}

void config_device_override(Settings& settings, const std::string& device) {
    if (!device.empty()) settings.serial_device = device;
}

}  // namespace hx
