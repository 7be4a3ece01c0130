#pragma once
// The 12-byte level key of the table: the record's level name blank-padded to
// 10 characters, then its record number as a 16-bit signed little-endian value.

#include <algorithm>
#include <cstdint>
#include <string>

constexpr int LevelNameLength = 10;

// A level name as the table and the list hold it: blank-padded or cut to 10.
inline std::string PaddedName(const std::string& name) {
    std::string padded(name, 0, std::min<std::size_t>(name.size(), LevelNameLength));
    padded.resize(LevelNameLength, ' ');
    return padded;
}

// The key of a record: its padded name and its number.
inline std::string MakeLevelKey(const std::string& name, std::uint16_t recordNumber) {
    std::string key(LevelNameLength + 2, ' ');
    name.copy(key.data(), LevelNameLength); // the padded name, as PaddedName gives it
    key[LevelNameLength] = static_cast<char>(recordNumber & 0xFF);
    key[LevelNameLength + 1] = static_cast<char>(recordNumber >> 8);
    return key;
}

// The record number a key holds.
inline std::int32_t KeyRecordNumber(const std::string& key) {
    auto low = static_cast<unsigned char>(key[LevelNameLength]);
    auto high = static_cast<unsigned char>(key[LevelNameLength + 1]);
    return static_cast<std::int16_t>(low | (high << 8));
}
