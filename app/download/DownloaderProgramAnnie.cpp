/*
 * Adapts annie to the common downloader interface. readAnswer() puts the streams in a fixed order,
 * and planDownload() later takes a row number in that same order and turns it into the program's
 * format argument. Output lines are read only for errors, so progress has to come from the size of
 * the plan's folder. The class holds no state, and one constant instance serves every caller.
 */
#include "download/DownloaderProgram.h"

#include <algorithm>

#include "download/VPVideoInfo.h"
#include "foundation/UserDefaults.h"

namespace {

class AnnieProgram final : public DownloaderProgram {
public:
    Program program() const override { return Program::Annie; }

    QStringList lookUpArguments(const QString& link) const override
    {
        // The double dash ends the options, so a link that begins with a dash is not read as one.
        return {QStringLiteral("-j"), QStringLiteral("--"), link};
    }

    std::shared_ptr<VPVideoInfo> readAnswer(const QVariantMap& answer, const QString& link) const override
    {
        Q_UNUSED(link);
        std::shared_ptr<VPVideoInfo> video = VPVideoInfo::videoInfoWithInfo(answer, false);
        // Stream ids compared as plain text, highest first.
        std::stable_sort(video->streams.begin(), video->streams.end(), [](const auto& a, const auto& b) {
            // Plain text order differs from numeric order: "80" comes before "112" because 8 is
            // above 1. Equal ids keep the order of the answer.
            return QString::compare(a->streamIDKey, b->streamIDKey, Qt::CaseSensitive) > 0;
        });
        video->downloader = name();
        return video;
    }

    QVResult<DownloadPlan> planDownload(const VPVideoInfo& info, qint64 selectIndex, const QString& link,
                                        const QString& preferredFile, const QString& cookieFile) const override
    {
        Q_UNUSED(preferredFile);
        // Checked before at(), which requires a valid index; a negative or too large row ends in
        // the plan error.
        const bool inRange = selectIndex >= 0 && selectIndex < info.streams.size();
        const std::shared_ptr<VPStreamInfo> chosen = inRange ? info.streams.at(static_cast<qsizetype>(selectIndex)) : nullptr;
        if (!chosen) return planError(12, QStringLiteral("No stream of the video was chosen."));
        DownloadPlan plan;
        plan.folder = VideoDownloadTool::downloadPath(info.title, true);
        // The chosen row's stream is the one whose size is expected.
        plan.expectedTotal = std::max<qint64>(0, chosen->size);
        // The format is normally the row's position counted from 1, so row 0 asks for "1". Links
        // that contain bilibili or the site stored in the defaults use the stream's id instead, if
        // it has one. An empty stored site is ruled out first, since every link contains the empty
        // string.
        QString format = QString::number(selectIndex + 1);
        const QString site = UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kDownloadStreamIDSiteKey));
        if (!chosen->streamIDKey.isEmpty() &&
            (link.contains(QLatin1String("bilibili")) || (!site.isEmpty() && link.contains(site))))
            format = chosen->streamIDKey;
        plan.arguments = {QStringLiteral("-c"), cookieFile,           QStringLiteral("-o"), plan.folder,
                          QStringLiteral("-f"), format, QStringLiteral("--"), link};
        return plan;
    }

    // Its output is only a sign of life: the size of its folder is measured instead.
    bool reportsProgress() const override { return false; }
    std::optional<DownloadProgressLine> readProgressLine(const QString&) const override { return std::nullopt; }
    std::optional<QString> readFileLine(const QString&) const override { return std::nullopt; }

    // Its failures end the run with a line that names an error.
    std::optional<QString> readErrorLine(const QString& line) const override
    {
        // The word error counts anywhere and in any case, but panic: only at the start of the
        // trimmed line.
        const QString text = line.trimmed();
        if (!text.contains(QLatin1String("error"), Qt::CaseInsensitive) && !text.startsWith(QLatin1String("panic:")))
            return std::nullopt;
        return text;
    }
};

} // namespace

namespace download_detail {
const DownloaderProgram& annieProgram()
{
    static const AnnieProgram program;
    return program;
}
} // namespace download_detail
