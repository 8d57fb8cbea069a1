// The radio's memory kept in a file between runs: a raw image of all 65536
// bytes. Loading checks the size and never changes the file; saving writes a
// temporary file beside it and renames it over the old one, so that the file
// is always either the old image or the new one, never half of each.
#pragma once

#include <cstdint>
#include <string>

namespace hx {

// Reads the image at path into mem (RADIO_MEMORY_SIZE bytes). 0 on success, or
// an errno value (ENOENT when there is no file, EINVAL when it is not exactly
// 65536 bytes long or not a regular file); mem is unchanged on failure.
int radio_image_load(const std::string& path, uint8_t* mem);
// Writes mem to path through a temporary file and a rename. 0 or an errno value;
// the old file stays as it was on failure.
int radio_image_save(const std::string& path, const uint8_t* mem);
// Writes mem to path only when there is no file there: EEXIST, and that file
// untouched, when one is (even one made while this was writing).
int radio_image_create(const std::string& path, const uint8_t* mem);

}  // namespace hx
