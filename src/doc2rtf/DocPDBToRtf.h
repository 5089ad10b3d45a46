#pragma once

#include <cstdint>

#include "doc/DocPDB.h"
#include "streams/InputStream.h"
#include "streams/OutputStream.h"

namespace vel {

// The conversion of a document database to RTF on out. The database is
// decompressed first (it stays decompressed). A rich document goes through
// the binary-to-RTF translator, with the pictures of companion (a stream over
// the decompressed companion database; borrowed, may be null); anything else
// is converted as plain text. False when decompressing, translating or any
// write failed: the RTF must not be used then. placeholders (may be null)
// receives the count of pictures written as the placeholder picture.
[[nodiscard]] bool toRtfStream(DocPDB& document, OutputStream& out, InputStream* companion,
                               int charset, int16_t codePage, unsigned* placeholders = nullptr);

// The text records of a plain document as RTF: line feeds become paragraph
// ends, bookmarks are written at their positions. Text that already is RTF
// goes through byte for byte, with the bookmarks put in. False when a write
// failed.
[[nodiscard]] bool plainToRtf(DocPDB& document, OutputStream& out, int charset, int16_t codePage);

}  // namespace vel
