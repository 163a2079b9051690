#pragma once

#include <functional>
#include <memory>

#include <QString>

class QVSource;

// Writes the sound of a video clip into a file of its own so that it can be handled as a separate source,
// and marks the clip as separated. Stateless; called on the main thread; the result arrives on the main queue.
class QVSourceSeparateAudio {
public:
    // Receives the written file's path, or an empty text when the separation failed.
    using Completion = std::function<void(const QString& path)>;

    // Separates into "SeparateAudio/<project folder name>/<sourceID>_<clip name>.m4a" in the Library folder,
    // the clip name being the info's tempTagName, else its assetName, else the file's name, reduced to a single
    // safe file name (no folders, no "..").
    static void separateAudio(const std::shared_ptr<QVSource>& source, Completion complete);
    // Separates the sound of `videoPath` into `exportPath`. Only a video clip not yet separated is separated;
    // for any other source nothing happens and `complete` is not called. The clip is held weakly meanwhile.
    // A clip in an MP4 or QuickTime file with a sound track has that track re-encoded to AAC in a QuickTime
    // movie; any other clip has its sound stream copied out as it is.
    static void separateAudioWithVideoPath(const std::shared_ptr<QVSource>& source, const QString& videoPath,
                                           const QString& exportPath, Completion complete);

    // The output path separateAudio uses.
    static QString separateAudioPath(const QVSource& source);
};
