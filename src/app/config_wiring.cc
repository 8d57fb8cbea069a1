/*
 * Binds the configuration's setters to the layers that keep the values: the lambdas carry the file
 * dialog or help viewer by reference, since the hooks' own signatures have no room for that state.
 */
#include "app/config_wiring.h"

#include "files/file_checks.h"
#include "ui/screen.h"

namespace hx {

ConfigHooks program_config_hooks(FileDialogState& files, HelpViewer& help) {
    ConfigHooks hooks;
    hooks.path_check = [](const char* path, const char* tag) { return path_check(path, tag); };
    hooks.data_path_set = [&files](const char* path, const char* tag) {
        return data_path_set(files, path, tag);
    };
    hooks.data_path_default = [&files] { data_path_default(files); };
    hooks.help_path_set = [&help](const char* path) { return help_path_set(help.files, path); };
    // Needs no captured object, so the function itself is stored.
    hooks.colour_scheme_set = colour_scheme_set;
    hooks.cursor_hide_mode_set = cursor_hide_mode_set;
    return hooks;
}

}  // namespace hx
