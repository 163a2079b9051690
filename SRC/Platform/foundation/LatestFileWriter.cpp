#include "foundation/LatestFileWriter.h"

#include <condition_variable>
#include <mutex>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include "foundation/Dispatch.h"
#include "foundation/FilePlacement.h"

Q_LOGGING_CATEGORY(lcLatestFileWriter, "quellix.files.writer")

namespace {

bool place(const QString& path, const QByteArray& contents, QString* error)
{
    return FilePlacement::writeBesideAndReplace(
        path, [&](QIODevice& f) { return f.write(contents) == contents.size(); }, error);
}

struct Waiting {
    QByteArray contents;
    QList<LatestFileWriter::Done> done; // of these contents and of the older ones they replaced
};

} // namespace

struct LatestFileWriter::Impl {
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::createSerial(QStringLiteral("quellix.files.writer"));
    std::mutex mutex;
    std::condition_variable idle;
    QSet<QString> writing;              // guarded by mutex; the paths being written now, one write each
    QHash<QString, Waiting> waiting;    // guarded by mutex; the newest contents of each path not written yet

    // Until the caller is the only writer of `path`; the lock is held on return.
    void beginWriting(std::unique_lock<std::mutex>& lock, const QString& path)
    {
        idle.wait(lock, [&] { return !writing.contains(path); });
        writing.insert(path);
    }
    void endWriting(const QString& path)
    {
        {
            std::scoped_lock lock(mutex);
            writing.remove(path);
        }
        idle.notify_all();
    }

    // Writes what waits for `path`, if anything still does once the write that runs for it ended.
    void writeWaiting(const QString& path)
    {
        Waiting taken;
        {
            std::unique_lock lock(mutex);
            beginWriting(lock, path);
            const auto found = waiting.find(path);
            if (found == waiting.end()) { // written at once meanwhile
                lock.unlock();
                endWriting(path);
                return;
            }
            taken = std::move(*found);
            waiting.erase(found);
        }
        QString why;
        const bool written = place(path, taken.contents, &why);
        endWriting(path);
        if (!written) qCWarning(lcLatestFileWriter) << "cannot write" << path << ":" << why;
        for (const auto& done : taken.done) done(written);
    }
};

LatestFileWriter& LatestFileWriter::shared()
{
    static LatestFileWriter* writer = new LatestFileWriter; // lives as long as the process
    return *writer;
}

LatestFileWriter::LatestFileWriter() : d_(std::make_shared<Impl>()) {}

LatestFileWriter::~LatestFileWriter()
{
    flush();
}

void LatestFileWriter::writeLater(const QString& path, QByteArray contents, Done done)
{
    {
        std::scoped_lock lock(d_->mutex);
        const auto found = d_->waiting.find(path);
        if (found != d_->waiting.end()) {
            // The queued write takes these.
            found->contents = std::move(contents);
            if (done) found->done.append(std::move(done));
            return;
        }
        Waiting w{std::move(contents), {}};
        if (done) w.done.append(std::move(done));
        d_->waiting.insert(path, std::move(w));
    }
    d_->queue->async([d = d_, path] { d->writeWaiting(path); });
}

bool LatestFileWriter::writeNow(const QString& path, const QByteArray& contents, QString* error)
{
    Waiting dropped;
    {
        std::unique_lock lock(d_->mutex);
        d_->beginWriting(lock, path);
        dropped = d_->waiting.take(path);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool written = place(path, contents, error);
    d_->endWriting(path);
    // What waited is older than these contents, which answer for it.
    for (const auto& done : dropped.done) done(written);
    return written;
}

void LatestFileWriter::flush()
{
    if (d_->queue->isCurrent()) return;
    d_->queue->sync([] {});
}
