// sha256_hex on the system's own BCrypt (the CNG primitives): no library of
// ours to ship beside the program.
#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

#include "platform/hash.h"

namespace hx {

namespace {

constexpr ULONG SHA256_DIGEST_SIZE = 32;

}  // namespace

std::string sha256_hex(const void* data, std::size_t len) {
    uint8_t digest[SHA256_DIGEST_SIZE] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool done = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    const auto* at = static_cast<const uint8_t*>(data);
    for (std::size_t left = len; done && left > 0;) {
        const ULONG piece = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
        done = BCryptHashData(hash, const_cast<PUCHAR>(at), piece, 0) == 0;
        at += piece;
        left -= piece;
    }
    done = done && BCryptFinishHash(hash, digest, SHA256_DIGEST_SIZE, 0) == 0;
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    // The system always has SHA-256; were it refused, the log's hash says so
    // rather than naming a codeplug it never hashed.
    if (!done) return "sha256-unavailable";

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
