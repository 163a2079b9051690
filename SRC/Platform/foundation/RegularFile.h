#pragma once

#include <QString>

#include "foundation/QVError.h"

// Whether a path names a regular file (links followed), asked before any open of a file from outside: a
// FIFO, a device, a socket or a folder would block a reader or feed it endless data. Stateless, any thread.
class RegularFile {
public:
    static inline const QString kErrorDomain = QStringLiteral("MediaInput");
    static constexpr qint64 kNotRegularFile = 1;

    // Nothing when it is one; otherwise an error (kErrorDomain, kNotRegularFile) whose description is the
    // reason for the user and whose "path" is the path.
    static QVResult<void> check(const QString& path);
    static bool isRegular(const QString& path) { return check(path).ok(); }
};
