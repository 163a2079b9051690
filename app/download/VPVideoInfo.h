#pragma once

#include <memory>

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include "download/VPStreamInfo.h"

// One online video as the link download sees it: title, streams, the chosen video and audio stream and where
// its files end up. Built from a downloader program's JSON, from the link-parsing service's reply or from its
// own saved dictionary, and written back to that dictionary for the download list file.
//
// Shared (std::shared_ptr): made by its creator, then held by the download task. Main thread; the download
// task writes `videoFilePath` there too.
class VPVideoInfo {
public:
    QString site;
    QString title;
    QString type;
    QString platform;
    QImage thumbImage;
    QString thumbnail;
    QList<std::shared_ptr<VPStreamInfo>> streams;
    quint64 videoIndex = 0; // into videoStreams()
    quint64 audioIndex = 0; // into audioStreams()
    QString url;
    QMap<QString, QString> requestHeaders; // not saved
    QString videoFilePath;
    QString audioFilePath;
    QString tmpFilePath;
    // The program whose answer this is ("youtube-dl" or "annie"); empty for descriptions of the link service.
    QString downloader;
    // The entry's number (from 1) in an answer of several entries that one link gave; 0 for a link of one video.
    qint64 playlistItem = 0;
    float totalSize = 0;    // bytes
    float downloadSize = 0; // bytes

    // From the second program's JSON object or the service's "data" (`fromNet` changes nothing). Local paths
    // are never taken from such outside input: "videoFilePath", "audioFilePath" and "tmpFilePath" are read
    // only by videoInfoWithSavedInfo.
    static std::shared_ptr<VPVideoInfo> videoInfoWithInfo(const QVariantMap& info, bool fromNet);
    // From the first program's JSON object ("title"/"_filename" and "formats").
    static std::shared_ptr<VPVideoInfo> videoInfoWithYoutubeInfo(const QVariantMap& info, bool fromNet);
    // From a dictionary made by info(): the streams of "streams" with their parts under "urls" (the saved
    // "audioStream" and "videoStream" lists repeat them and are not read), the three paths and the program.
    static std::shared_ptr<VPVideoInfo> videoInfoWithSavedInfo(const QVariantMap& info);

    // Derived views of `streams`, by the first part's extension.
    QList<std::shared_ptr<VPStreamInfo>> videoStreams() const;
    QList<std::shared_ptr<VPStreamInfo>> audioStreams() const;
    std::shared_ptr<VPStreamInfo> selectVideoStream() const;
    std::shared_ptr<VPStreamInfo> selectAudioStream() const;
    bool enableVideo() const;
    bool enableAudio() const;

    // The saved dictionary form; unset texts are left out. "downloader" names the program of the answer.
    QVariantMap info() const;
};
