#pragma once

#include <string>
#include <string_view>

namespace vel {

// Plain texts and names taken from a document must not change the structure
// of the RTF they are written into. Every byte not named below is kept as it is.

// For names (bookmarks, fonts, pictures, authors): backslash, braces and the
// semicolon that ends a font or style entry become hex escapes ("\'5c",
// "\'7b", "\'7d", "\'3b"), which a reader takes as characters of the name,
// where it would take the brace of "\{" for a group and ";" for the name's end.
// A hex escape "\'hh" already in the name is kept whole, since names that
// were read from RTF without decoding their escapes carry them.
void appendEscapedName(std::string& out, std::string_view name);
std::string escapedName(std::string_view name);

// For the text of a footnote or annotation: each line feed and carriage
// return becomes "\par ", backslash and braces are escaped.
void appendNoteText(std::string& out, std::string_view text);

}  // namespace vel
