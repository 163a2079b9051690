/*
 * Works out what a conversion row shows and which menu actions it accepts, from the task's status,
 * its output settings and the file on disk. The functions build values and change neither task nor
 * widgets; format lists, file extensions and the full size estimate come from the shared managers.
 * The output path is resolved first, and the size function builds on it: a real file's size wins
 * over an estimate.
 */
#include "shell/ConvertItemCellRules.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "export/QVConvertManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"
#include "tasks/ZeziraRaModel.h"

namespace ConvertItemCellRules {

QColor rowColor(qint64 rowIndex)
{
    return rowIndex % 2 != 0 ? QColor(0x20, 0x1F, 0x24) : QColor(0x29, 0x27, 0x2E);
}

QColor white(double alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

QString failureReason(const ConvertTask& task)
{
    // An error alone is not enough: one still stored on a task whose status is no longer failed
    // gives no reason.
    if (task.status != ConvertTask::kFailed || !task.lastError) return QString();
    return task.lastError->localizedDescription().trimmed();
}

QString shortReason(const QString& reason)
{
    return reason.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Each status sets only the fields that differ from StateLook's defaults, so a changed default
// shows in every case that leaves the field out. An unknown status returns the defaults untouched.
StateLook stateLook(qint32 status)
{
    StateLook look;
    switch (status) {
    case 0:
        look.shown = {Part::ConvertBG, Part::EditFormat, Part::AudioPop};
        look.title = QStringLiteral("Convert");
        look.titleColor = accentColor();
        look.borderWidth = 1;
        look.borderColor = accentColor();
        look.background = accentColor();
        // The alpha changes only the background's copy of the accent color; title and border keep
        // theirs.
        look.background.setAlphaF(0.1);
        look.conBGHeight = 42;
        look.proWidth = 0;
        break;
    case 1:
        look.shown = {Part::ConvertBG, Part::ConvertStatusBtn, Part::ConvertStatusLabel};
        look.title = QStringLiteral("Cancel");
        look.titleColor = white(0.6);
        look.borderWidth = 1;
        look.borderColor = white(0.6);
        look.statusImage = QStringLiteral("upgrade_ic_time");
        look.statusText = QStringLiteral("Wating...");
        look.statusColor = white(0.87);
        look.convertBGCenterY = 13;
        break;
    case 2:
        look.shown = {Part::ConvertBG, Part::ConvertTimeLabel, Part::ProgressField, Part::ProgressView};
        look.title = QStringLiteral("Cancel");
        look.titleColor = white(0.6);
        look.borderWidth = 1;
        look.borderColor = white(0.6);
        look.conBGHeight = 42;
        break;
    case 3:
        look.shown = {Part::ConvertBG, Part::ConvertStatusLabel, Part::ConvertStatusBtn};
        look.title = QStringLiteral("Open Folder");
        look.titleColor = white(0.87);
        look.borderWidth = 0;
        look.background = accentColor();
        look.statusImage = QStringLiteral("convert_ic_progress_success");
        look.statusText = QStringLiteral("Succeeded");
        look.statusColor = accentColor();
        look.convertBGCenterY = 13;
        break;
    case 4:
        look.shown = {Part::ConvertBG, Part::ConvertStatusLabel, Part::ConvertStatusBtn, Part::EditFormat};
        look.title = QStringLiteral("Retry");
        look.titleColor = failureColor();
        look.borderWidth = 1;
        look.borderColor = failureColor();
        look.statusImage = QStringLiteral("convert_ic_progress_warning");
        look.statusText = QStringLiteral("Failed");
        look.statusColor = failureColor();
        look.convertBGCenterY = 13;
        look.proWidth = 0;
        break;
    default:
        break;
    }
    return look;
}

QString fileSizeStringWithFileSize(double bytes)
{
    const double m = bytes / 1048576.0;
    // Strictly greater, so exactly 1024 stays "1024.00 M", while 1536 becomes "1.50 G".
    if (m > 1024) return QString::asprintf("%.2f %s", m / 1024, "G");
    return QString::asprintf("%.2f %s", m, "M");
}

QString sizeText(double width, double height)
{
    return QString::asprintf("%.0fx%.0f", width, height);
}

QString progressText(double p)
{
    // Takes a fraction and rounds it, so 0.996 already reads "100%".
    return QString::asprintf("%.0f%%", 100 * p);
}

// The stored path may be a folder or the file itself. For an existing folder "/out", file name
// "clip" and type "mp4" the result is "/out/clip.mp4"; any other path is returned as it stands,
// and missing settings give an empty string.
QString outputFilePath(const ConvertTask& task)
{
    const QString path = task.outputParams && task.outputParams->filePath ? *task.outputParams->filePath : QString();
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        const QString ext = ZeziraRaModel::shareModel().outFileType(task.outputParams->formatType);
        return QStringLiteral("%1/%2.%3").arg(path, task.fileName, ext);
    }
    return path;
}

quint64 outputFileSize(const ConvertTask& task, double duration)
{
    const QString path = outputFilePath(task);
    const QFileInfo info(path);
    // The size passes through float, which is exact only up to 16777216 bytes; larger sizes may
    // come back slightly rounded.
    if (!path.isEmpty() && info.isFile()) return static_cast<quint64>(static_cast<float>(info.size()));
    if (!task.outputParams) return 0;
    // Bit rates are stored as text; an unset or non-numeric one counts as 0.
    const float video = static_cast<float>(task.outputParams->video_bitrates.value_or(QString()).toInt());
    const float audio = task.outputParams->audio_bitrates.value_or(QString()).toFloat();
    const float seconds = static_cast<float>(std::trunc(duration));
    const double e = QVConvertManager::defaultManager().caculateExportingFileSizeWithVideoBiteRate(video, audio, seconds);
    const double bytes = e * 1024 * 1024;
    // Converting a negative, infinite or NaN double to an unsigned integer is undefined or
    // meaningless, so these give 0.
    return std::isfinite(bytes) && bytes > 0 ? static_cast<quint64>(bytes) : 0;
}

double quickEstimateMegabytes(const ConvertTask& task)
{
    if (!task.outputParams) return 0;
    const int video = task.outputParams->video_bitrates.value_or(QString()).toInt();
    const int audio = task.outputParams->audio_bitrates.value_or(QString()).toInt();
    // Kilobits become kilobytes by 8 and megabytes by 1024: rates 2000 and 128 over 60 seconds
    // give 266 * 60 / 1024, about 15.6. The duration is the one in the output settings, and the
    // disk is not consulted.
    return (video + audio) / 8.0 * task.outputParams->duration / 1024.0;
}

bool isAudioSourcePath(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return !ext.isEmpty() && QVConvertManager::deafultManager().supportAudioExtensions().contains(ext);
}

bool isAudioFormatName(const QString& formatType)
{
    return !formatType.isEmpty() && QVConvertManager::deafultManager().supportAudioExtensions().contains(formatType.toLower());
}

bool isVideoFormat(const QString& formatType)
{
    return QVConvertManager::deafultManager().videoFormat().contains(formatType);
}

// Status 2 is a running conversion and 3 a finished one: neither can be started, and a running one
// cannot be removed.
bool handlesMenuAction(MenuAction action, const MenuContext& c)
{
    switch (action) {
    case MenuAction::ConvertNow: return c.status != 2 && c.status != 3 && !c.disableMouseAction;
    case MenuAction::Play:
    case MenuAction::OpenFileLocation: return !c.disableMouseAction;
    case MenuAction::RemoveCurrentTask: return !c.disableMouseAction && c.status != 2;
    // Refused only when the single task in the list is a running merge. Unlike the other actions,
    // this one ignores disableMouseAction.
    case MenuAction::ClearAll: return !(c.status == 2 && c.taskCount == 1 && c.iscombining);
    }
    return false;
}

QString menuTitle(MenuAction action)
{
    switch (action) {
    case MenuAction::ConvertNow: return QStringLiteral("Convert Now");
    case MenuAction::Play: return QStringLiteral("Play");
    case MenuAction::OpenFileLocation: return QStringLiteral("Open File Location");
    case MenuAction::RemoveCurrentTask: return QStringLiteral("Remove Current Task");
    case MenuAction::ClearAll: return QStringLiteral("Clear All");
    }
    return {};
}

} // namespace ConvertItemCellRules
