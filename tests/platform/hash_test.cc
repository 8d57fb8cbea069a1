/*
 * Holds sha256_hex against two outside references: fixed messages with published digests, and the
 * sha256sum program run on the same bytes. The second test writes each message to one temporary
 * file, reads the tool's answer through a pipe and compares it with the digest of the buffer in
 * memory.
 */
#include "platform/hash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace hx {
namespace {

// The examples of FIPS 180 and its one-million-'a' message.
TEST(Sha256, FipsTestVectors) {
    const struct {
        const char* name;
        std::string message;
        const char* digest;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "m"
         "nopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sha256_hex(c.message.data(), c.message.size()), c.digest);
    }
}

// The digest of a file as sha256sum gives it, for lengths on either side of
// where the padding takes a block of its own.
TEST(Sha256, AgreesWithSha256sum) {
    char path[] = "/tmp/hx-sha256-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Padding adds at least 9 bytes, so 55 still fits one 64-byte block while 56 needs a second;
    // 119 and 120 do the same around two blocks.
    for (std::size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 512, 4099}) {
        SCOPED_TRACE(len);
        std::string bytes(len, '\0');
        for (std::size_t i = 0; i < len; ++i) bytes[i] = static_cast<char>((i * 131 + len) & 0xFF);
        // The unnamed stream is destroyed at the end of this statement, so the bytes are written
        // out before sha256sum opens the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        FILE* pipe = popen(("sha256sum " + std::string(path)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // One char more than the 64 hex digits, left zero, ends the string.
        char out[65] = {};
        ASSERT_EQ(std::fread(out, 1, 64, pipe), 64u);
        ASSERT_EQ(pclose(pipe), 0);
        EXPECT_EQ(sha256_hex(bytes.data(), bytes.size()), out);
    }
    std::remove(path);
}

}  // namespace
}  // namespace hx
