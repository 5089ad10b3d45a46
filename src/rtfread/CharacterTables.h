#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vel {

// A control word or symbol that stands for one character.
struct SpecialCharacter {
    const char* name;  // without the backslash; "\\" is the backslash symbol
    uint8_t code;      // in the table's own character set
    bool writable;     // the RTF writer spells this code as the keyword
};

inline constexpr int kSpecialCharacterCount = 13;
using SpecialCharacterTable = std::array<SpecialCharacter, kSpecialCharacterCount>;

// Codes of Windows-1252 documents (\ansi) and of Mac Roman documents (\mac);
// same names in the same order.
extern const SpecialCharacterTable kAnsiSpecialCharacters;
extern const SpecialCharacterTable kMacSpecialCharacters;

// Windows-1252 code of each Mac Roman code 128..255 (index = code - 128).
extern const std::array<uint8_t, 128> kMacToAnsiTable;

// Values below 128 and outside 0..255 come back unchanged.
int macToAnsi(int ch);
// First Mac code whose table entry is ch; ch unchanged below 128 or when none.
int ansiToMac(int ch);
// In place, byte by byte.
void macToAnsiString(std::string& text);
void macToAnsiChars(char* text);  // NUL-terminated

}  // namespace vel
