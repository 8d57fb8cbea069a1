// sha256_hex on nettle. Chosen over libcrypto for a tool that hashes 512
// bytes: its runtime library is half a megabyte against OpenSSL's six, every
// Debian system already has it (apt needs it, through GnuTLS), and its hash
// functions are plain calls on a context on the stack, with no allocation, no
// error path and no configuration file read at start-up.
#include "platform/hash.h"

#include <nettle/sha2.h>
#include <nettle/version.h>

#include <cstdint>

namespace hx {

std::string sha256_hex(const void* data, std::size_t len) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, len, static_cast<const uint8_t*>(data));
    uint8_t digest[SHA256_DIGEST_SIZE];
    // Nettle 4 dropped the digest functions' length argument (the whole
    // digest is always written).
#if NETTLE_VERSION_MAJOR >= 4
    sha256_digest(&context, digest);
#else
    sha256_digest(&context, sizeof digest, digest);
#endif
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (uint8_t byte : digest) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0x0F];
    }
    return hex;
}

}  // namespace hx
