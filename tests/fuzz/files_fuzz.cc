// Fuzz target for path texts: any bytes, taken as the entry field, a
// configured path or a listing specification, go through the file checks, the
// path settings and the listing over a small directory tree standing in for
// drive C:. Every result must be one the operation may give, no text may
// outgrow its place, and nothing may reach outside the drive. Built with
// -DHX_LIBFUZZER for libFuzzer; otherwise a deterministic driver runs a fixed
// set of paths, mutations of them (and any files named on the command line).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_random.h"
#include "files/dir_list.h"
#include "files/file_checks.h"
#include "files/file_ops.h"
#include "files/files_state.h"
#include "platform/dosfs.h"
#include "platform/dosfs_faults.h"
#include "platform/dosfs_host.h"
#include "platform/platform.h"
#include "platform/scripted_keyboard.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace {

// Aborts instead of returning a failure, so libFuzzer records the input as a crash and the plain
// driver stops at the first broken rule.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "files fuzz: %s\n", what);
        std::abort();
    }
}

// Stays empty until mkdtemp has succeeded. It is a global because remove_drive, registered with
// atexit, can take no argument.
std::string drive_root;

// The error_code overload keeps a failed removal from throwing during exit. After a failed check
// the tree stays on disk, because abort runs no atexit handlers.
void remove_drive() {
    std::error_code ec;
    if (!drive_root.empty()) std::filesystem::remove_all(drive_root, ec);
}

// The text written here is the very line the loading check in LLVMFuzzerTestOneInput compares
// against, so the two must change together. The parent directory must already exist, since
// ofstream creates none.
void touch(const std::string& rel) { std::ofstream(drive_root + "/" + rel) << "S0030000FC\r\n"; }

// C: with a data directory of 60 entries (so the listing pages), a help
// directory, a device, a hidden file and one-character directory names.
struct Drive {
    hx::HostDosFs host;
    // Built from host, so it must stay declared after it: members are initialised in declaration
    // order.
    hx::FaultyDosFs faulty{host};
    hx::ScriptedKeyboard keys;

    Drive() {
        char tmpl[] = "/tmp/hx-files-fuzz-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        check(made != nullptr, "no temporary directory");
        drive_root = made;
        // Registered after drive_root was constructed, so at exit the handler runs before that
        // string is destroyed.
        std::atexit(remove_drive);
        std::filesystem::create_directories(drive_root + "/Data/Sub/A");
        std::filesystem::create_directories(drive_root + "/Data/Old.bak");
        std::filesystem::create_directories(drive_root + "/Help");
        for (int i = 0; i < 55; ++i) touch("Data/F" + std::to_string(i) + ".CPD");
        touch("Data/NAME.CPD");
        touch("Data/.hidden.CPD");
        touch("Data/notes.txt");
        touch("Help/TOPIC.hlp");
        touch("ROOT.CPD");
        // The link carries the CPD extension but leads to a device, so a check that looked only at
        // the name would take it for an ordinary file.
        check(::symlink("/dev/null", (drive_root + "/Data/DEV.CPD").c_str()) == 0, "no device link");
        host.set_drive('C', drive_root, "Data");
        faulty.not_ready_drives = 'A';
        // The addresses of this object's members are handed out here and below, so the object has
        // to outlive the calls that use them.
        hx::dosfs_set(&faulty);
        hx::platform_set_keyboard(&keys);
        hx::screen_init();
    }
};

bool is_one_of(int16_t value, std::initializer_list<int16_t> allowed) {
    for (int16_t a : allowed)
        if (value == a) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Built on the first call and kept for the whole process, so the tree is made once and shared
    // by all inputs.
    static Drive drive;
    if (size == 0) return 0;
    // Bit 0 turns the load on, bits 1 to 4 choose the four key answers and bit 5 goes to
    // list_dir_derive. For example, 0x23 loads, answers Y, N, N, N and passes bit 5 on.
    const uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.size() > 200) text.resize(200);

    // State is reset for each input so that a failure depends on that input alone and can be
    // repeated from it.
    hx::dosfs_state_reset();
    hx::FileDialogState files;
    hx::ui_state_reset();
    hx::menu_level = 2;

    files.file_field = text;
    check(is_one_of(hx::load_name_check(text, "CPD"), {0, 2, 3}), "load_name_check result");
    check(is_one_of(hx::save_name_check(text, "CPD"), {0, 2, 3, 13, 15}), "save_name_check result");
    check(is_one_of(hx::dir_spec_check(text, "CPD"), {0, 1, 3}), "dir_spec_check result");

    int16_t r = hx::path_check(text, "hlp");
    check(r >= 0 && r <= 3, "path_check result");
    r = hx::data_path_set(files, text, "CPD");
    check(r >= 0 && r <= 3, "data_path_set result");
    check(files.data_file_path.size() <= hx::DATA_PATH_MAX, "data_file_path too long");
    // Comparing the two truths checks both directions: an unusable path must leave the field
    // empty, and any other result must leave it filled.
    check((r == hx::PATH_UNUSABLE) == files.data_file_path.empty(), "data_file_path against result");

    if (flags & 1) {
        // Loading reads only inside the drive: every line comes from the tree's files.
        hx::LineReader reader = [](const char* line, int16_t end) -> int16_t {
            check(end || std::string(line) == "S0030000FC\r\n", "a line from outside the drive");
            return 1;
        };
        check(is_one_of(hx::file_load(files.file_field, "CPD", reader), {0, 5, 15}), "file_load result");
    }

    // The listing, paging on as the flags say.
    drive.keys.clear();
    // Answer i comes from bit 1 + i, so flags of 0x06 queue Y, Y, N, N. The clear before it drops
    // keys the previous input left unread.
    for (int i = 0; i < 4; ++i) drive.keys.key((flags >> (1 + i)) & 1 ? 'Y' : 'N');
    files.list_spec = text.substr(0, hx::FIELD_FILL_MAX);
    files.list_selection = -1;
    hx::list_dir_derive(files, flags & 0x20);
    check(files.list_dir.size() <= files.list_spec.size(), "list_dir longer than list_spec");
    hx::NameTable table;
    int16_t count = 0;
    hx::dir_list(files, "CPD", table, count);
    check(count >= 0 && count < hx::NAME_TABLE_SIZE, "count outside the page");

    // Moving the highlight over what was listed.
    files.file_field = "C:\\ ";
    const int16_t moves[] = {hx::KC_TAB, hx::KC_SHIFT_TAB, hx::KC_DOWN, hx::KC_UP};
    // The bytes of the text serve a second time as moves, at most 23 of them, and the low two bits
    // pick the key: 'C' (0x43) gives 3, KC_UP. An empty listing is skipped because its last index
    // would be -1.
    for (std::size_t i = 1; i < size && i < 24 && count > 0; ++i) {
        hx::selection_move(files, moves[data[i] & 3], static_cast<int16_t>(count - 1));
        check(files.list_selection >= 0 && files.list_selection < count, "highlight off the page");
        std::string before = files.file_field;
        hx::selection_take(files, table);
        // Taking a name may leave the field as it was; only a changed field is held to the typing
        // limit.
        check(files.file_field == before || files.file_field.size() <= hx::FIELD_TYPE_MAX, "field too long");
    }

    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // used. A text ending in a separator gives an empty name.
    std::string last = text.substr(text.find_last_of("\\/:") + 1);
    check(hx::dos_name_matches(last, last), "a name that does not match itself");
    return 0;
}

#ifndef HX_LIBFUZZER

namespace {

using Rng = hx::test::FuzzRandom;

const char* const SEEDS[] = {
    "C:\\",
    "C:\\DATA",
    "C:\\DATA\\NAME",
    "C:\\DATA\\NAME ",
    "c:\\data\\*.*",
    "C:\\DATA\\*.BAK",
    "C:\\DATA\\F*",
    "C:\\DATA\\DEV",
    "C:\\DATA\\SUB\\A",
    "C:\\HELP\\TOPIC",
    "C:\\HELP\\",
    "C:\\..\\..\\..\\etc\\passwd",
    "C:\\DATA\\..\\..\\..",
    "C:/DATA/./SUB/../NAME",
    "A:\\DATA",
    "Q:\\",
    "C:",
    "C:DATA",
    "DATA\\NAME",
    "\\\\server\\share",
    "C:\\\\\\",
    "C:\\DATA\\.hidden",
    "C:\\*?*?*?*?*?*?*?*?*?*?*?*?*?x",
    "=",
    "",
};

void mutate(std::string& s, Rng& rng) {
    // sizeof counts the written zero and the terminator too, so a zero byte comes up in 2 of 17
    // picks.
    static const char pieces[] = "\\/:.*? AaCcDdNn\0";
    int edits = 1 + static_cast<int>(rng.below(6));
    for (int e = 0; e < edits; ++e) {
        // The position may equal the length, so that inserts can also append. Cases 1 and 2
        // therefore test it before touching a character there.
        std::size_t at = s.empty() ? 0 : rng.below(static_cast<uint32_t>(s.size() + 1));
        switch (rng.below(6)) {
            case 0: s.insert(at, 1, pieces[rng.below(sizeof pieces)]); break;
            case 1: if (at < s.size()) s[at] = static_cast<char>(rng.below(256)); break;
            case 2: if (at < s.size()) s.erase(at, 1 + rng.below(8)); break;
            case 3: s.insert(at, "\\.."); break;
            case 4: s.insert(at, std::string(1 + rng.below(70), 'X')); break;
            // Cuts the text at the chosen position; position 0 empties it, and the length itself
            // leaves it whole.
            case 5: s.resize(at); break;
        }
    }
}

int run(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    // Named files replace the generated inputs. Their first byte is read as the flags, just as in
    // the inputs built below.
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            run(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        return 0;
    }
    Rng rng{0x2545F4914F6CDD1Dull};
    int runs = 0;
    for (const char* seed : SEEDS) {
        // Steps of 7 from 0 to 63 give each seed ten flag values, from all six used bits clear to
        // all set.
        for (int flags = 0; flags < 64; flags += 7) {
            run(std::string(1, static_cast<char>(flags)) + seed);
            ++runs;
        }
    }
    for (int i = 0; i < 3000; ++i) {
        std::string s = SEEDS[rng.below(sizeof SEEDS / sizeof SEEDS[0])];
        mutate(s, rng);
        run(std::string(1, static_cast<char>(rng.below(256))) + s);
        ++runs;
    }
    std::printf("files fuzz: %d inputs\n", runs);
    return 0;
}

#endif
