#pragma once

#include <string>
#include <string_view>

namespace vel {

// Plain texts and names taken from a document must not change the structure
// of the RTF they are written into: backslash and braces become "\\", "\{"
// and "\}". Every other byte is kept as it is.

// For names (bookmarks, fonts, pictures, authors). A hex escape "\'hh" is
// kept whole, since names read from RTF carry them.
void appendEscapedName(std::string& out, std::string_view name);
std::string escapedName(std::string_view name);

// For the text of a footnote or annotation: each line feed and carriage
// return becomes "\par ", backslash and braces are escaped.
void appendNoteText(std::string& out, std::string_view text);

}  // namespace vel
