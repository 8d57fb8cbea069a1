// Unattended programming: the codeplug file named on the command line is
// loaded and programmed into the radio; every outcome is printed on standard
// output with a line end, and the exit status tells a script what happened.
// Nothing is drawn on the screen.
#pragma once

namespace hx {

constexpr int EXIT_LOAD_FAILED = 3;         // the file could not be loaded, or holds no codeplug data
constexpr int EXIT_CHECKSUM_FAILED = 4;     // its codeplug checksums are wrong
constexpr int EXIT_PROGRAMMING_FAILED = 5;  // the radio did not take it

constexpr const char* MSG_LOAD_FAILED = "File access failed.  Error : ";
constexpr const char* MSG_PROGRAM_FAILED = "Communications failed.  Error : ";
constexpr const char* MSG_PROGRAMMED = "Radio successfully programmed";

// Programs NAME.CPD (NAME in DOS form, without its extension); the exit status.
int unattended_program(const char* name);

}  // namespace hx
