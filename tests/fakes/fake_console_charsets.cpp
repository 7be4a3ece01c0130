// The fake terminal's character sets: code page 437 shown as it is, and a
// terminal set of UTF-8 with a few of code page 437's letters.

#include "fakes/fake_console.h"
#include "platform/terminal/console_charsets.h"
#include "platform/visible_text.h"

#include <string>
#include <utility>

namespace platform {

std::string ShownText(const std::string& cp437) { return cp437; }

// The fake terminal's character set is UTF-8 with a few of code page 437's
// letters: enough for the tests of lists typed in it.
namespace {
const std::pair<unsigned char, const char*> FakeLetters[] = {
    {0x81, "\u00FC"}, {0x82, "\u00E9"}, {0x84, "\u00E4"}, {0x87, "\u00E7"}, {0x8A, "\u00E8"},
    {0x8E, "\u00C4"}, {0x94, "\u00F6"}, {0x99, "\u00D6"}, {0x9A, "\u00DC"}, {0xE1, "\u00DF"}};
} // namespace

std::string Cp437ToUtf8(const std::string& cp437) {
    std::string out;
    for (char c : cp437) {
        std::string one;
        out += Cp437ToLocal(std::string(1, c), one) ? one : "?";
    }
    return out;
}

// The fake's terminal takes UTF-8.
std::size_t PrintableCharacterLength(std::string_view text, std::size_t at) {
    return visible::Utf8PrintableLength(text, at);
}

bool Cp437ToLocal(const std::string& cp437, std::string& local) {
    std::string out;
    for (char c : cp437) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
            continue;
        }
        const char* found = nullptr;
        for (const auto& [b, text] : FakeLetters)
            if (b == byte) found = text;
        if (!found) return false;
        out += found;
    }
    local = out;
    return true;
}

bool LocalToCp437(const std::string& local, std::string& cp437) {
    std::string out;
    for (std::size_t i = 0; i < local.size();) {
        auto byte = static_cast<unsigned char>(local[i]);
        if (byte < 0x80) {
            out += local[i++];
            continue;
        }
        bool found = false;
        for (const auto& [b, text] : FakeLetters) {
            std::string utf8 = text;
            if (local.compare(i, utf8.size(), utf8) == 0) {
                out += static_cast<char>(b);
                i += utf8.size();
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    cp437 = out;
    return true;
}

} // namespace platform
