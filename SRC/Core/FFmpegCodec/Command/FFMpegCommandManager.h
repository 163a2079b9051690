#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>

class FFMpegCommand;
class FFMpegDriver;

// The registry of prepared commands and the holder of the process-wide driver. One shared instance
// (defaultManager()). A command is registered when a run is prepared and leaves the registry when that run
// has ended (the same object may be registered once per pending run); the driver's hooks find commands by
// tag. Thread-safe: registrations and lookups happen under the registry's own lock.
class FFMpegCommandManager {
public:
    static FFMpegCommandManager& defaultManager();

    // The registered commands, in order of registration (a copy).
    QList<std::shared_ptr<FFMpegCommand>> processAry() const;
    // Gives the command a tag (from `makeTag`, drawn again while a registered command already has it) and
    // appends it to the registry.
    void registerCommand(const std::shared_ptr<FFMpegCommand>& command, const std::function<QString()>& makeTag);
    // The first registered command with this tag; none for a null or unknown tag.
    std::shared_ptr<FFMpegCommand> commandWithTag(const char* tag) const;
    // Removes the first registry entry of this command with this tag.
    void unregisterCommand(const FFMpegCommand* command, const QString& tag);

    // The driver every run uses: the ffmpeg program (FFMpegProcessDriver) unless another one is installed.
    // Installing one while a run is in progress affects the next run only.
    std::shared_ptr<FFMpegDriver> driver() const;
    void setDriver(std::shared_ptr<FFMpegDriver> driver);

    FFMpegCommandManager(const FFMpegCommandManager&) = delete;
    FFMpegCommandManager& operator=(const FFMpegCommandManager&) = delete;

private:
    FFMpegCommandManager();
    ~FFMpegCommandManager();
    struct Impl;
    std::unique_ptr<Impl> d_;
};
