// Fuzz target for the S-record line reader: any bytes, cut into lines as the
// file operations cut a file (at most 149 characters, the line end kept), must
// be read or refused without reading past a line or the image, and a line the
// reader takes must be a well-formed record. Built with -DHX_LIBFUZZER for
// libFuzzer; otherwise a deterministic driver runs generated and mutated
// records (and any files named on the command line).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_random.h"
#include "codeplug/srec.h"
#include "config/settings.h"
#include "files/file_ops.h"
#include "ui/screen.h"

namespace {

constexpr std::size_t LINE_LIMIT = hx::LINE_READ_SIZE - 1;  // as the file layer hands lines on

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What a taken S1, S2 or S3 line must look like: hex pairs for its count,
// address (2, 3 or 4 bytes), data and checksum within the line.
bool well_formed(const std::string& line) {
    if (line.size() < 4) return false;
    for (std::size_t i = 2; i < 4; ++i)
        if (!is_hex(line[i])) return false;
    const std::size_t address_bytes = static_cast<std::size_t>(line[1] - '0') + 1;
    std::size_t count = std::strtoul(line.substr(2, 2).c_str(), nullptr, 16);
    if (count < address_bytes + 1 || line.size() < 4 + 2 * count) return false;
    for (std::size_t i = 4; i < 4 + 2 * count; ++i)
        if (!is_hex(line[i])) return false;
    return true;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "srec fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        hx::screen_init();
        started = true;
    }
    hx::SrecState file;
    const bool checksums = size > 1 && (data[1] & 1);
    hx::srec_load_begin(file, checksums);

    std::size_t pos = 0;
    while (pos < size) {
        std::size_t end = pos;
        while (end < size && end - pos < LINE_LIMIT && data[end] != '\n') ++end;
        if (end < size && data[end] == '\n' && end - pos < LINE_LIMIT) ++end;
        std::string line(reinterpret_cast<const char*>(data + pos), end - pos);
        pos = end;
        int16_t result = hx::srec_read_line(file, line.c_str(), 0);
        check(result == 0 || result == 1, "result other than 0 or 1");
        if (result == 0) return 0;  // a refused file is read no further
        std::string text(line.c_str());  // up to an embedded zero, as the reader sees it
        if (text.size() >= 2 && text[0] == 'S' && text[1] >= '1' && text[1] <= '3') {
            check(well_formed(text), "malformed data record taken");
        }
    }
    check(hx::srec_read_line(file, "", 1) == 1, "end call refused");
    if (!checksums) check(file.load_ok == file.srec_data_seen, "load_ok not set without checksums");
    if (!file.srec_data_seen) check(!file.load_ok, "a file without codeplug data taken");
    check(file.load_ok == (file.srec_outcome == hx::SrecOutcome::LOADED),
          "outcome other than the load's");
    for (uint16_t cell : file.file_image) check(cell <= 0xFF, "cell above 255");
    return 0;
}

#ifndef HX_LIBFUZZER

namespace {

using Rng = hx::test::FuzzRandom;

std::string saved_file(Rng& rng) {
    hx::SrecState codeplug;
    for (uint16_t& cell : codeplug.file_image) cell = static_cast<uint16_t>(rng.below(256));
    std::string file;
    char line[hx::SREC_WRITE_BUFFER];
    codeplug.srec_restart = true;
    while (hx::srec_write_line(codeplug, line) == 0) file += line;
    return file;
}

void mutate(std::string& input, Rng& rng) {
    int edits = 1 + static_cast<int>(rng.below(8));
    for (int e = 0; e < edits && !input.empty(); ++e) {
        std::size_t at = rng.below(static_cast<uint32_t>(input.size()));
        switch (rng.below(6)) {
            case 0: input[at] = static_cast<char>(rng.below(256)); break;
            case 1: input[at] ^= static_cast<char>(1u << rng.below(8)); break;
            case 2: input.erase(at, 1 + rng.below(40)); break;
            case 3: input.insert(at, std::string(1 + rng.below(200), "0F\n"[rng.below(3)])); break;
            case 4: input.insert(at, std::string("S") + "123"[rng.below(3)] + "FF"); break;
            case 5: input.resize(at); break;
        }
    }
}

int run_input(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        run_input(std::string(std::istreambuf_iterator<char>(file), {}));
    }
    Rng rng{0x9E3779B97F4A7C15ull};
    const int runs = 20000;
    for (int i = 0; i < runs; ++i) {
        std::string input = i % 4 == 0 ? std::string(rng.below(600), '\0') : saved_file(rng);
        for (char& c : input)
            if (c == '\0') c = static_cast<char>(rng.below(256));
        mutate(input, rng);
        run_input(input);
    }
    std::printf("srec fuzz: %d generated inputs read without fault\n", runs);
    return 0;
}

#endif
