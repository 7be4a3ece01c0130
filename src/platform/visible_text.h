#pragma once
// Text from outside the program (list lines, file and directory names, the
// board's name, the host's failure texts, options as typed) made safe to put
// before a person: no byte of it can act on the terminal. Control bytes and,
// in host text, bytes that begin no printable character of the terminal's
// set are written as a backslash and three octal digits, as GNU ls's escape
// quoting shows them ("\033" for Escape).
// A backslash itself is left as it is: the DOS paths the program shows are
// full of them.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal/console_charsets.h" // PrintableCharacterLength: what the locale shows

namespace platform {

namespace visible {

inline void Escape(std::string& out, unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + ((byte >> 6) & 7));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// The length of the well-formed UTF-8 sequence at text[at], 0 when there is none.
inline std::size_t SequenceLength(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return length;
}

// The length of the UTF-8 character at text[at] (a byte from 0x80 up) where
// it is a printable one: a well-formed sequence, no C1 control
// (U+0080-U+009F); 0 otherwise.
inline std::size_t Utf8PrintableLength(std::string_view text, std::size_t at) {
    const std::size_t length = SequenceLength(text, at);
    const bool c1 =
        length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    return c1 ? 0 : length;
}

} // namespace visible

// Host text in the terminal's character set, for standard output or error:
// a character the locale counts printable is shown as it is (in a UTF-8
// locale, Latin-1 or EUC-JP alike); C0 controls, DEL and every byte of
// anything else (a C1 control, a byte that begins no character of the set)
// escaped.
inline std::string VisibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                visible::Escape(out, byte);
            else
                out += static_cast<char>(byte);
            ++at;
            continue;
        }
        const std::size_t length = PrintableCharacterLength(text, at);
        if (length == 0) {
            visible::Escape(out, byte);
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

// Outside text for the screen, which shows code page 437: there every byte
// from 128 up is a character of its own, so only the C0 controls and DEL are
// escaped.
inline std::string VisibleOnScreen(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F)
            visible::Escape(out, byte);
        else
            out += ch;
    }
    return out;
}

} // namespace platform
