#pragma once

#include <atomic>
#include <string>

#include "doc/WorkerPool.h"
#include "writer/PendingText.h"

namespace vel {

// The plain text of a captured table, extracted on a worker pool while the
// RTF is read on. The text is the one extractTableText gives: empty when the
// extraction fails. Destruction waits for the task, which reads this object.
class TableTextTask : public PendingText {
public:
    // pool is borrowed and must outlive the task; codePage is the one in
    // force where the table was read (RTFParser::codePageInForce).
    TableTextTask(WorkerPool& pool, std::string tableRtf, bool macCharset, int codePage);
    ~TableTextTask() override;
    TableTextTask(const TableTextTask&) = delete;
    TableTextTask& operator=(const TableTextTask&) = delete;

    bool ready() const override { return done.load(std::memory_order_acquire); }
    std::string take() override;

private:
    void run();

    WorkerPool& pool;
    WorkerPool::Group group;
    std::string rtf;
    std::string text;
    bool macCharset;
    int codePage;
    std::atomic<bool> done{false};
};

}  // namespace vel
