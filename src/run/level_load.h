#pragma once
#include <cstdint>
#include <string>
void LoadLevels();
void PutLevelKey(std::uint16_t entryNumber, const std::string& key);
[[noreturn]] void ShowSizeMismatch(std::int64_t fileBytes);
