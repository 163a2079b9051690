#pragma once

#include <memory>

#include <QString>

// The first program's own default selection: the best picture with the best sound, else the best file with
// both (merged by the ffmpeg program).
inline constexpr char kBestFormatSelection[] = "bv*+ba/b";

// One format entry of the first downloader program: its id (handed back after "-f"; a selection such as
// kBestFormatSelection for the chooser's first row), extension, resolution ("1280x720" or "--"), size in bytes
// as text ("0" unknown) and the picture and sound codecs ("none" when the format has no such stream, empty when
// the answer does not say). Plain record, shared by its stream; main thread.
struct YoutubeFormat {
    QString formatID;
    QString formatType;
    QString resolution;
    QString fileSizeString;
    QString savePath; // kept empty
    QString videoCodec;
    QString audioCodec;

    enum class Kind { PictureAndSound, PictureOnly, SoundOnly };
    // A format without a sound stream is picture only, one without a picture sound only; unknown codecs
    // count as present.
    Kind kind() const;
    bool isBestSelection() const { return formatID == QLatin1String(kBestFormatSelection); }

    // One line of the program's format table: split at spaces; with more than four pieces the first three
    // and the last are id, type, resolution and size, otherwise every field stays empty.
    static std::shared_ptr<YoutubeFormat> initWithString(const QString& line);
};
