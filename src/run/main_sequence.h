#pragma once
#include <string>
void RunMainSequence();
// The presence test: an entry of that name (with no NUL of its own) exists.
bool FileIsPresent(const std::string& path);
