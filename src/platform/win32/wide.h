// Text between the program (UTF-8 in std::string) and the Win32 calls (the
// W forms, UTF-16), and a Win32 error as the errno value the program's
// messages are made from. Only for the win32 folder.
#pragma once

#include <string>

namespace hx {

std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const wchar_t* text, int length = -1);

// ERROR_FILE_NOT_FOUND as ENOENT, ERROR_ACCESS_DENIED as EACCES and so on;
// EIO for what has no closer equal.
int errno_from_win32(unsigned long error);

}  // namespace hx
