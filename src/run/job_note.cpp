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

constexpr std::array<std::uint32_t, 64> RoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One 64-byte block into the running hash, read where it lies.
void DigestBlock(DigestState& state, const unsigned char* block) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = state.Hash;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
        const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + ch + RoundConstants[i] + w[i];
        const std::uint32_t s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
        const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        const std::uint32_t t2 = s0 + maj;
        v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (std::size_t i = 0; i < 8; ++i) state.Hash[i] += v[i];
}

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

DigestState BeginDigest() {
    DigestState state;
    state.Hash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    return state;
}

void AddToDigest(DigestState& state, const unsigned char* bytes, std::size_t count) {
    state.Bytes += count;
    const std::size_t size = state.Block.size();
    if (state.Filled > 0) {
        const std::size_t part = std::min(count, size - state.Filled);
        std::copy_n(bytes, part, state.Block.data() + state.Filled);
        state.Filled += part;
        bytes += part;
        count -= part;
        if (state.Filled < size) return;
        DigestBlock(state, state.Block.data());
        state.Filled = 0;
    }
    // Whole blocks are read where they lie; only a last part is kept back.
    for (; count >= size; bytes += size, count -= size) DigestBlock(state, bytes);
    std::copy_n(bytes, count, state.Block.data());
    state.Filled = count;
}

std::string EndDigest(DigestState& state) {
    const std::uint64_t bits = state.Bytes * 8;
    const unsigned char one = 0x80, zero = 0;
    AddToDigest(state, &one, 1);
    while (state.Filled != 56) AddToDigest(state, &zero, 1);
    for (int shift = 56; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>(bits >> shift);
        AddToDigest(state, &byte, 1);
    }
    std::string hex;
    for (std::uint32_t word : state.Hash) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(word));
        hex += part;
    }
    return hex;
}

std::string DigestOfOpenFile(int handle) {
    DigestState state = BeginDigest();
    std::vector<unsigned char> block(std::size_t{64} * 1024);
    for (long long at = 0;;) {
        auto count = static_cast<unsigned>(block.size());
        CheckResult(platform::ReadFileAt(handle, at, block.data(), count));
        if (count == 0) break;
        AddToDigest(state, block.data(), count);
        at += count;
    }
    return EndDigest(state);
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
