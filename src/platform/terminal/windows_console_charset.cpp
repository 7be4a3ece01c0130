// Code page 437 and the character sets on Windows (see windows_console.cpp):
// the console writes UTF-16 and the program UTF-8 everywhere else, so the
// terminal's set is UTF-8 here, through the shared table of console_text.h.

#include "platform/terminal/console_charsets.h"
#include "platform/terminal/windows_console_state.h"
#include "platform/visible_text.h"

#include <string_view>

namespace platform {

using namespace windows_console;

// The console's character set is UTF-16, and the program writes UTF-8
// everywhere else: the local set here is UTF-8.
bool Cp437ToLocal(const std::string& cp437, std::string& local) {
    local = Cp437ToUtf8(cp437);
    return true;
}

std::string Cp437ToUtf8(const std::string& cp437) {
    static const Charset chars = console_text::Cp437Utf8Charset();
    return console_text::ToCharset(chars, cp437);
}

bool LocalToCp437(const std::string& local, std::string& cp437) { return console_text::Utf8ToCp437(local, cp437); }

// The console takes UTF-8 text here: a well-formed character that is no C1
// control is printable.
std::size_t PrintableCharacterLength(std::string_view text, std::size_t at) {
    return visible::Utf8PrintableLength(text, at);
}

std::string ShownText(const std::string& cp437) {
    static const Charset chars = console_text::Cp437Utf8Charset();
    return console_text::ToCharset(chars, cp437);
}

} // namespace platform
