#pragma once

// The velmora library: conversion between RTF and Velmora rich documents,
// in memory. A document is a Palm database (type "Vrch", creator "Velm");
// its pictures may live in a companion database, the ".dat" file that
// velconv writes beside the document.
//
// Every call takes the whole input as bytes and answers a result holding the
// output bytes, an error code and, on failure, a message. The calls do not
// touch files, print nothing and throw nothing of their own: only what the
// standard library throws when memory runs out (std::bad_alloc) or, with
// more than one thread, when a thread cannot be started (std::system_error).
// Inputs may be any bytes at all: damaged or hostile input is refused with an
// error code. Calls on different threads share nothing.
//
// The header needs C++17 and the standard library only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Why a call failed. Each value is the exit status velconv answers for the
// same failure.
enum class ErrorCode : int {
    Ok = 0,
    NotRtf = 1,             // the input does not start as RTF ("\rtf" in its first 9 bytes)
    NotADocument = 3,       // the input is not a readable document, or compressing it would lose records
    WriteFailed = 4,        // the output could not be made: too large, no title, text that cannot be converted
    ParseFailed = 5,        // the RTF could not be parsed
    CompressionFailed = 6,  // compressing or decompressing failed
};

// What every call answers besides its output.
struct Result {
    ErrorCode error = ErrorCode::Ok;
    // Empty when ok; otherwise why, in the words velconv prints after
    // "velconv: FILE: " ("the RTF could not be parsed").
    std::string message;
    // Things the user should know that did not stop the call ("input closed
    // early: 1 group left open, closed at its end"), in the order they arose.
    std::vector<std::string> warnings;

    bool ok() const { return error == ErrorCode::Ok; }
};

// How RTF becomes a document; the defaults are those of velconv.
struct DocumentOptions {
    // The database name, in the handheld's character set (Windows-1252),
    // stored byte for byte up to the first NUL and cut to 31 bytes. A
    // database needs one: an empty title fails with WriteFailed.
    std::string title;
    // Compress the text (velconv without -n).
    bool compress = true;
    // Keep the RTF style sheet in the document itself.
    bool keepStyleSheet = false;
    // Keep the pictures in the document; no companion is made.
    bool keepPictures = false;
    // The reading position stored in the header (a byte offset into the
    // text), if any.
    std::optional<std::uint32_t> position;
    // Keep the side records (tables, notes and the like as RTF) that the
    // handheld does not show but a conversion back to RTF uses; false leaves
    // them out unless keepStyleSheet or keepPictures asks for them.
    bool keepSideRecords = true;
    // Threads that compress records, the caller included; 0 counts as 1 and
    // more than 256 as 256. The bytes are the same with any number.
    unsigned threads = 1;
};

struct DocumentResult : Result {
    std::string document;   // the document database; empty on failure
    std::string companion;  // the companion database; empty when there is none or on failure
};

struct RtfResult : Result {
    std::string rtf;  // empty on failure
};

struct CompressResult : Result {
    std::string document;  // empty on failure
};

// Converts RTF into a document and, when the RTF holds pictures that do not
// stay in the document, its companion, as `velconv in.rtf out.pdb TITLE`
// writes them to out.pdb and out.dat. Fails with NotRtf, ParseFailed,
// WriteFailed or CompressionFailed.
DocumentResult rtfToDocument(std::string_view rtf, const DocumentOptions& options = {});

// Converts a document back into RTF, as `velconv -d` does: a Velmora
// document with the pictures of companion (empty: none), or a plain PalmDOC
// file as text. A companion that is unreadable, like a missing one, is no
// failure: its pictures become placeholders and a warning counts them. Fails
// with NotADocument, or WriteFailed for text that cannot be converted (a
// damaged or cut document).
RtfResult documentToRtf(std::string_view document, std::string_view companion = {});

// Compresses a document as `velconv -c` compresses a file: an already
// compressed document comes back unchanged. A document from which reading
// would drop records (foreign categories, invalid bookmarks, side records
// that are not Velmora's) is refused with NotADocument; a record that does
// not compress fails with CompressionFailed.
CompressResult compressDocument(std::string_view document);

}  // namespace vel
