#pragma once

#include "cli/DocConverter.h"
#include "cli/ExitCode.h"

namespace vel {

// velconv --palmdoc: writes a plain PalmDOC database (type "TEXt", creator
// "REAd") of an RTF file, holding the text of the document the RTF makes as
// the handheld shows it (DocTextRenderer's text) in records of 4096 bytes,
// compressed (header version 2) unless options.compress is false (version
// 1). The document's bookmarks become bookmark records after the text, in
// text order; hidden ones (names starting with '_') are left out. Of the
// options, input, output, outputDerived, title, compress, report and pool
// are read; the side records, pictures and companion have no place in a
// PalmDOC, so nothing is written beside the output. The output replaces its
// destination only when whole. Answers the codes of the RTF-to-document job.
[[nodiscard]] ExitCode convertRtfToPalmDoc(const RtfToDocOptions& options);

}  // namespace vel
