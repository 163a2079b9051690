#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QList>

#include <QSizeF>
#include <QString>

#include "foundation/QVError.h"

class PlayWindow;

// The player windows' exports. An MP4 export copies the file byte for byte when it already is MP4 and
// otherwise puts its streams into an MP4 file without re-encoding (saveMP4, both windows); the system-player
// window's MP3 export copies an MP3 and converts the sound of anything else (saveMP3). A GIF export locks the
// window, takes the frames i / fps (capped at the duration) from the frame grabber and
// writes each to the GIF as it comes, under the progress panel "Saving GIF..."; with no frame for 10 s it
// ends with an error. Every export ends by calling `done` once on the main thread: no error when the file
// was written. Files shorter than 1 s export nothing (the call answers false and `done` is not called).
// Main thread.
class PlayWindowExport {
public:
    using Done = std::function<void(const std::optional<QVError>& error)>;
    static constexpr int kStallMs = 10000;

    // Where a GIF's frames come from: every time in one batch, each answer (its position, the picture or
    // null, whether it is the last, the source's error) on a worker, in order. An error ends the export.
    // Answers the object to keep alive until the end.
    using FrameDelivery =
        std::function<void(int index, const QImage& image, bool last, const std::optional<QVError>& error)>;
    using FrameSource = std::function<std::shared_ptr<void>(const QString& path, const QList<double>& times,
                                                            QSizeF size, FrameDelivery deliver)>;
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
    static constexpr const char* kErrorDomain = "PlayWindowExport";

    // The file already is an MP4 (`mp3` false) or MP3 (`mp3` true): judged by the container the media layer
    // reads, for MP4 also by the extension (the MP4 and QuickTime families share one demuxer).
    static bool isContainer(const QString& path, bool mp3);
    // `saveName` with its extension replaced.
    static QString proposedName(const QString& saveName, const QString& extension);

    static bool exportCopy(PlayWindow* window, bool mp3, const QString& destination, Done done);
    static bool exportGif(PlayWindow* window, const QString& destination, int fps, QSizeF size, Done done);

    // Saves `source` as an MP4 (saveMP4) or MP3 (saveMP3) file at `destination`, under a progress panel on
    // `window`: a file that already is one is copied byte for byte; any other has its streams put into MP4
    // without re-encoding (a stream MP4 cannot hold refuses the save), or its sound converted to MP3, by the
    // command runner. The new file is written beside the destination and moved over it at the end, so a
    // replaced file stays whole until then and a failure leaves no partial file; the source is never written
    // (saving a file over itself succeeds only when nothing needs converting). `done` is called once on the
    // main thread. The save is one of PlayerExportJobs until it ends.
    static void saveMP4(QWidget* window, const QString& source, const QString& destination, Done done);
    static void saveMP3(QWidget* window, const QString& source, const QString& destination, Done done);

    // One GIF export of a file: frames at i / fps (capped at `duration`) at `size` from `sources` (the
    // configured ones when empty) go straight into the writer on the source's thread; progress reaches the
    // panel on `window`. `lock` is told true at the start and false at the end. The export ends with an
    // error, and removes its partial file, when a source reports one or no frame comes for the stall limit.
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
    // The save panel of a choice (0 MP3, 1 MP4, 2 GIF): non-native, in ~/Desktop, proposing `saveName` with
    // the choice's extension; the GIF panel holds the live settings view.
    static class QFileDialog* savePanel(PlayWindow* window, int code);
    // The same panel for any window: window-modal, in the desktop folder, proposing `saveName` with the
    // choice's extension; the GIF panel holds a settings view for `videoSize` and `duration` (size items from
    // `qualityItems`, the system-player window's when empty).
    static class QFileDialog* savePanelFor(QWidget* window, const QString& saveName, int code, QSizeF videoSize,
                                           double duration, const QStringList& qualityItems = {});
    // The GIF settings view inside a save panel made by savePanel; null when there is none.
    static class PlayWindowGifSettingsView* gifSettingsOf(class QFileDialog* panel);
    // A popover choice: pauses a playing file and comes back 1/30 s later; otherwise opens the save panel and
    // exports to the chosen file, reporting a failure in an alert.
    static void runChoice(PlayWindow* window, int code);

    // The GIF's size for the quality choice: the presentation size for "Origin Size", the custom fields for
    // "Custom", else the item's two numbers.
    static QSizeF gifSizeForItem(const QString& item, QSizeF presentationSize, QSizeF customSize);

private:
    static void saveFile(QWidget* window, const QString& source, const QString& destination, bool mp3, Done done);
};
