#pragma once

#include <QString>
#include <QStringList>

// Opens a file from outside as a media input the safe way (MediaInputGuard): a regular file, through the file
// protocol only, refusing every further file or address the container would make the library open (playlists,
// concatenation lists, picture sequences, references). Stateless, any thread.
class FFMpegInputCheck {
public:
    struct Result {
        bool opened = false;  // the container opened on its own
        bool refused = false; // it tried to open another file or a non-file address
        QString formatName;   // the demuxer's name when opened ("mpegts", "mov,mp4,m4a,3gp,3g2,mj2", ...)
        double durationSeconds = 0; // the container's duration as its header tells it; 0 when unknown
        bool hasAudio = false;      // a sound stream is among the streams found
    };
    // `readStreams` also reads the streams' first packets, which some containers need to know their duration.
    static Result open(const QString& path, bool readStreams = false);

    // How the streams of a file go into an MP4 file that common players take: the codecs MP4 holds widely
    // are copied (H.264 in 8-bit 4:2:0, HEVC tagged "hvc1", AAC, MP3), every other picture stream is
    // converted to H.264 (8-bit 4:2:0, even sizes) and every other sound stream to AAC; text subtitles become
    // MP4 text. `words` maps each kept stream and names its codec words; `convertedCodecs` names the streams
    // that are converted. Attachments, data streams, cover pictures and picture subtitles are left out.
    struct MP4Plan {
        Result input;
        QStringList words;
        QStringList convertedCodecs;
        int keptStreams = 0;
        // Every kept stream is copied as it is (no conversion, no new tag) and nothing is left out: a file
        // already in MP4 then needs no new file.
        bool unchanged = true;
    };
    static MP4Plan mp4Plan(const QString& path);

    // Containers whose files can be joined byte by byte (MPEG transport and program streams).
    static bool isByteConcatenable(const QString& formatName);
};
