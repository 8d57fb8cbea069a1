#include "app/unattended.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/console.h"
#include "codeplug/codeplug_image.h"
#include "codeplug/codeplug_menu.h"
#include "codeplug/codeplug_radio.h"
#include "codeplug/program_mode.h"
#include "codeplug/radio_error.h"
#include "codeplug/srec.h"
#include "files/file_errors.h"
#include "files/file_ops.h"
#include "files/files_state.h"
#include "link/radio_commands.h"

namespace hx {

namespace {

bool progress_shown = false;

// Which block is on the bus, on standard error when a person watches it.
void progress_to_terminal(int block, int blocks) {
    char text[40];
    progress_text(block, blocks, text, sizeof text);
    std::fprintf(stderr, "\r%s", text);
    std::fflush(stderr);
    progress_shown = true;
}

void progress_end() {
    if (progress_shown) std::fputs("\n", stderr);
    progress_shown = false;
}

}  // namespace

int unattended_program(const char* name) {
    interactive = 0;

    // The entry field holds 63 characters; a longer name is refused rather
    // than cut to some other file's name.
    if (std::strlen(name) > DATA_PATH_MAX) {
        console_write(numbered_message(MSG_LOAD_FAILED, FE_PATH_TOO_LONG) + "\n");
        return EXIT_LOAD_FAILED;
    }
    file_field = name;

    srec_load_begin();
    FileError loaded = file_load(CODEPLUG_FILE_TAG, srec_read_line);
    if (loaded != FE_OK) {
        console_write(numbered_message(MSG_LOAD_FAILED, loaded) + "\n");
        return EXIT_LOAD_FAILED;
    }
    // Nothing is sent for a file without codeplug data: its zeros would pass
    // every check and wipe the radio's codeplug.
    if (load_ok == 0 && srec_data_seen == 0) {
        console_write(std::string(SREC_NO_DATA_TEXT) + "\n");
        return EXIT_LOAD_FAILED;
    }
    if (load_ok == 0) {
        char text[RADIO_ERROR_TEXT_SIZE];
        if (radio_error_text(codeplug_verify(file_image), 0, text, sizeof text))
            console_write(std::string(text) + "\n");
        return EXIT_CHECKSUM_FAILED;
    }

    if (isatty(STDERR_FILENO)) radio_progress_install(progress_to_terminal);
    LinkStatus programmed = codeplug_program_radio(file_image, 0);
    radio_progress_install(nullptr);
    progress_end();
    if (programmed != LINK_OK) {
        console_write(numbered_message(MSG_PROGRAM_FAILED, programmed) + "\n");
        return EXIT_PROGRAMMING_FAILED;
    }
    console_write(std::string(MSG_PROGRAMMED) + "\n");
    return 0;
}

}  // namespace hx
