#pragma once
// Stored forms of the string holder's lines (the elements of StrData).
//
// Version 2 (the one written): the line in UTF-8, each byte XORed with the
// key's UTF-8 bytes in turn (when there is a key), as lower-case hex pairs.
// Versions 1 and 0 are only read: 1 is hex of the 8-bit text XORed with the
// 8-bit key; 0 is the 8-bit text XORed with the key, no hex step.
#include <string>
#include <string_view>

namespace zym {

inline constexpr int kStrHolderVersion = 2;

// line and key are 8-bit text of the process code page.
std::string EncodeStrHolderLine(std::string_view line, std::string_view key);

// Never fails: a bad high digit counts as 0, a bad low digit turns the byte
// into a space, a trailing odd character is dropped.
std::string DecodeStrHolderLine(std::string_view element, std::string_view key, int version);

}  // namespace zym
