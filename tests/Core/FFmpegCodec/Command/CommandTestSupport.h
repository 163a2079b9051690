#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "FFmpegCodec/Command/FFMpegCommandManager.h"
#include "FFmpegCodec/Command/FFMpegDriver.h"
#include "FFmpegCodec/Command/detail/FFMpegLogReader.h"
#include "foundation/Dispatch.h"
#include "system/ChildProcess.h"
#include "QVTestSupport.h"

namespace commandtest {

// A driver that records the words of each run and plays a scripted stderr through the real log reader.
class ScriptedDriver : public FFMpegDriver {
public:
    QByteArray stderrText;
    int exitCode = 0;
    std::function<void()> duringRun;  // runs inside the driver, before the script is played

    FFMpegDriverResult run(const QStringList& words, const QByteArray& tag, const std::atomic<bool>& cancel) override
    {
        const int inside = ++inside_;
        maxInside_ = std::max(maxInside_.load(), inside);
        {
            std::scoped_lock lock(mutex_);
            runs_.push_back(words);
        }
        if (duringRun) duringRun();
        ffcmd_detail::FFMpegLogReader reader(tag);
        reader.feed(stderrText);
        reader.finish();
        FFMpegDriverResult result;
        result.started = true;
        result.normalExit = true;
        result.exitCode = exitCode;
        result.cancelled = cancel.load();
        result.errorLine = reader.lastErrorLine();
        --inside_;
        return result;
    }

    std::vector<QStringList> runs() const
    {
        std::scoped_lock lock(mutex_);
        return runs_;
    }
    int maxInside() const { return maxInside_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<QStringList> runs_;
    std::atomic<int> inside_{0};
    std::atomic<int> maxInside_{0};
};

// What one job reported, in main-queue order.
struct Outcome {
    std::vector<float> progress;
    int completions = 0;
    std::optional<QVError> error;
    bool progressAfterCompletion = false;

    bool offMainQueue = false;  // a report arrived on another thread

    FFMpegCommand::ProcessBlock processBlock()
    {
        return [this](float p) {
            if (!DispatchQueue::isMainThread()) offMainQueue = true;
            if (completions > 0) progressAfterCompletion = true;
            progress.push_back(p);
        };
    }
    FFMpegCommand::CompletionBlock completionBlock()
    {
        return [this](const std::optional<QVError>& e) {
            if (!DispatchQueue::isMainThread()) offMainQueue = true;
            ++completions;
            error = e;
        };
    }
    QString message() const { return error ? error->userInfo.value(QStringLiteral("message")).toString() : QString(); }
    bool waitDone(int timeoutMs = 60000) { return QVTest::waitUntil([this] { return completions > 0; }, timeoutMs); }
};

// Runs a program (no shell) that writes its answer into `outputFile`, and returns that answer. Started with
// posix_spawn: the race checker refuses the fork of QProcess in a process that runs threads.
inline QByteArray programAnswer(const QString& program, const QStringList& arguments, const QString& outputFile)
{
    ChildProcess child;
    if (!child.start(program, arguments)) return {};
    QElapsedTimer waited;
    waited.start();
    while (child.isRunning() && waited.elapsed() < 60000 * QVTest::timeScale()) child.readStandardError(50);
    if (child.isRunning()) {
        child.kill();
        child.waitForFinished(5000);
    }
    QFile answer(outputFile);
    return answer.open(QIODevice::ReadOnly) ? answer.readAll() : QByteArray();
}

// ffprobe's view of a file: format duration and its streams.
inline QJsonObject probe(const QString& path)
{
    const QString answer = QVTest::makeTempDir(QStringLiteral("probe")) + QStringLiteral("/probe.json");
    const QByteArray json = programAnswer(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("format=duration:stream=codec_type,codec_name,sample_rate,width,height,bit_rate"),
         QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("-o"), answer, path},
        answer);
    return QJsonDocument::fromJson(json).object();
}

// One stream's entry ("width", "bit_rate", ...) of the first stream of a kind ("video", "audio").
inline QString probedStreamValue(const QJsonObject& info, const char* kind, const char* entry)
{
    for (const QJsonValue& s : info.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = s.toObject();
        if (o.value(QStringLiteral("codec_type")).toString() != QLatin1String(kind)) continue;
        const QJsonValue v = o.value(QLatin1String(entry));
        return v.isString() ? v.toString() : QString::number(v.toInt());
    }
    return QString();
}

// The MD5 of the packets of a file's first stream of a kind ("v", "a"), as the ffmpeg program copies them.
inline QByteArray streamHash(const QString& path, const char* kind)
{
    const QString answer = QVTest::makeTempDir(QStringLiteral("hash")) + QStringLiteral("/hash.txt");
    return programAnswer(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-i"), path, QStringLiteral("-map"),
                          QStringLiteral("0:%1:0").arg(QLatin1String(kind)), QStringLiteral("-c"),
                          QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("streamhash"),
                          QStringLiteral("-hash"), QStringLiteral("md5"), QStringLiteral("-y"), answer},
                         answer)
        .trimmed();
}

inline double probedDuration(const QJsonObject& info)
{
    return info.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

inline QStringList probedStreams(const QJsonObject& info)
{
    QStringList streams;
    for (const QJsonValue& s : info.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = s.toObject();
        streams << o.value(QStringLiteral("codec_type")).toString() + QLatin1Char(':') +
                       o.value(QStringLiteral("codec_name")).toString();
    }
    return streams;
}

} // namespace commandtest
