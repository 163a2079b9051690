#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QList>

#include <QSizeF>
#include <QString>

#include "export/MediaSaveJob.h"
#include "foundation/QVError.h"

class QFileDialog;
class QWidget;
class PlayWindowGifSettingsView;

// The player windows' saves, as the windows see them: each is a MediaSaveJob of the engine, started here
// under the progress panel ("Saving MP4...", "Saving MP3...", "Saving GIF...") on the window, observed for its
// progress and end, and kept among PlayerExportJobs until it ends. An MP4 save copies the file byte for byte
// when it already is an MP4 that players take and otherwise makes one (the streams MP4 holds widely copied,
// the others converted); an MP3 save
// copies an MP3 and converts the sound of anything else. A GIF save takes the frames i / fps (capped at the
// duration) from a frame source and writes each to the GIF as it comes; with no frame for 10 s it ends with
// an error. Every save ends by calling `done` once on the main thread: no error when the file was written;
// a save cancelled with the progress panel's Cancel ends without it.
// Also the save panels of both windows. Main thread.
class PlayWindowExport {
public:
    using Done = std::function<void(const std::optional<QVError>& error)>;
    static constexpr int kStallMs = MediaSaveJob::kStallMs;

    using FrameDelivery = MediaSaveJob::FrameDelivery;
    using FrameSource = MediaSaveJob::FrameSource;
    // The frame grabber; null when it cannot open the file.
    static std::shared_ptr<void> grabberFrames(const QString& path, const QList<double>& times, QSizeF size,
                                               FrameDelivery deliver);
    // The engine's per-clip video reader; null when it cannot open the file.
    static std::shared_ptr<void> readerFrames(const QString& path, const QList<double>& times, QSizeF size,
                                              FrameDelivery deliver);
    // Replaces the frame sources tried in order (grabber, then reader) and the stall limit; empty restores.
    static void setFrameSources(QList<FrameSource> sources, int stallMs = kStallMs);
    // The sources set by setFrameSources (empty when none was).
    static QList<FrameSource> configuredFrameSources();
    static constexpr const char* kErrorDomain = MediaSaveJob::kErrorDomain;

    // The file already is an MP4 (`mp3` false) or MP3 (`mp3` true).
    static bool isContainer(const QString& path, bool mp3);
    // `saveName` with its extension replaced.
    static QString proposedName(const QString& saveName, const QString& extension);

    // Saves `source` as an MP4 (saveMP4) or MP3 (saveMP3) file at `destination`, under a progress panel on
    // `window` (none for a save over the file itself, which ends at once). `done` is called once on the main
    // thread.
    static void saveMP4(QWidget* window, const QString& source, const QString& destination, Done done);
    static void saveMP3(QWidget* window, const QString& source, const QString& destination, Done done);

    // One GIF export of a file: frames at i / fps (capped at `duration`) at `size` from `sources` (the
    // configured ones when empty); progress reaches the panel on `window`. `lock` is told true at the start
    // and false at the end. The export ends with an error, and removes its partial file, when a source
    // reports one or no frame comes for the stall limit.
    struct GifRequest {
        QString path;
        double duration = 0;
        QString destination;
        int fps = 11;
        QSizeF size;
        QList<FrameSource> sources;
    };
    static bool exportGifFile(QWidget* window, const GifRequest& request, std::function<void(bool locked)> lock,
                              Done done);
    // The save panel of a choice (0 MP3, 1 MP4, 2 GIF) for any window: non-native, window-modal, in the
    // desktop folder, proposing `saveName` with the choice's extension; the GIF panel holds a settings view
    // for `videoSize` and `duration` (size items from `qualityItems`, the system-player window's when empty)
    // whose estimate samples `sourcePath` (the played file) when it is given.
    static QFileDialog* savePanelFor(QWidget* window, const QString& saveName, int code, QSizeF videoSize,
                                     double duration, const QStringList& qualityItems = {},
                                     const QString& sourcePath = QString());
    // The GIF settings view inside a save panel made by savePanelFor; null when there is none.
    static PlayWindowGifSettingsView* gifSettingsOf(QFileDialog* panel);

    // The GIF's size for the quality choice: the presentation size for "Origin Size", the custom fields for
    // "Custom", else the item's two numbers.
    static QSizeF gifSizeForItem(const QString& item, QSizeF presentationSize, QSizeF customSize);

private:
    static void saveFile(QWidget* window, const QString& source, const QString& destination, bool mp3, Done done);
};
