#pragma once
// What the fuzz targets make of libFuzzer's bytes, in one place for the
// targets (which decode) and the seed maker (which encodes): a reader that
// takes bytes from the front, and the layout of each target's input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A failed check: prints what broke, with the detail, and aborts, which
// libFuzzer reports as a crash and keeps the input of.
void Require(bool ok, const char* what, const std::string& detail = {});
// The same, with the detail made only when the check fails (for the checks
// that run many times an input).
template <typename Detail>
void RequireThat(bool ok, const char* what, Detail detail) {
    if (!ok) Require(false, what, detail());
}

// A new directory for the files of the inputs: in memory where the host has
// it (/dev/shm), else in the temporary directory. Aborts when none is made.
std::string ScratchDirectory();

// Bytes from the front of the input; 0 (or nothing) once they have run out.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    bool Empty() const { return At >= Size; }
    std::uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    std::uint16_t Word();                 // low byte first
    std::uint32_t Long();                 // low byte first
    std::string Bytes(std::size_t count); // up to count bytes
    std::string Rest();

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

// --- fuzz_list_match: a table of level names, then a SECLEVEL.LST.
//   byte        n (taken modulo 41: at most 40 names)
//   n times     a length byte (modulo 11) and that many bytes of the name
//   the rest    the list file
struct ListInput {
    std::vector<std::string> Names; // record number = position
    std::string File;
};
constexpr std::size_t MaxListNames = 40;
ListInput DecodeListInput(const std::uint8_t* data, std::size_t size);
std::string EncodeListInput(const ListInput& input);

// --- fuzz_key_table: a run of operations on the key tables.
// Each operation is a byte (modulo 6) and its operands:
//   0 create   table, budget kind + budget, capacity kind + capacity, memory limit
//   1 put      table, entry, text length (255: a word follows), text
//   2 get      table, entry, width word (modulo 300)
//   3 sort     table, count (as an entry), key start byte, key length byte
//   4 release  table
//   5 fill     table, first entry, count byte, text length byte, pattern byte:
//              count puts of texts of that length, each its own
// A table byte names table byte % 5, where 4 stands for a number past the last
// table. An entry word with its top bit set is taken as it is, otherwise modulo
// the table's capacity + 2 (so that one past the capacity comes up too).
namespace KeyOps {
enum : std::uint8_t { Create, Put, Get, Sort, Release, Fill, Count };
// Budget kinds: 0 a word, 1 a word * 16 (up to a megabyte), 2 a raw 32-bit
// value, 3 the program's own 65,536 bytes.
// Capacity kinds: 0 and 1 a word modulo 1100, 2 13,040 + byte % 16 (about
// the largest table), 3 a raw word.
// Memory limit: a byte; when it is a multiple of 4 a word follows, the
// paragraphs the allocation may take (0: no limit); else no limit.
std::string CreateOp(std::uint8_t table, std::uint8_t budgetKind, std::uint32_t budget, std::uint8_t capacityKind,
                     std::uint16_t capacity, std::uint16_t memoryLimit = 0);
std::string PutOp(std::uint8_t table, std::uint16_t entry, const std::string& text);
std::string GetOp(std::uint8_t table, std::uint16_t entry, std::uint16_t width);
std::string SortOp(std::uint8_t table, std::uint16_t count, std::uint8_t keyStart, std::uint8_t keyLength);
std::string ReleaseOp(std::uint8_t table);
std::string FillOp(std::uint8_t table, std::uint16_t first, std::uint8_t count, std::uint8_t length,
                   std::uint8_t pattern);
} // namespace KeyOps

// --- fuzz_level_load: a board shape, then SECLEVEL.DAT.
//   byte        shape (modulo the shapes): the board's two highest numbers
//   byte        flags: bit 0 cuts the file to whole records; a high half of
//               0xA makes it a file of 1000 + (next byte % 2) records, the
//               most the program takes and one more: the bytes given
//               repeated, each record named by its number (four letters), so
//               that the names differ and the sort stays quick
//   (byte)      with 0xA, the record count
//   the rest    SECLEVEL.DAT
struct BoardShape {
    unsigned MaxConference;
    unsigned MaxFileArea;
};
extern const std::vector<BoardShape> BoardShapes;
constexpr std::uint8_t WholeRecords = 1;
constexpr std::uint8_t ManyRecords = 0xA0;
struct LevelInput {
    BoardShape Shape;
    int RecordSize = 0;
    std::string File; // as it is to be written
};
LevelInput DecodeLevelInput(const std::uint8_t* data, std::size_t size);
std::string EncodeLevelInput(std::uint8_t shape, std::uint8_t flags, std::uint8_t count, const std::string& file);
