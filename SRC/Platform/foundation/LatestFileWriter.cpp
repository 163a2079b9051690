#include "foundation/LatestFileWriter.h"

#include <mutex>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include "foundation/Dispatch.h"
#include "foundation/FilePlacement.h"

Q_LOGGING_CATEGORY(lcLatestFileWriter, "quellix.files.writer")

namespace {

bool place(const QString& path, const QByteArray& contents, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return FilePlacement::writeBesideAndReplace(
        path, [&](QIODevice& f) { return f.write(contents) == contents.size(); }, error);
}

} // namespace

struct LatestFileWriter::Impl {
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::createSerial(QStringLiteral("quellix.files.writer"));
    std::mutex writing;             // held by the write that runs: one at a time
    std::mutex mutex;
    QHash<QString, QByteArray> waiting; // guarded by mutex; the newest contents of each path not written yet

    // Writes what waits for `path`, if anything still does once the writes before it ended.
    void writeWaiting(const QString& path)
    {
        std::scoped_lock write(writing);
        QByteArray contents;
        {
            std::scoped_lock lock(mutex);
            const auto found = waiting.find(path);
            if (found == waiting.end()) return; // written at once meanwhile
            contents = std::move(*found);
            waiting.erase(found);
        }
        QString why;
        if (!place(path, contents, &why)) qCWarning(lcLatestFileWriter) << "cannot write" << path << ":" << why;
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

void LatestFileWriter::writeLater(const QString& path, QByteArray contents)
{
    {
        std::scoped_lock lock(d_->mutex);
        const bool queued = d_->waiting.contains(path);
        d_->waiting.insert(path, std::move(contents));
        if (queued) return; // the queued write takes these
    }
    d_->queue->async([d = d_, path] { d->writeWaiting(path); });
}

bool LatestFileWriter::writeNow(const QString& path, const QByteArray& contents, QString* error)
{
    std::scoped_lock write(d_->writing);
    {
        std::scoped_lock lock(d_->mutex);
        d_->waiting.remove(path);
    }
    return place(path, contents, error);
}

void LatestFileWriter::flush()
{
    if (d_->queue->isCurrent()) return;
    d_->queue->sync([] {});
}
