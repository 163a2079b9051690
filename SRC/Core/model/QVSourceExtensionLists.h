#pragma once

#include <QStringList>

// The extension lists that the clip factory asks of the format catalogue: the file extensions that count as
// video and as audio input, and the picture formats. A stand-in with the catalogue's own answers until the
// factory asks the catalogue of the export subsystem directly. Stateless; any thread.
class QVSourceExtensionLists {
public:
    // The extension of every video format of the catalogue in table order (shared extensions stand twice),
    // then "rm" and "mkv" when absent, then "rmvb", "webm", "asf", "dat".
    static QStringList supportVideoExtensions();
    // The audio formats' extensions: their names in lower case, "wv" for "WavPack".
    static QStringList supportAudioExtensions();
    // "png", "jpg", "jpeg", "gif".
    static QStringList imageFormat();
};
