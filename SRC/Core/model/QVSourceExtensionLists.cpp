#include "model/QVSourceExtensionLists.h"

QStringList QVSourceExtensionLists::supportVideoExtensions()
{
    // Extensions of the catalogue's video formats: MP4, MOV, M4V, MKV, WMV, AVI, FLV, F4V, TS, MPEG-2,
    // MPEG-2 H263, Apple ProRes, 3GP, VOB, SWF, MPG, MTS.
    QStringList list = {"mp4", "mov", "m4v", "mkv", "wmv", "avi", "flv", "f4v", "ts",
                        "mpeg", "avi", "mov", "3gp", "vob", "swf", "mpg", "mts"};
    for (const char* extra : {"rm", "mkv"})
        if (!list.contains(QString::fromLatin1(extra))) list.append(QString::fromLatin1(extra));
    list << QStringLiteral("rmvb") << QStringLiteral("webm") << QStringLiteral("asf") << QStringLiteral("dat");
    return list;
}

QStringList QVSourceExtensionLists::supportAudioExtensions()
{
    const QStringList formats = {"MP3", "WMA", "FLAC", "AAC", "M4A", "OGG", "MP2",
                                 "WAV", "AMR", "AU",  "M4B",  "AIFF", "WavPack"};
    QStringList list;
    for (const QString& f : formats) list.append(f == QLatin1String("WavPack") ? QStringLiteral("wv") : f.toLower());
    return list;
}

QStringList QVSourceExtensionLists::imageFormat()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif")};
}
