// The texts many screens show, and the answer rule of the questions that take
// Y for yes and any other key for no. Header only, so that the key reader and
// the questions above it share them without depending on each other.
#pragma once

#include <cstdint>

#include "ui/keys.h"

namespace hx {

constexpr const char* TEXT_INVALID_KEY = "Invalid key";
constexpr const char* TEXT_INVALID_NUMBER = " Invalid number";
constexpr const char* TEXT_ARE_YOU_SURE = " Are You Sure (Y/N)";
constexpr const char* TEXT_RETURN_TO_MAIN = " Return to main menu";
constexpr const char* TEXT_COMMS_FAILED = "Communications failed, Error No :";
constexpr const char* TEXT_COMMS_OK = "Communications successful";

// Letters reach the screens in upper case; y counts as Y.
constexpr bool answer_is_yes(int16_t key_class, uint8_t ch) {
    return key_class == KC_LETTER && (ch == 'Y' || ch == 'y');
}
constexpr bool answer_is_no(int16_t key_class, uint8_t ch) {
    return key_class == KC_LETTER && (ch == 'N' || ch == 'n');
}

}  // namespace hx
