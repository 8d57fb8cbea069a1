/*
 * Loads and saves codeplug files by connecting the S-record codec to the file layer, which passes
 * lines through callbacks. Both saves share codeplug_write and differ only in the file function
 * they give it.
 */
#include "codeplug/codeplug_file.h"

namespace hx {

// Every line the file layer hands on fits the codec's own buffer.
static_assert(SREC_LINE_BUFFER >= LINE_READ_SIZE);

namespace {

FileError codeplug_write(const std::string& name, const CodeplugImage& image,
                         FileError (*save)(const std::string&, const std::string&,
                                           const LineWriter&)) {
    SrecState file;
    file.file_image = image;
    return save(name, CODEPLUG_FILE_TAG, srec_writer(file));
}

}  // namespace

LineWriter srec_writer(SrecState& file) {
    // The writer refers to the caller's state, so that state must outlive it. The first callback
    // restarts the output from the first line.
    return LineWriter{[&file] { file.srec_restart = true; },
                      [&file](char* buffer) { return srec_write_line(file, buffer); }};
}

FileError codeplug_load(const std::string& name, SrecState& file, bool checksums) {
    // The state has to be prepared before the first line reaches srec_read_line.
    srec_load_begin(file, checksums);
    return file_load(name, CODEPLUG_FILE_TAG,
                     [&file](const char* line, int16_t end) { return srec_read_line(file, line, end); });
}

FileError codeplug_save_as(const std::string& name, const CodeplugImage& image) {
    return codeplug_write(name, image, file_save);
}

FileError codeplug_save_new(const std::string& name, const CodeplugImage& image) {
    return codeplug_write(name, image, file_save_new);
}

}  // namespace hx
