#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "av/FFmpegSupport.h"
#include "foundation/QVError.h"
#include "foundation/RegularFile.h"

// The one open of a media file from outside. Only a regular file is opened (a FIFO, a device or a folder is
// refused before any open), through the file protocol only, and the container may open nothing but the file
// itself: a demuxer that reads other files or addresses (concatenation lists, playlists, manifests, scripts)
// is refused, and a picture name is never taken for a numbered sequence. Stateless, any thread.
class MediaInputGuard {
public:
    static inline const QString kErrorDomain = RegularFile::kErrorDomain;
    enum ErrorCode : qint64 {
        kNotRegularFile = RegularFile::kNotRegularFile, // missing, a folder, a FIFO, a device or a socket
        kRefusedReference = 2, // the container names other files or addresses
    };

    struct Options {
        // With it (it must outlive the context), the open and every later read give up once it reads true.
        const std::atomic<bool>* interrupted = nullptr;
        // Further options of the open ("fflags" "+genpts", ...); the protocol and pattern options are the guard's.
        std::vector<std::pair<QByteArray, QByteArray>> extra;
    };

    // Opens the file the guarded way, without reading the streams (avformat_find_stream_info is the caller's).
    // A refusal is an error of kErrorDomain; a file the libraries cannot open, their error (ff::error).
    static QVResult<ff::InputContextPtr> open(const QString& path, const Options& options);
    static QVResult<ff::InputContextPtr> open(const QString& path) { return open(path, Options{}); }
    // A demuxer that opens other files or addresses than its own ("concat", "hls", "dash", ...).
    static bool isReferencingFormat(const char* name);
    // The guard refused the input before or while opening it (not a regular file, or a list of other files);
    // the error's description is the reason for the user.
    static bool isGuardRefusal(const QVError& error)
    {
        return error.domain == kErrorDomain && (error.code == kNotRegularFile || error.code == kRefusedReference);
    }
    // A check for tests of roads that must not open media on the main thread: while armed, every open made on
    // the main thread is counted and logged with its path. Counting starts at 0 when armed.
    static void armMainThreadCheck(bool armed);
    static int mainThreadOpens();
    // The error's code is kRefusedReference.
    static bool isRefusal(const QVError& error) { return error.domain == kErrorDomain && error.code == kRefusedReference; }
};
