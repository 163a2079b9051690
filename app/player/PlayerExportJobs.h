#pragma once

#include <cstdint>
#include <memory>

class MediaSaveJob;

// The player windows' running saves, so that the application's end can stop them: each is kept from its
// start until its end. Main thread.
class PlayerExportJobs {
public:
    // Keeps the save for cancelAll until remove.
    static uint64_t add(const std::shared_ptr<MediaSaveJob>& job);
    static void remove(uint64_t token);
    static int running();
    // Cancels every running save (the application's end): their partial files are gone when this returns.
    static void cancelAll();
};
