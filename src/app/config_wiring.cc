#include "app/config_wiring.h"

#include "files/file_checks.h"
#include "help/help_files.h"
#include "ui/screen.h"

namespace hx {

namespace {

int16_t path_check_text(const char* path, const char* tag) { return path_check(path, tag); }
int16_t data_path_set_text(const char* path, const char* tag) { return data_path_set(path, tag); }

const ConfigHooks PROGRAM_CONFIG_HOOKS = {
    path_check_text, data_path_set_text,  data_path_default,
    help_path_set,   colour_scheme_set,   cursor_hide_mode_set,
};

}  // namespace

const ConfigHooks& program_config_hooks() { return PROGRAM_CONFIG_HOOKS; }

}  // namespace hx
