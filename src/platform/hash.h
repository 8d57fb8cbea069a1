// SHA-256 of bytes in memory, as 64 lower-case hexadecimal digits: the hash
// the shop log gives of a codeplug. Only the digest crosses this header: the
// library behind it (nettle on Linux, the system's own on Windows) stays in
// the file that implements it.
#pragma once

#include <cstddef>
#include <string>

namespace hx {

// The SHA-256 of the len bytes at data.
std::string sha256_hex(const void* data, std::size_t len);

}  // namespace hx
