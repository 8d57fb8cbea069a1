// Writes one codeplug file through srec_write_line, as a saved file would
// look, and the same codeplug as 512 raw bytes, for outside S-record tools to
// check: srec-sample FILE.cpd FILE.bin.
#include <cstdio>

#include "codeplug/srec.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE.cpd FILE.bin\n", argv[0]);
        return 2;
    }
    hx::SrecState codeplug;
    for (int i = 0; i < hx::CODEPLUG_SIZE; ++i) {
        codeplug.file_image[i] = static_cast<uint16_t>((i * 37 + 11) & 0xFF);
    }
    hx::codeplug_fix_checksums(codeplug.file_image);

    std::FILE* file = std::fopen(argv[1], "wb");
    std::FILE* raw = std::fopen(argv[2], "wb");
    if (file == nullptr || raw == nullptr) {
        std::perror("srec-sample");
        return 1;
    }
    char line[hx::SREC_WRITE_BUFFER];
    codeplug.srec_restart = true;
    while (hx::srec_write_line(codeplug, line) == 0) std::fputs(line, file);
    for (uint16_t cell : codeplug.file_image) std::fputc(cell & 0xFF, raw);
    bool closed = std::fclose(file) == 0;
    closed = std::fclose(raw) == 0 && closed;
    return closed ? 0 : 1;
}
