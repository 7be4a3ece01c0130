#pragma once
#include <cstdint>
#include <string>
[[noreturn]] void ChooseReorder();
void SortAndRewrite();
void RewriteFromList();
std::string GetLevelKey(std::uint16_t entryNumber);
void CloseRecordChannels();
