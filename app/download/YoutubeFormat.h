#pragma once

#include <memory>

#include <QString>

// One format entry of the first downloader program: its id (handed back after "-f"), extension, resolution
// ("1280x720" or "--") and size in bytes as text. Plain record, shared by its stream; main thread.
struct YoutubeFormat {
    QString formatID;
    QString formatType;
    QString resolution;
    QString fileSizeString;
    QString savePath; // kept empty

    // One line of the program's format table: split at spaces; with more than four pieces the first three
    // and the last are id, type, resolution and size, otherwise every field stays empty.
    static std::shared_ptr<YoutubeFormat> initWithString(const QString& line);
};
