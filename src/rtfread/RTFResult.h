#pragma once

namespace vel {

// Result codes of the RTF parsers (0 = go on). Handlers of subclasses answer
// them too; a nonzero code stops the parse and becomes parseError().
inline constexpr int kRtfOk = 0;
inline constexpr int kRtfNegativeDepth = 1;       // also: a table closes more groups than it opened
inline constexpr int kRtfGroupAllocFailed = 2;    // group entry not created (nesting too deep);
                                                  // also: a table leaves groups open
inline constexpr int kRtfUnclosedGroup = 3;       // end of input with groups open
inline constexpr int kRtfBadHexDigit = 4;         // lexer: not a hex digit after \'
inline constexpr int kRtfBadProperty = 5;         // no such property row, or one without its field
inline constexpr int kRtfBadBinary = 6;           // \bin without a count; lexer: data cut short
inline constexpr int kRtfBadControlWord = 7;      // a control word could not be read (translator)
inline constexpr int kRtfTooLong = 9;             // raw group or font name too long
inline constexpr int kRtfWriterRefused = 10;
inline constexpr int kRtfSyntax = 11;             // lexing failed, or a forced text flush failed
inline constexpr int kRtfCaptureFailed = 12;      // note capture failed, zero byte in picture data
inline constexpr int kRtfEndOfInput = 13;         // end of input inside a keyword or group

}  // namespace vel
