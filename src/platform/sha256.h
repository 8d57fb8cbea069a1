// SHA-256 (FIPS 180-4) of bytes in memory: fed in pieces of any size, or all
// at once, with the digest as bytes or as lower-case hexadecimal. Pure
// arithmetic: no I/O, no allocation beyond the hex text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hx {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    // Adds len bytes to the message.
    void update(const void* data, std::size_t len);
    // The digest of everything added; the object starts afresh afterwards.
    Sha256Digest finish();

  private:
    void block(const uint8_t* p);

    std::array<uint32_t, 8> state_;
    uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes added so far
};

Sha256Digest sha256(const void* data, std::size_t len);
std::string sha256_hex(const void* data, std::size_t len);
// A digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(const Sha256Digest& digest);

}  // namespace hx
