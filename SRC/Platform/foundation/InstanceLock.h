#pragma once

#include <QString>

// Which process owns this user's data: an exclusive lock (flock) on "instance.lock" in the data root
// (Paths::libraryFolder()), held until the process ends; the system lets it go however the process ends, so a
// crash leaves no stale owner. Only the holder clears what earlier runs left behind (the project store, the
// temporary export files, partial outputs), so a second start never removes the files of a live instance. The
// holder writes its process id into the file for the reason another start shows. Any thread.
class InstanceLock {
public:
    static QString lockFilePath();
    // Takes the lock without waiting: true when this process holds it (also when it already did).
    static bool acquire();
    static bool isHeld();
    // Whether another process holds it now (false where the lock file cannot be read at all).
    static bool isHeldElsewhere();
    // The process id the holder wrote; 0 when there is none or it cannot be read.
    static qint64 holderProcessId();
    // The holder notes where it answers later starts (its socket), once it listens there.
    static void noteServerName(const QString& serverName);
    // What the holder noted; empty until it has.
    static QString holderServerName();
    // Lets the lock go (tests).
    static void release();
};
