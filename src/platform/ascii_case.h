#pragma once
// Letter case as DOS knew it: only the ASCII letters a-z and A-Z have a case;
// every other byte (code page 437 letters included) stays as it is.

#include <string>

inline char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline char LowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string UpperCase(std::string text) {
    for (char& c : text) c = UpperCase(c);
    return text;
}
