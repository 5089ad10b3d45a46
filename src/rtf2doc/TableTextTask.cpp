#include "rtf2doc/TableTextTask.h"

#include <utility>

#include "rtf2doc/RTFToDocParser.h"

namespace vel {

TableTextTask::TableTextTask(WorkerPool& pool, std::string tableRtf, bool macCharset, int codePage)
    : pool(pool), rtf(std::move(tableRtf)), macCharset(macCharset), codePage(codePage) {
    pool.submit(group, [this] { run(); });
}

TableTextTask::~TableTextTask() { pool.wait(group); }

void TableTextTask::run() {
    if (!extractTableText(rtf, macCharset, text, codePage)) text.clear();
    // The RTF is no longer needed: only the text waits for the writer.
    std::string().swap(rtf);
    done.store(true, std::memory_order_release);
}

std::string TableTextTask::take() {
    pool.wait(group);
    // A task that failed on its own (out of memory) leaves an empty text, as
    // a failed extraction does.
    if (group.failed()) text.clear();
    return std::move(text);
}

}  // namespace vel
