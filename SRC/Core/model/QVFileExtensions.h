#pragma once

#include <QString>
#include <QStringList>

// The file-extension table of the format catalogue: which file extensions open as video, sound and image
// clips, and the format name shown for an input file. The model, decode and export read it; the output
// formats themselves stay with the catalogue (QVConvertManager). Fixed tables; any thread.
class QVFileExtensions {
public:
    // All lower case, in the catalogue's order: the video formats' extensions (repeated where two formats
    // share one), then the inputs without an output format.
    static QStringList videoFileExtensions();
    // The audio formats' extensions ("wv" for WavPack).
    static QStringList audioFileExtensions();
    static QStringList imageFileExtensions();

    // The format name shown for an input file, from its path's extension and its probed video codec name.
    static QString fetchVideoFormatWithPath(const QString& path, const QString& videoCodec);
};
