// File presence, the current directory and the PATH search over the DOS view
// of the host's files.
//
// The PATH value comes from the process environment (the host keeps no DOS
// environment block), so the 32 KB bound of a DOS environment does not apply
// here. The search attributes are not needed: a host file is neither hidden
// nor system, and the search finds regular files only, which is what the
// program asks for with attributes 0. A device error on one PATH entry, as any
// other failure there, only moves the search on to the next entry.

#include "dosservices/path_search.h"

#include "platform/dosview/dos_platform.h"
#include "platform/run_failure.h"
#include "platform/result_codes.h"

namespace {

std::string NameOf(const std::string& fileName) { return fileName.substr(0, fileName.find('\0')); }

// Writes text and a NUL into the start of buffer, widening the buffer with
// blanks when they do not fit; the bytes behind are left as they were.
void PutText(std::string& buffer, const std::string& text) {
    if (buffer.size() < text.size() + 1) buffer.resize(text.size() + 1, ' ');
    buffer.replace(0, text.size(), text);
    buffer[text.size()] = '\0';
}

} // namespace

void CountMatches(const std::string& fileName, std::uint16_t& count) {
    platform::Failure why;
    int n = platform::CountEntries(NameOf(fileName), why);
    // The directory could not be listed (too many open files, no memory).
    // Its words are its own: it is no file "not found".
    if (why) Fail(why, why.Text());
    count = std::uint16_t(n > 0xFFFF ? 0xFFFF : n);
}

void GetCurrentDirectory(std::uint16_t /*ioAction: always 1*/, std::uint16_t& drive, std::string& buffer,
                         std::uint16_t& eCode, platform::Failure& why) {
    int asked = drive & 0xFF;
    eCode = 0;
    why = {};
    if (!buffer.empty()) {
        std::string directory;
        if (asked != 0 && asked != platform::CurrentDrive())
            why = platform::OwnFailure(platform::ErrorKind::BadDrive, "Invalid drive " + std::to_string(asked));
        else
            why = platform::CurrentDirectory(directory);
        eCode = std::uint16_t(platform::WordOf(why));
        if (!why) PutText(buffer, directory);
    }
    drive = std::uint16_t((drive & 0xFF00) | platform::CurrentDrive());
}

void PathSearch(const std::string& fileName, std::uint16_t /*searchAttributes*/, std::string& buffer,
                std::uint16_t& eCode, platform::Failure& why) {
    eCode = ServiceWord::FileNotFound;
    std::string name = NameOf(fileName);
    why =
        platform::OwnFailure(platform::ErrorKind::NotFound, "Not found as named or along PATH", "searching for", name);
    if (name.empty()) return;
    if (!platform::FindFile(name)) {
        PutText(buffer, "");
        eCode = 0;
        why = {};
        return;
    }
    std::string path;
    if (!platform::GetPathVariable(path)) return;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find(';', start);
        std::string entry = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry.empty()) return; // the end of the value, or an empty entry: the search stops
        std::string candidate = entry;
        if (entry.back() != '\\') candidate += '\\';
        candidate += name;
        if (!platform::FindFile(candidate)) {
            PutText(buffer, entry);
            eCode = 0;
            why = {};
            return;
        }
        if (end == std::string::npos) return;
        start = end + 1;
    }
}
