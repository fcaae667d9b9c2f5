// UTF-8 and the UTF-16 text of the Windows wide-character calls, and the text of a system
// error. Windows only. [any thread]
#pragma once

#include <string>
#include <string_view>

namespace brimholt::platform {

std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);
// FormatMessage's text for an error code (GetLastError() by default), without the line end.
std::string error_text(unsigned long code);
std::string last_error_text();

}  // namespace brimholt::platform
