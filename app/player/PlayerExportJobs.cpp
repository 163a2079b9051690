#include "player/PlayerExportJobs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "foundation/FilePlacement.h"

namespace {

QString partialPathOf(const QString& destination)
{
    const QFileInfo target(destination);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
           QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".part");
}

QVError saveError(const QString& text)
{
    return QVError::make(QString::fromLatin1(PlayerExportJobs::kErrorDomain), -1, text);
}

std::map<uint64_t, std::shared_ptr<PlayerExportJobs::Job>>& jobs()
{
    static std::map<uint64_t, std::shared_ptr<PlayerExportJobs::Job>> all;
    return all;
}

} // namespace

PlayerExportJobs::Job::Job(const QString& destination) : destination_(destination), partial_(partialPathOf(destination)) {}

bool PlayerExportJobs::Job::createPartial(QString* error)
{
    std::scoped_lock lock(mutex_);
    if (cancelled_) {
        if (error)
            *error = QStringLiteral("The save was cancelled.");
        return false;
    }
    const int fd = ::open(QFile::encodeName(partial_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

std::optional<QVError> PlayerExportJobs::Job::commit()
{
    std::scoped_lock lock(mutex_);
    if (cancelled_)
        return saveError(QStringLiteral("The save was cancelled."));
    finished_ = true;
    // rename(2) replaces the destination in one step.
    if (!FilePlacement::moveIntoPlace(partial_, destination_, FilePlacement::Existing::Replace)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial_);
        return saveError(QStringLiteral("The file could not be saved at %1: %2").arg(destination_, reason));
    }
    return std::nullopt;
}

void PlayerExportJobs::Job::discard()
{
    std::scoped_lock lock(mutex_);
    finished_ = true;
    QFile::remove(partial_);
}

void PlayerExportJobs::Job::cancel()
{
    std::function<void()> stop;
    {
        std::scoped_lock lock(mutex_);
        if (finished_ || cancelled_)
            return;
        cancelled_ = true;
        stop = std::move(stop_);
        // A worker still writing writes into a file without a name from here on.
        QFile::remove(partial_);
    }
    if (stop)
        stop();
}

bool PlayerExportJobs::Job::isCancelled() const
{
    std::scoped_lock lock(mutex_);
    return cancelled_;
}

void PlayerExportJobs::Job::setStop(std::function<void()> stop)
{
    std::scoped_lock lock(mutex_);
    stop_ = std::move(stop);
}

uint64_t PlayerExportJobs::add(const std::shared_ptr<Job>& job)
{
    static uint64_t next = 0;
    jobs()[++next] = job;
    return next;
}

void PlayerExportJobs::remove(uint64_t token)
{
    jobs().erase(token);
}

int PlayerExportJobs::running()
{
    return int(jobs().size());
}

void PlayerExportJobs::cancelAll()
{
    auto all = std::exchange(jobs(), {});
    for (auto& [token, job] : all)
        job->cancel();
}
