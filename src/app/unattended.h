// Unattended work from the command line, on the bus session and the settings
// the entry point hands it: programming the codeplug file named
// there into the radio (with its verify and backup when asked for) and
// reading the radio into a file. Every outcome is one line on standard output
// naming the file it concerns; the exit status (app/exit_status.h) tells a
// script what happened. Nothing is drawn on the screen and nothing depends on
// the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/exit_status.h"
#include "app/options.h"
#include "codeplug/codeplug_image.h"
#include "codeplug/codeplug_radio.h"
#include "codeplug/shop_log.h"
#include "codeplug/srec.h"
#include "config/settings.h"
#include "link/link_status.h"

namespace hx {

constexpr const char* MSG_LOAD_FAILED = "File access failed.  Error : ";
constexpr const char* MSG_PROGRAM_FAILED = "Communications failed.  Error : ";
constexpr const char* MSG_PROGRAMMED = "Radio successfully programmed";
constexpr const char* MSG_PROGRAMMED_VERIFIED = "Radio successfully programmed and verified";
constexpr const char* MSG_READ = "Radio successfully read";
constexpr const char* MSG_READ_FAILED = "Radio read failed.  Error : ";
constexpr const char* MSG_FILE_EXISTS = "File exists - not replaced without --force";
constexpr const char* MSG_BACKUP_SAVED = "Backup of the radio's codeplug saved";
constexpr const char* MSG_BACKUP_READ_FAILED = "Backup failed, radio not read.  Error : ";
constexpr const char* MSG_BACKUP_SAVE_FAILED = "Backup not saved.  Error : ";
constexpr const char* MSG_NOT_PROGRAMMED = "Radio not programmed";
// What is found wrong before the radio is contacted.
constexpr const char* MSG_BACKUP_DIR_MISSING = "Backup directory does not exist";
constexpr const char* MSG_BACKUP_DIR_NOT_DIR = "Backup path is not a directory";
constexpr const char* MSG_BACKUP_DIR_UNWRITABLE = "Backup directory cannot be written";
constexpr const char* MSG_LOG_UNUSABLE = "Shop log cannot be opened for appending: ";
constexpr const char* MSG_READ_NOT_DONE = "Radio not read";
// After the ranges of the codeplug a file does not give: "B640-B7FF not in ...".
constexpr const char* MSG_NOT_IN_FILE = " not in the file - radio not programmed";
constexpr const char* MSG_READ_NOT_SAVED =
    "Radio read, then communications failed - file not saved.  Error : ";
// A run that SIGTERM or SIGHUP ended before its outcome.
constexpr const char* MSG_INTERRUPTED = "Interrupted by a signal";
constexpr const char* MSG_INTERRUPTED_NOT_PROGRAMMED =
    "Interrupted by a signal - radio not programmed";
constexpr const char* MSG_INTERRUPTED_NOT_SAVED = "Interrupted by a signal - file not saved";
// What tidying up after a stopped fleet member found; the rate follows.
constexpr const char* MSG_TIDY_AT_NORMAL = "Radio at the normal rate";
constexpr const char* MSG_TIDY_PUT_BACK = "Radio put back at the normal rate";
constexpr const char* MSG_TIDY_NOT_FOUND = "Radio answers at no rate - switch it off and on";

// The name as the file layer takes it: without its extension. A name given
// with ".CPD" is taken without it when that file exists and NAME.CPD.CPD
// does not (or always, for a file about to be written).
std::string unattended_file_name(const std::string& given, bool for_writing);

// Programs NAME.CPD (NAME in DOS form); with the verify and backup settings.
// SIGTERM or SIGHUP meanwhile writes MSG_INTERRUPTED_NOT_PROGRAMMED, or after
// the first write block MSG_INTERRUPTED and PARTLY_PROGRAMMED_TEXT, as the
// program ends.
// With `radio` (from 1), one radio of a production line: the outcome lines
// say "NAME.CPD: radio 3: ...", and `pass`, the pass its probe read, goes
// into its shop-log line.
int unattended_program(BusSession& bus, const Settings& settings, const char* name, int radio = 0,
                       std::optional<uint8_t> pass = std::nullopt);

// What programming NAME checks before it contacts the radio (the file, the
// backup directory, the shop log), as it checks it: -1 when all is well,
// else the outcome is written and logged and the exit status returned.
int unattended_program_check(BusSession& bus, const Settings& settings, const char* name);

// Reads the radio (pass, compatibility, codeplug) into NAME.CPD; an existing
// file is replaced only with `force`, and a failed read writes nothing. A
// NAME.CPD that cannot be made is found before the radio is contacted.
// SIGTERM or SIGHUP meanwhile writes MSG_INTERRUPTED_NOT_SAVED.
int unattended_read(BusSession& bus, const Settings& settings, const char* name, bool force);

// After a fleet member programming NAME.CPD was stopped by a signal it could
// not handle: its shop-log line (the outcome the fleet printed, its status),
// then the radio asked where it is, as a run asks it first, so that one left
// at the codeplug rate is put back at the normal rate; an outcome line says
// where it was found. The exit status (EXIT_READ_FAILED when it answers at no
// rate); the member's own stays as it was.
int unattended_tidy(BusSession& bus, const Settings& settings, const char* name,
                    const StoppedMember& stopped);

// What a comparison shares with programming and reading. Each outcome line
// it writes also goes into the run's shop log record.

// The given name (NAME or NAME.CPD) loaded as programming loads it, into the
// run's own state; `file` is set to the name its outcome lines carry. -1 to
// go on when it holds codeplug data, whatever its checksums (load_ok says);
// else its outcome is written and the exit status returned.
int unattended_load(const Settings& settings, const char* given, SrecState& codeplug_file,
                    std::string& file, ShopLogRecord& record);

// A run's search for a radio that a transfer cut off earlier left at another
// rate: where it was found is said on standard error.
RateSearch unattended_rate_search(const BusSession& bus, const Settings& settings);

// As F2 of the codeplug menu: the pass read and tested, then the codeplug,
// its progress on standard error. The status; `taken` as codeplug_read_radio
// gives it (the image holds the radio's bytes, also after a checksum error).
// A radio that does not answer the pass read at the normal rate is looked for
// at the others with the run's `search`. `pass_read`, when given, is told the
// pass as soon as it is read, compatible or not, before the codeplug is.
LinkStatus unattended_radio_read(BusSession& bus, const Settings& settings, CodeplugImage& image,
                                 uint16_t& pass, bool& taken, RateSearch& search,
                                 const std::function<void(uint16_t pass)>& pass_read = {});
// A failed radio read on file's outcome line, with the link's cause on
// standard error: EXIT_READ_FAILED.
int unattended_read_failed(BusSession& bus, const std::string& file, LinkStatus status, uint16_t pass,
                           ShopLogRecord& record);
// The record appended to the shop log with the run's exit status, which is
// returned; a log that cannot be written is a warning on standard error.
int unattended_logged(BusSession& bus, const Settings& settings, ShopLogRecord& record, int status);

// How many bytes differ, in words: "1 byte differs", "3 bytes differ".
std::string bytes_differ_text(int count);

}  // namespace hx
