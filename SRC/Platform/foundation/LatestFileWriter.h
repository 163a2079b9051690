#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

// Writes files off the caller's thread, one after another (and one write at a time for each file), each
// "beside and replaced" as FilePlacement does: the caller hands over the file's whole new contents (taken where
// its data lives, under whatever guards it) and goes on. Contents given again for a path before its write ran
// replace the waiting ones, so a file that changes quickly is written once with its newest contents; older
// contents never replace newer ones, also not ones written at once by writeNow. One process-wide instance
// (shared()); any thread.
class LatestFileWriter {
public:
    static LatestFileWriter& shared();

    LatestFileWriter();
    ~LatestFileWriter(); // waits for the queued writes
    LatestFileWriter(const LatestFileWriter&) = delete;
    LatestFileWriter& operator=(const LatestFileWriter&) = delete;

    // Whether the contents (or newer ones that replaced them) were written; called on the thread that wrote
    // them (the writer's queue, or the caller of writeNow).
    using Done = std::function<void(bool written)>;

    // Queues `contents` as the newest for `path`; returns at once. The folder is not made: a file whose folder
    // was removed meanwhile is not written (a removed project stays removed). A failed write is logged.
    void writeLater(const QString& path, QByteArray contents, Done done = {});
    // Writes `contents` to `path` on the caller's thread (making its folder), after the write that runs for
    // it now, and drops what is queued for the path (older). False with `error` when the write failed (the old
    // file is kept).
    bool writeNow(const QString& path, const QByteArray& contents, QString* error = nullptr);
    // Returns once every write queued before the call has ended.
    void flush();

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};
