#pragma once
#include <cstdint>
#include <string>
void LoadLevels();
// The result word of a write to the new file: a full disk (a copy or a
// write the disk took only in part) is run-time error 61, any other failure
// goes to the error trap.
void CheckNewFileWrite(std::uint16_t eCode);
void PutLevelKey(std::uint16_t entryNumber, const std::string& key);
[[noreturn]] void ShowSizeMismatch(std::int32_t fileBytes);
