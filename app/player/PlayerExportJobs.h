#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QString>

#include "foundation/QVError.h"

// The player windows' running saves, so that the application's end can stop them. Each save writes into a
// partial file beside its destination (a hidden name in the same folder, created with the user's umask) and
// moves it over the destination only when it has succeeded, so nothing is removed or replaced before then.
// A cancelled save removes its partial file before cancel returns. Main thread, except where noted.
class PlayerExportJobs {
public:
    // One save into a partial file. Shared by the save's workers and the registry; any thread.
    class Job {
    public:
        explicit Job(const QString& destination);
        const QString& destination() const { return destination_; }
        // The partial file's path: ".NAME.RANDOM.part" beside the destination; nothing is created.
        const QString& partial() const { return partial_; }
        // Creates the (empty) partial file with mode 0666 less the umask; false with `error` filled when the
        // folder refuses it.
        bool createPartial(QString* error);
        // Moves the partial file over the destination; an error when cancelled or when the move fails (the
        // partial file is then removed).
        std::optional<QVError> commit();
        // Removes the partial file (a failed save).
        void discard();
        // Stops the save: `stop` (set with setStop) runs, the partial file goes, and a later commit fails.
        void cancel();
        bool isCancelled() const;
        // What stops the work (the command runner's run, a frame source); called once, outside the job's lock.
        void setStop(std::function<void()> stop);

    private:
        const QString destination_;
        const QString partial_;
        mutable std::mutex mutex_;
        // Guarded by mutex_.
        bool cancelled_ = false;
        bool finished_ = false;
        std::function<void()> stop_;
    };

    // Keeps the job for cancelAll until remove.
    static uint64_t add(const std::shared_ptr<Job>& job);
    static void remove(uint64_t token);
    static int running();
    // Cancels every running save (the application's end).
    static void cancelAll();
    static constexpr const char* kErrorDomain = "PlayWindowExport";
};
