#pragma once

// Contents of media files that cannot be converted, made from a good file: foreign bytes, the file cut to a
// tenth, and nothing.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace taskstest {

struct BrokenMedia {
    const char* name; // a file name with the good file's extension
    QByteArray bytes;
};

inline QList<BrokenMedia> brokenMediaFrom(const QString& goodFile)
{
    QFile whole(goodFile);
    const QByteArray bytes = whole.open(QIODevice::ReadOnly) ? whole.readAll() : QByteArray();
    QByteArray noise(64 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    return {{"noise.mp4", noise}, {"truncated.mp4", bytes.left(bytes.size() / 10)}, {"empty.mp4", QByteArray()}};
}

} // namespace taskstest
