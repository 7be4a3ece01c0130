#include "run/job_note.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "errors/error_trap.h"
#include "platform/dosview/dos_platform.h"
#include "platform/run_failure.h"

namespace {

const char* const NoteHeading = "lvlorder job note";

std::string MarkFields(const FileMark& mark) {
    return std::to_string(mark.Device) + " " + std::to_string(mark.Inode) + " " + std::to_string(mark.Bytes) + " " +
           mark.Digest;
}

bool IsDigest(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The line's words, split at single spaces (the note writes no other).
std::vector<std::string_view> WordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// A whole word of decimal digits as a number.
template <typename Number>
bool ReadNumber(std::string_view word, Number& number) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    return error == std::errc() && end == word.data() + word.size() && !word.empty() && word[0] != '-';
}

// "WORD DEVICE INODE BYTES DIGEST", all of it there.
bool ReadMark(const std::string& line, const char* word, FileMark& mark) {
    const std::vector<std::string_view> words = WordsOf(line);
    FileMark read{true, 0, 0, 0, {}};
    if (words.size() != 5 || words[0] != word || !ReadNumber(words[1], read.Device) ||
        !ReadNumber(words[2], read.Inode) || !ReadNumber(words[3], read.Bytes))
        return false;
    read.Digest = std::string(words[4]);
    if (!(IsDigest(read.Digest) || read.Digest == NoDigest)) return false;
    mark = read;
    return true;
}

} // namespace

std::string DigestOfOpenFile(int handle) {
    platform::DigestRoom room;
    platform::BeginDigest(room);
    std::vector<unsigned char> block(std::size_t{64} * 1024);
    for (long long at = 0;;) {
        auto count = static_cast<unsigned>(block.size());
        CheckResult(platform::ReadFileAt(handle, at, block.data(), count));
        if (count == 0) break;
        platform::AddToDigest(room, block.data(), count);
        at += count;
    }
    std::string digest;
    Check(platform::EndDigest(room, digest));
    return digest;
}

std::string OriginalLine(const FileMark& original) {
    return std::string(NoteHeading) + "\noriginal " + MarkFields(original) + "\n";
}

std::string NewLine(const FileMark& made) { return "new " + MarkFields(made) + "\n"; }

JobNote ReadJobNote(const std::string& path) {
    JobNote note;
    platform::FileFacts facts;
    if (platform::InspectFile(path, facts) || !facts.Exists) return note;
    note.Present = true;
    if (!facts.Regular) return note;
    std::vector<std::string> lines;
    bool more = false;
    if (platform::ReadTextLines(path, true, 200, 4, lines, more) || more) return note;
    if (lines.size() < 2 || lines[0] != NoteHeading || !ReadMark(lines[1], "original", note.Original)) return note;
    note.Readable = true;
    if (lines.size() >= 3) ReadMark(lines[2], "new", note.New);
    return note;
}
