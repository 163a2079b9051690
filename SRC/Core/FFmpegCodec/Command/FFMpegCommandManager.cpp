/*
 * Keeps two parallel lists, commands and their tags, plus one driver made on first demand, all
 * behind a single mutex. Registering appends to both lists under a tag unique among the present
 * entries, a lookup turns a tag into an index, and unregistering removes both halves together.
 * Results leave as shared pointers or a list copy, so callers can use them after the lock is
 * released.
 */
#include "FFmpegCodec/Command/FFMpegCommandManager.h"

#include <mutex>

#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "FFmpegCodec/Command/FFMpegProcessDriver.h"

struct FFMpegCommandManager::Impl {
    mutable std::mutex mutex;
    // Guarded by mutex:
    QList<std::shared_ptr<FFMpegCommand>> commands;
    QList<QString> tags;  // the tag each entry was registered with, same index as commands
    std::shared_ptr<FFMpegDriver> driver;
};

FFMpegCommandManager::FFMpegCommandManager() : d_(std::make_unique<Impl>()) {}
FFMpegCommandManager::~FFMpegCommandManager() = default;

FFMpegCommandManager& FFMpegCommandManager::defaultManager()
{
    // Made once, safely against concurrent first calls; never destroyed, since runs may still end while the
    // process exits.
    static FFMpegCommandManager* manager = new FFMpegCommandManager();
    return *manager;
}

QList<std::shared_ptr<FFMpegCommand>> FFMpegCommandManager::processAry() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->commands;
}

void FFMpegCommandManager::registerCommand(const std::shared_ptr<FFMpegCommand>& command,
                                           const std::function<QString()>& makeTag)
{
    if (!command) return;
    std::scoped_lock lock(d_->mutex);
    // Runs under the non-recursive mutex, so makeTag must not call back into this manager, and it
    // must at some point yield an unused tag or the loop below does not end.
    QString tag = makeTag();
    while (d_->tags.contains(tag)) tag = makeTag();
    command->setProcessTag(tag);
    d_->commands.append(command);
    d_->tags.append(tag);
}

std::shared_ptr<FFMpegCommand> FFMpegCommandManager::commandWithTag(const char* tag) const
{
    if (!tag) return nullptr;
    const QString text = QString::fromUtf8(tag);
    std::scoped_lock lock(d_->mutex);
    const qsizetype at = d_->tags.indexOf(text);
    return at < 0 ? nullptr : d_->commands.at(at);
}

void FFMpegCommandManager::unregisterCommand(const FFMpegCommand* command, const QString& tag)
{
    std::scoped_lock lock(d_->mutex);
    for (qsizetype i = 0; i < d_->commands.size(); ++i) {
        // Both must match: an object registered twice has two entries, and only the one of the
        // ended run may go.
        if (d_->commands.at(i).get() == command && d_->tags.at(i) == tag) {
            d_->commands.removeAt(i);
            d_->tags.removeAt(i);
            return;
        }
    }
}

std::shared_ptr<FFMpegDriver> FFMpegCommandManager::driver() const
{
    std::scoped_lock lock(d_->mutex);
    if (!d_->driver) d_->driver = std::make_shared<FFMpegProcessDriver>();
    return d_->driver;
}

void FFMpegCommandManager::setDriver(std::shared_ptr<FFMpegDriver> driver)
{
    std::scoped_lock lock(d_->mutex);
    // After a null driver the next driver() call makes a new FFMpegProcessDriver. A run holding
    // the old driver's pointer keeps it alive.
    d_->driver = std::move(driver);
}
