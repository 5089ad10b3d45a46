#include "doc/DocPDB.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>

#include "streams/VectorInputStream.h"

namespace vel {

namespace {

// The record's bytes compressed as DocTextRecord::compress does, into out
// (empty for an empty record); false when compression fails.
bool compressRecord(const DocTextRecord& record, std::vector<uint8_t>& out) {
    const std::vector<uint8_t>& plain = record.bytes();
    out.clear();
    if (plain.empty()) return true;
    // Not cleared: the compressor writes what is kept.
    const std::size_t bound = palmDocCompressBound(plain.size());
    std::unique_ptr<uint8_t[]> work(new uint8_t[bound]);
    const std::size_t n = palmDocCompress(plain, std::span<uint8_t>(work.get(), bound));
    if (n == 0) return false;
    out.assign(work.get(), work.get() + n);
    return true;
}

}  // namespace

DocPDB::DocPDB(const char* name) : PalmPDB(name, kDocType, kDocCreator) {
    records.push_back(std::make_unique<DocHeaderRecord>());
    headerRecord = static_cast<DocHeaderRecord*>(records.back().get());
}

// The records die after this body: no task may still read them.
DocPDB::~DocPDB() { settle(); }

void DocPDB::setPool(WorkerPool* workers) {
    settle();
    cutAhead = false;
    cutSideAhead = false;
    pool = workers;
}

void DocPDB::settle() {
    if (pool != nullptr) pool->wait(aheadTasks);
}

void DocPDB::compressBatch(const Batch& batch, std::size_t n, WorkerPool* workers, WorkerPool::Group& group) {
    auto run = [batch, n] {
        for (std::size_t k = 0; k < n; ++k) batch[k]->ok = compressRecord(*batch[k]->record, batch[k]->bytes);
    };
    if (workers == nullptr || workers->size() == 1) {
        run();
    } else {
        workers->submit(group, run);
    }
}

void DocPDB::clearRecords() {
    settle();
    ahead.clear();
    aheadSubmitted = 0;
    PalmPDB::clearRecords();
}

uint16_t DocPDB::textRecordCount() const {
    const std::size_t n = records.size();
    const std::size_t b = static_cast<std::size_t>(bookmarks);
    return n < b + 1 ? 0 : static_cast<uint16_t>(n - b - 1);
}

DocTextRecord* DocPDB::textRecord(unsigned i) {
    // Records 1..T are always made by newRecord.
    return static_cast<DocTextRecord*>(records[i + 1].get());
}

bool DocPDB::isCompressed() const { return headerRecord != nullptr && headerRecord->isCompressed(); }

// The current record is always a text record made by newRecord, so its put
// and size are the plain record's: used here without virtual calls.
int DocPDB::put(int b) {
    if (current == nullptr) return -1;
    if (current->length() == static_cast<std::size_t>(maxRecordBytes)) newRecord(current->attributes(), 0);
    if (current == nullptr) return -1;
    if (b == -1) return -1;
    current->append(static_cast<uint8_t>(b));
    ++totalLength;
    if (headerRecord != nullptr) headerRecord->setTextLength(totalLength);
    return b;
}

bool DocPDB::putBytes(const uint8_t* data, std::size_t n) {
    if (current == nullptr) return false;
    const auto full = static_cast<std::size_t>(maxRecordBytes);
    while (n > 0) {
        // A full record is followed by a new one only when more bytes come.
        if (current->length() >= full) {
            newRecord(current->attributes(), 0);
            if (current == nullptr) return false;
        }
        const std::size_t piece = std::min(n, full - current->length());
        current->append(data, piece);
        data += piece;
        n -= piece;
        totalLength += static_cast<uint32_t>(piece);
    }
    if (headerRecord != nullptr) headerRecord->setTextLength(totalLength);
    return true;
}

PalmRecord* DocPDB::newRecord(uint8_t attributes, uint32_t uniqueId) {
    // The record left behind is never filled again: it can be compressed now.
    // Side records only when asked, as they may yet be removed.
    if (cutAhead && current != nullptr && (current->category() == 0 || cutSideAhead) && current->size() > 0) {
        ahead.emplace_back().record = static_cast<const DocTextRecord*>(current);
        if (ahead.size() - aheadSubmitted == kRecordsPerTask) {
            Batch batch{};
            for (std::size_t k = 0; k < kRecordsPerTask; ++k) batch[k] = &ahead[aheadSubmitted + k];
            compressBatch(batch, kRecordsPerTask, pool, aheadTasks);
            aheadSubmitted = ahead.size();
        }
    }
    auto r = std::make_unique<DocTextRecord>(maxRecordBytes, attributes, uniqueId);
    PalmRecord* made = r.get();
    if (bookmarks == 0 || records.size() < static_cast<std::size_t>(bookmarks)) {
        records.push_back(std::move(r));
    } else {
        records.insert(records.end() - bookmarks, std::move(r));
    }
    if (headerRecord != nullptr) headerRecord->setRecordCount(textRecordCount());
    current = made;
    return made;
}

bool DocPDB::takeTextRecords(DocPDB& source) {
    if (current == nullptr || current->category() != 0 || current->size() != 0 ||
        current != records[records.size() - 1 - static_cast<std::size_t>(bookmarks)].get()) {
        return false;
    }
    const unsigned count = source.textRecordCount();
    if (count == 0) return true;
    for (unsigned i = 0; i < count; ++i) {
        if (source.textRecord(i)->category() != 0) return false;
    }
    // The source's tasks write into its list of results: they end first.
    source.settle();
    const std::size_t at = records.size() - 1 - static_cast<std::size_t>(bookmarks);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
    auto first = source.records.begin() + 1;
    auto last = first + count;
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(first),
                   std::make_move_iterator(last));
    source.records.erase(first, last);
    source.current = nullptr;
    current = records[at + count - 1].get();
    // The results keep record order; those not given to the pool, or from a
    // group that failed, are compressed again by compress. The last few of
    // this database's own (side records before the body) go to the pool
    // first, as no later cut will take them.
    if (const std::size_t left = ahead.size() - aheadSubmitted; left > 0 && left <= kRecordsPerTask) {
        Batch batch{};
        for (std::size_t k = 0; k < left; ++k) batch[k] = &ahead[aheadSubmitted + k];
        compressBatch(batch, left, pool, aheadTasks);
    }
    if (!source.aheadTasks.failed()) {
        for (CompressedRecord& e : source.ahead) ahead.push_back(std::move(e));
    }
    aheadSubmitted = ahead.size();
    source.ahead.clear();
    source.aheadSubmitted = 0;
    totalLength += source.totalLength;
    source.totalLength = 0;
    if (headerRecord != nullptr) {
        headerRecord->setTextLength(totalLength);
        headerRecord->setRecordCount(textRecordCount());
    }
    return true;
}

void DocPDB::dropTextRecords() {
    settle();
    ahead.clear();
    aheadSubmitted = 0;
    const auto first = records.begin() + (records.empty() ? 0 : 1);
    records.erase(first, first + textRecordCount());
    current = nullptr;
    totalLength = 0;
    if (headerRecord != nullptr) {
        headerRecord->setRecordCount(0);
        headerRecord->setTextLength(0);
    }
}

bool DocPDB::deleteRecord(unsigned i) {
    if (i == 0 || i >= recordCount()) return false;
    settle();
    // A record compressed ahead and then deleted leaves no result behind,
    // which a later record at the same address could take for its own.
    const PalmRecord* gone = records[i].get();
    if (std::erase_if(ahead, [gone](const CompressedRecord& e) { return e.record == gone; }) != 0) {
        aheadSubmitted = ahead.size();  // the rest are compressed anew by compress
    }
    if (i > textRecordCount()) {
        // A bookmark: the text records stay as they are.
        --bookmarks;
        return PalmPDB::deleteRecord(i);
    }
    if (!isCompressed()) {
        unsigned s = records[i]->size();
        totalLength = totalLength > s ? totalLength - s : 0;
    }
    if (headerRecord != nullptr && headerRecord->recordCount() > 0) {
        headerRecord->setRecordCount(static_cast<uint16_t>(headerRecord->recordCount() - 1));
    }
    return PalmPDB::deleteRecord(i);
}

bool DocPDB::rebuildHeader() {
    if (headerRecord == nullptr) return false;
    headerRecord->clearSizes();
    uint32_t sum = 0;
    const unsigned count = textRecordCount();
    for (unsigned i = 0; i < count; ++i) {
        unsigned s = textRecord(i)->size();
        headerRecord->addSize(static_cast<uint16_t>(s));
        sum += s;
    }
    headerRecord->setTextLength(sum);
    return true;
}

bool DocPDB::compress() {
    if (isCompressed()) return true;
    if (headerRecord == nullptr) return false;
    const unsigned count = textRecordCount();
    // A larger record could not be decompressed again, and its size would not
    // fit the header's 16-bit size table.
    for (unsigned i = 0; i < count; ++i) {
        if (textRecord(i)->size() > static_cast<unsigned>(maxRecordBytes)) return false;
    }
    settle();
    // Each record's result: the one compressed as it was cut, or a new one.
    // Both lists keep record order, so one pass pairs them.
    std::vector<CompressedRecord*> results(count);
    std::vector<CompressedRecord> rest;
    rest.reserve(count);  // never moved while tasks write into it
    // No worker for what one task holds.
    WorkerPool* const workers = count > kRecordsPerTask ? pool : nullptr;
    WorkerPool::Group group;
    Batch batch{};
    std::size_t batched = 0;
    // A record compressed ahead is the next entry; any other (a side record,
    // the last body record) leaves the entry for a later record.
    auto next = ahead.begin();
    takenAhead = 0;
    for (unsigned i = 0; i < count; ++i) {
        const DocTextRecord* r = textRecord(i);
        if (next != ahead.end() && next->record == r) {
            CompressedRecord& entry = *next++;
            if (entry.ok) {
                results[i] = &entry;
                ++takenAhead;
                continue;
            }
        }
        CompressedRecord& entry = rest.emplace_back();
        entry.record = r;
        results[i] = &entry;
        batch[batched++] = &entry;
        if (batched == kRecordsPerTask) {
            compressBatch(batch, batched, workers, group);
            batched = 0;
        }
    }
    if (batched > 0) compressBatch(batch, batched, workers, group);
    if (workers != nullptr) workers->wait(group);
    bool ok = !group.failed() && !aheadTasks.failed();
    for (unsigned i = 0; ok && i < count; ++i) ok = results[i]->ok;
    if (!ok || !rebuildHeader()) return false;
    for (unsigned i = 0; i < count; ++i) textRecord(i)->bytes() = std::move(results[i]->bytes);
    ahead.clear();
    aheadSubmitted = 0;
    headerRecord->setCompressed(true);
    return true;
}

bool DocPDB::compressSideRecords() {
    if (headerRecord == nullptr || isCompressed() || headerRecord->sideRecordsCompressed()) return false;
    const unsigned count = textRecordCount();
    for (unsigned i = 0; i < count; ++i) {
        DocTextRecord* r = textRecord(i);
        if (r->category() != 0 && r->size() > static_cast<unsigned>(maxRecordBytes)) return false;
    }
    if (!rebuildHeader()) return false;
    for (unsigned i = 0; i < count; ++i) {
        DocTextRecord* r = textRecord(i);
        if (r->category() != 0 && !r->compress()) return false;
    }
    headerRecord->setSideRecordsCompressed(true);
    return true;
}

bool DocPDB::decompress() {
    if (records.empty() || headerRecord == nullptr) return false;
    settle();
    const bool all = isCompressed();
    const bool side = headerRecord->sideRecordsCompressed();
    std::vector<DocTextRecord*> compressed;
    for (unsigned i = 1; i <= headerRecord->recordCount(); ++i) {
        if (i >= recordCount()) return false;
        auto* r = dynamic_cast<DocTextRecord*>(records[i].get());
        if (r == nullptr) return false;
        if (all || (side && r->category() != 0)) compressed.push_back(r);
    }
    // Each task changes its own records only: a run of them long enough to
    // pay for starting and waking a thread, one run per thread at most in
    // each wave.
    if (pool != nullptr && pool->size() > 1 && compressed.size() >= 2 * kRecordsPerDecodeTask) {
        // Each record's plain bytes go into memory taken here, and its
        // compressed bytes' buffer comes back to be freed here after the wait:
        // memory a worker took would be fresh pages of its own heap, and a
        // worker freeing this thread's buffers would wait on this heap's lock.
        // What is taken is what the record can decode to, never more than its
        // capacity. The records go in waves, so that a wave's plain bytes
        // reuse the memory of the compressed bytes freed before it.
        const std::size_t waves = std::min<std::size_t>(kDecodeWaves, compressed.size() / (2 * kRecordsPerDecodeTask));
        const std::size_t perWave = (compressed.size() + waves - 1) / waves;
        std::vector<char> done(compressed.size(), 0);
        std::vector<std::vector<uint8_t>> spare(compressed.size());
        for (std::size_t wave = 0; wave < compressed.size(); wave += perWave) {
            const std::size_t waveEnd = std::min(wave + perWave, compressed.size());
            for (std::size_t k = wave; k < waveEnd; ++k) {
                const auto capacity = static_cast<std::size_t>(std::max(compressed[k]->capacity(), 0));
                spare[k].reserve(std::min(capacity, palmDocDecompressBound(compressed[k]->size())));
            }
            const std::size_t tasks = std::min<std::size_t>(pool->size(), (waveEnd - wave) / kRecordsPerDecodeTask);
            const std::size_t perTask = (waveEnd - wave + tasks - 1) / tasks;
            WorkerPool::Group group;
            for (std::size_t first = wave; first < waveEnd; first += perTask) {
                const std::size_t end = std::min(first + perTask, waveEnd);
                pool->submit(group, [&done, &spare, &compressed, first, end] {
                    for (std::size_t k = first; k < end; ++k) done[k] = compressed[k]->decompress(spare[k]) ? 1 : 0;
                });
            }
            pool->wait(group);
            if (group.failed()) return false;
            for (std::size_t k = wave; k < waveEnd; ++k) {
                if (done[k] == 0) return false;
                std::vector<uint8_t>().swap(spare[k]);
            }
        }
    } else {
        for (DocTextRecord* r : compressed) {
            if (!r->decompress()) return false;
        }
    }
    headerRecord->setCompressed(false);
    headerRecord->setSideRecordsCompressed(false);
    return checkSideRecords();
}

bool DocPDB::checkSideRecords() {
    if (headerRecord == nullptr || isCompressed() || headerRecord->sideRecordsCompressed()) return false;
    // Side records written here start with the side block code 6; others are not ours.
    if (textRecordCount() != 0) {
        DocTextRecord* first = textRecord(0);
        if (first->category() != 0 && first->size() > 0 && first->at(0) != 6) return removeSideRecords();
    }
    return true;
}

bool DocPDB::removeSideRecords() {
    if (headerRecord == nullptr || isCompressed() || headerRecord->sideRecordsCompressed()) return false;
    for (unsigned i = 1; i < recordCount() && i <= textRecordCount();) {
        if (records[i]->category() != 0) {
            deleteRecord(i);
        } else {
            ++i;
        }
    }
    headerRecord->setSideRecordsCompressed(false);
    return true;
}

unsigned DocPDB::sideDataSize() {
    unsigned sum = 0;
    const unsigned count = textRecordCount();
    for (unsigned i = 0; i < count; ++i) {
        DocTextRecord* r = textRecord(i);
        if (r->category() != 0) sum += r->size();
    }
    return sum;
}

DocBookmarkRecord* DocPDB::bookmarkAt(unsigned position) {
    for (std::size_t i = records.size() - static_cast<std::size_t>(bookmarks); i < records.size(); ++i) {
        auto* b = static_cast<DocBookmarkRecord*>(records[i].get());
        if (b->position() == position) return b;
    }
    return nullptr;
}

bool DocPDB::addBookmark(const char* name) {
    if (name != nullptr && name[0] == '_') return true;
    records.push_back(std::make_unique<DocBookmarkRecord>(name, totalLength));
    ++bookmarks;
    return true;
}

bool DocPDB::isRich() {
    if (typeCode != kVelmoraType || creatorCode != kVelmoraCreator || textRecordCount() == 0) return false;
    if (headerRecord != nullptr && (headerRecord->version() & 4) != 0) return true;
    DocTextRecord* first = textRecord(0);
    return first->size() > 0 && first->at(0) == 2;
}

// Text is RTF when it starts as an RTF file does: "\\rtf" within its first 9
// bytes (a NUL ends the look), like the test of an RTF input file. Text that
// only mentions "\\rtf" further on is plain text. Empty records before the
// first text are passed over.
bool DocPDB::isRtfText() {
    for (unsigned t = 0; t < textRecordCount(); ++t) {
        const std::vector<uint8_t>& b = textRecord(t)->bytes();
        if (b.empty()) continue;
        std::string_view text(reinterpret_cast<const char*>(b.data()), std::min<std::size_t>(b.size(), 9));
        text = text.substr(0, text.find('\0'));
        return text.find("\\rtf") != std::string_view::npos;
    }
    return true;
}

bool DocPDB::write(OutputStream& out) {
    // A file holds its side records compressed: those that are not yet must
    // be, or the file would be misread.
    if (headerRecord != nullptr && !isCompressed() && !headerRecord->sideRecordsCompressed() &&
        !compressSideRecords()) {
        return false;
    }
    return PalmPDB::write(out);
}

bool DocPDB::read(InputStream& in) {
    cutAhead = false;
    cutSideAhead = false;
    clearRecords();
    headerRecord = nullptr;
    bookmarks = 0;
    dropped = 0;
    totalLength = 0;
    if (!PalmPDB::read(in)) return false;
    if (records.empty()) return false;

    // Record 0 was read as plain bytes: parse it as the header.
    {
        PalmRecord& raw = *records[0];
        auto h = std::make_unique<DocHeaderRecord>(raw.attributes(), raw.uniqueId());
        VectorInputStream bytes(raw.bytes());
        if (!h->read(bytes, raw.size())) return false;
        headerRecord = h.get();
        if (current == records[0].get()) current = nullptr;
        records[0] = std::move(h);
    }
    if (recordCount() <= headerRecord->recordCount()) {
        headerRecord->setRecordCount(static_cast<uint16_t>(recordCount() - 1));
    }
    // Categories 3..15 are not ours. Dropping one among the text records lowers
    // the text record count; one among the bookmarks does not.
    for (unsigned i = 1; i < recordCount();) {
        if (records[i]->category() > 2) {
            if (current == records[i].get()) current = nullptr;
            records.erase(records.begin() + i);
            ++dropped;
            if (i <= headerRecord->recordCount() && headerRecord->recordCount() > 0) {
                headerRecord->setRecordCount(static_cast<uint16_t>(headerRecord->recordCount() - 1));
            }
        } else {
            ++i;
        }
    }
    bookmarks = static_cast<int>(recordCount()) - headerRecord->recordCount() - 1;
    if (bookmarks < 0) bookmarks = 0;
    for (std::size_t i = records.size() - static_cast<std::size_t>(bookmarks); i < records.size();) {
        PalmRecord& raw = *records[i];
        auto b = std::make_unique<DocBookmarkRecord>(raw.attributes(), raw.uniqueId());
        VectorInputStream bytes(raw.bytes());
        if (current == &raw) current = nullptr;
        if (b->read(bytes, raw.size())) {
            records[i] = std::move(b);
            ++i;
        } else {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            --bookmarks;
            ++dropped;
        }
    }
    totalLength = headerRecord->textLength();
    headerRecord->setSideRecordsCompressed(true);
    const unsigned count = textRecordCount();
    current = count > 0 ? textRecord(count - 1) : nullptr;
    return true;
}

}  // namespace vel
