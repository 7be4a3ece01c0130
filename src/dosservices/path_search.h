#pragma once
// File presence, the current directory and the PATH search.

#include <cstdint>
#include <string>

#include "platform/failure.h"

// count = the directory entries matching the name (DOS wildcards, any type).
// Any failure ends the count: a missing directory or drive gives 0.
void CountMatches(const std::string& fileName, std::uint16_t& count);

// IoAction 1. Writes the current directory (no drive, no leading backslash)
// and a NUL into the start of buffer, which is widened when it is too short;
// an empty buffer is left alone. drive's low byte = the current drive from 1.
// why: what failed, when ECode is not 0.
void GetCurrentDirectory(std::uint16_t ioAction, std::uint16_t& drive, std::string& buffer, std::uint16_t& eCode,
                         platform::Failure& why);

// Looks for a regular file as named, then in each PATH entry left to right; an
// empty entry ends the search. Found as named: a NUL at the start of buffer.
// Found along PATH: the entry as written in PATH and a NUL (buffer widened if
// needed). Not found: buffer left as it was, ECode ServiceWord::FileNotFound,
// and why says where the search looked.
void PathSearch(const std::string& fileName, std::uint16_t searchAttributes, std::string& buffer, std::uint16_t& eCode,
                platform::Failure& why);
