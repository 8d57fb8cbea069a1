// A codeplug file named by its caller, without a dialog: loaded into the
// caller's S-record state, or written from an image. Nothing is shown; the
// callers word the outcomes (the load's in SrecState::srec_outcome).
#pragma once

#include <string>

#include "codeplug/codeplug_image.h"
#include "codeplug/srec.h"
#include "files/file_errors.h"
#include "files/file_ops.h"

namespace hx {

constexpr const char* CODEPLUG_FILE_TAG = "CPD";

// Loads NAME.CPD (NAME in DOS form, without its extension) into file.file_image.
// FE_READ when the file is refused (file.srec_outcome says why) or cut short.
// `checksums` (the setting) says whether its checksums are verified.
FileError codeplug_load(const std::string& name, SrecState& file, bool checksums);

// Writes the image as it is to NAME.CPD with the save dialog's writer and its
// atomic replace.
FileError codeplug_save_as(const std::string& name, const CodeplugImage& image);
// The same, but never over a file: FE_EXISTS when NAME.CPD is taken, before
// the save or while it ran, and that file stays as it is.
FileError codeplug_save_new(const std::string& name, const CodeplugImage& image);

// The writer that produces the file from file.file_image, from its first line on.
LineWriter srec_writer(SrecState& file);

}  // namespace hx
