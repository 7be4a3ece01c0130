#include "fuzz_inputs.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board_files.h"

void Require(bool ok, const char* what, const std::string& detail) {
    if (ok) return;
    std::fprintf(stderr, "\n== check failed: %s\n", what);
    if (!detail.empty()) std::fprintf(stderr, "   %s\n", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string ScratchDirectory() {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/lvlorder-fuzz-XXXXXX" : "/tmp/lvlorder-fuzz-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "a directory for the inputs' files");
    return pattern;
}

std::uint16_t ByteReader::Word() {
    std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
}

std::uint32_t ByteReader::Long() {
    std::uint32_t low = Word();
    return low | (static_cast<std::uint32_t>(Word()) << 16);
}

std::string ByteReader::Bytes(std::size_t count) {
    std::size_t n = At < Size ? std::min(count, Size - At) : 0;
    std::string bytes(reinterpret_cast<const char*>(Data) + At, n);
    At += n;
    return bytes;
}

std::string ByteReader::Rest() { return Bytes(Size); }

ListInput DecodeListInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    ListInput input;
    std::size_t n = in.Byte() % (MaxListNames + 1);
    for (std::size_t i = 0; i < n; ++i) input.Names.push_back(in.Bytes(in.Byte() % 11));
    input.File = in.Rest();
    return input;
}

std::string EncodeListInput(const ListInput& input) {
    std::string bytes(1, static_cast<char>(input.Names.size()));
    for (const std::string& name : input.Names) {
        bytes += static_cast<char>(name.size());
        bytes += name;
    }
    return bytes + input.File;
}

namespace KeyOps {

namespace {
std::string Word(std::uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
std::string Op(std::uint8_t op, std::uint8_t table) {
    return std::string{static_cast<char>(op), static_cast<char>(table)};
}
} // namespace

std::string CreateOp(std::uint8_t table, std::uint8_t budgetKind, std::uint32_t budget, std::uint8_t capacityKind,
                     std::uint16_t capacity, std::uint16_t memoryLimit) {
    std::string bytes = Op(Create, table) + static_cast<char>(budgetKind);
    switch (budgetKind % 4) {
    case 0:
        bytes += Word(static_cast<std::uint16_t>(budget));
        break;
    case 1:
        bytes += Word(static_cast<std::uint16_t>(budget / 16));
        break;
    case 2:
        bytes += Word(static_cast<std::uint16_t>(budget)) + Word(static_cast<std::uint16_t>(budget >> 16));
        break;
    default:
        break;
    }
    bytes += static_cast<char>(capacityKind);
    if (capacityKind % 4 == 2)
        bytes += static_cast<char>(capacity);
    else
        bytes += Word(capacity);
    if (memoryLimit != 0)
        bytes += std::string(1, '\0') + Word(memoryLimit);
    else
        bytes += '\1';
    return bytes;
}

std::string PutOp(std::uint8_t table, std::uint16_t entry, const std::string& text) {
    std::string bytes = Op(Put, table) + Word(entry);
    if (text.size() >= 255)
        bytes += static_cast<char>(255) + Word(static_cast<std::uint16_t>(text.size()));
    else
        bytes += static_cast<char>(text.size());
    return bytes + text;
}

std::string GetOp(std::uint8_t table, std::uint16_t entry, std::uint16_t width) {
    return Op(Get, table) + Word(entry) + Word(width);
}

std::string SortOp(std::uint8_t table, std::uint16_t count, std::uint8_t keyStart, std::uint8_t keyLength) {
    return Op(Sort, table) + Word(count) + static_cast<char>(keyStart) + static_cast<char>(keyLength);
}

std::string ReleaseOp(std::uint8_t table) { return Op(Release, table); }

std::string FillOp(std::uint8_t table, std::uint16_t first, std::uint8_t count, std::uint8_t length,
                   std::uint8_t pattern) {
    return Op(Fill, table) + Word(first) + static_cast<char>(count) + static_cast<char>(length) +
           static_cast<char>(pattern);
}

} // namespace KeyOps

// Small records keep each run quick: 281 bytes is the least a record can be.
const std::vector<BoardShape> BoardShapes = {{1, 1}, {8, 8}, {250, 100}, {3, 5}};

LevelInput DecodeLevelInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    LevelInput input;
    input.Shape = BoardShapes[in.Byte() % BoardShapes.size()];
    input.RecordSize = LevelRecordSize(input.Shape.MaxConference, input.Shape.MaxFileArea);
    const std::uint8_t flags = in.Byte();
    std::size_t records = 0;
    const bool many = (flags & 0xF0) == ManyRecords;
    if (many) records = 1000 + in.Byte() % 2;
    input.File = in.Rest();
    const std::size_t recordSize = static_cast<std::size_t>(input.RecordSize);
    if (many) {
        std::string given = input.File.empty() ? std::string(1, ' ') : input.File;
        input.File.clear();
        while (input.File.size() < records * recordSize) input.File += given;
        input.File.resize(records * recordSize);
        for (std::size_t r = 0; r < records; ++r) {
            char* name = &input.File[r * recordSize];
            name[0] = 4;
            for (std::size_t i = 0, n = r; i < 4; ++i, n /= 26) name[4 - i] = static_cast<char>('A' + n % 26);
        }
    } else if (flags & WholeRecords) {
        input.File.resize(input.File.size() / recordSize * recordSize);
    }
    return input;
}

std::string EncodeLevelInput(std::uint8_t shape, std::uint8_t flags, std::uint8_t count, const std::string& file) {
    std::string bytes{static_cast<char>(shape), static_cast<char>(flags)};
    if ((flags & 0xF0) == ManyRecords) bytes += static_cast<char>(count);
    return bytes + file;
}
