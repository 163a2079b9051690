/*
 * Formats times as display texts and parses them back, finds preset names and file paths that are
 * not yet taken, looks up output extensions and lists folders. The time texts filter NaN, negative
 * and tiny values first, because the shared conversion to whole seconds relies on that. Extension
 * lookups go through the convert manager's catalogue, and preset names are checked against a
 * params store. The folder listings work on shared state: they gather paths in the member filesArr
 * and hand it to the callback before returning.
 */
#include "tasks/ZeziraRaModel.h"

#include <cfloat>
#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include "av/MediaAsset.h"
#include "controls/services/NSColorHexString.h"
#include "export/QVConvertManager.h"
#include "foundation/Paths.h"
#include "presets/VideoParamsManager.h"
#include "tasks/VideoParams.h"
#include "controls/services/LocalizedText.h"

Q_LOGGING_CATEGORY(lcTasksText, "quellix.tasks.text")

using app_detail::localizedString;

namespace {

// Whole seconds of a non-negative finite time, kept within what the texts can show.
qint64 wholeSeconds(double seconds)
{
    // Just under 2^53, so the cast stays far inside the qint64 range; infinity is cut to this
    // value too. NaN would pass through std::min unchanged, so callers must filter it first.
    constexpr double kMax = 9.0e15;
    return static_cast<qint64>(std::min(seconds, kMax));
}

// Two is a minimum width: 7 gives "07", while 100 hours stay "100".
QString twoDigits(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString lengthText(double seconds)
{
    const qint64 n = wholeSeconds(seconds);
    // The hours field appears only from 3600 s on: 3599.9 gives "59:59" and 3661.9 gives
    // "01:01:01", fractions being dropped.
    if (seconds >= 3600) return twoDigits(n / 3600) + QLatin1Char(':') + twoDigits(n % 3600 / 60) + QLatin1Char(':') + twoDigits(n % 60);
    return twoDigits(n % 3600 / 60) + QLatin1Char(':') + twoDigits(n % 60);
}

// Written as a negated comparison so that NaN, for which every ordering test is false, counts as
// tiny and never reaches the integer cast.
bool belowTiny(double seconds) { return !(seconds >= 0.0001); }

} // namespace

ZeziraRaModel& ZeziraRaModel::shareModel()
{
    // Built on the first call, so the output folder is created then and not at program start.
    static ZeziraRaModel model;
    return model;
}

QString ZeziraRaModel::productFolder() { return Paths::moviesFolder() + QStringLiteral("/Quellix Converter"); }

ZeziraRaModel::ZeziraRaModel()
    : shapeColor(hexColor("#00E7BC")), textStringColor(hexColor("#0DCCBC")), brushColor(hexColor("#3497FF"))
{
    const QString product = productFolder();
    defaultConvertPath = product + QStringLiteral("/Convert");
    // mkpath also creates the missing parent folders. A failure is only logged, and
    // defaultConvertPath keeps the path, so its being set does not prove that the folder exists.
    if (!QFileInfo::exists(defaultConvertPath) && !QDir().mkpath(defaultConvertPath))
        qCWarning(lcTasksText) << "cannot create the output folder" << defaultConvertPath;
    importConvertFilePath = product;
    importMusicFilePath = product;
}

QString ZeziraRaModel::curDateString()
{
    // Local time with a resolution of one second: two calls within the same second return the same
    // text, so it is not a unique key by itself.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

const QStringList& ZeziraRaModel::supportAudioExtensions()
{
    // The static's initialiser runs once, so the list keeps the catalogue's state at the first
    // call. Formats that share an extension each add their own entry.
    static const QStringList extensions = [] {
        QStringList list;
        auto& catalogue = QVConvertManager::defaultManager();
        for (const QString& format : catalogue.audioFormat()) list.append(catalogue.audioExtension(format));
        return list;
    }();
    return extensions;
}

bool ZeziraRaModel::isOnlySupportAudio(const QString& extension)
{
    return QVConvertManager::audioFileExtensions().contains(extension.toLower());
}

QString ZeziraRaModel::outFileType(const std::optional<QString>& formatType) const
{
    // The provider's text is returned as it is, without a catalogue lookup. The test matters
    // because calling an empty std::function throws.
    if (!formatType) return goableFormatTypeProvider ? goableFormatTypeProvider() : QString();
    auto& catalogue = QVConvertManager::defaultManager();
    const QString video = catalogue.videoExtension(*formatType);
    // The video lookup takes precedence; the audio one is consulted only when it yields an empty
    // text.
    return video.isEmpty() ? catalogue.audioExtension(*formatType) : video;
}

QString ZeziraRaModel::videoDurationStringWithValue(double seconds)
{
    return belowTiny(seconds) ? QStringLiteral("--:--:--") : lengthText(seconds);
}

QString ZeziraRaModel::videoLengthPlaceholdStringWithDuration(double seconds)
{
    return belowTiny(seconds) ? QStringLiteral("00:00:00") : lengthText(seconds);
}

QString ZeziraRaModel::completeTimeFormat(bool withMilliseconds, double seconds)
{
    if (belowTiny(seconds)) return withMilliseconds ? QStringLiteral("00:00:00:000") : QStringLiteral("00:00:00");
    const qint64 n = wholeSeconds(seconds);
    QString text = twoDigits(n / 3600) + QLatin1Char(':') + twoDigits(n % 3600 / 60) + QLatin1Char(':') + twoDigits(n % 60);
    if (!withMilliseconds) return text;
    // The six fraction digits of "%f", divided by 1000: truncated milliseconds.
    const QString printed = QString::asprintf("%f", seconds);
    // For 1.2345 the printed text is "1.234500", the part after the point is 234500, and the
    // division below gives 234.
    const qint64 micro = printed.section(QLatin1Char('.'), 1).left(6).toLongLong();
    return text + QLatin1Char(':') + QStringLiteral("%1").arg(micro / 1000, 3, 10, QLatin1Char('0'));
}

bool ZeziraRaModel::timeFormatJudge(const QString& text)
{
    // Checks the shape and not the ranges: "99:99:99:999" matches as well.
    static const QRegularExpression pattern(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$"));
    // Only ASCII digits: \d would take other scripts' digits too.
    for (const QChar c : text)
        if (c.unicode() > 127) return false;
    return !text.isEmpty() && pattern.match(text).hasMatch();
}

double ZeziraRaModel::standardTimeStringToFloat(const QString& text)
{
    // The check guarantees four numeric parts, which the indexing below depends on.
    if (!timeFormatJudge(text)) return 0;
    const QStringList parts = text.split(QLatin1Char(':'));
    // Summed in single precision and widened only at the end: "01:02:03:500" gives 3600 + 120 + 3
    // + 0.5 = 3723.5.
    float sum = parts[0].toFloat() * 3600.0f;
    sum += parts[1].toFloat() * 60.0f;
    sum += parts[2].toFloat();
    sum += parts[3].toFloat() / 1000.0f;
    return static_cast<double>(sum);
}

QString ZeziraRaModel::returnTimeInfoWithSecond(double seconds)
{
    qCDebug(lcTasksText, "seconds: %f", seconds);
    // Also rejects negative times. FLT_MAX is widened to double, so only that exact value counts
    // as unknown.
    if (std::isnan(seconds) || std::isinf(seconds) || seconds < 0.0001 || seconds == static_cast<double>(FLT_MAX))
        return QString();
    const qint64 n = wholeSeconds(seconds);
    const qint64 h = n / 3600, m = n % 3600 / 60, s = n % 60;
    const QString minutes = (m < 10 ? QStringLiteral("0%1") : QStringLiteral("%1")).arg(m);
    // The leading space belongs to the seconds text: 3725 s gives h = 1, minutes "02" and secs "
    // 05". The form for less than a minute uses the bare number instead, so 5 s shows "5".
    const QString secs = (s < 10 ? QStringLiteral(" 0%1") : QStringLiteral(" %1")).arg(s);
    if (seconds >= 3600)
        return localizedString("%1 hour(s) %2 min(s) %3 sec(s) left").arg(h).arg(minutes, secs);
    if (seconds >= 60) return localizedString("%1 min(s) %2 sec(s) left").arg(minutes, secs);
    return localizedString("%1 sec(s) left").arg(s);
}

QString ZeziraRaModel::validParamsTitleWithFileType(const QString& formatType, const VideoParamsManager& store)
{
    QStringList taken;
    // Presets without a name are skipped, since they cannot clash.
    for (const auto& params : store.videoParamsWithParamsType(formatType))
        if (params->formatType == formatType && params->name) taken.append(*params->name);
    // Ends because the taken names are finite. Gaps are reused: with "F-custom-1" and "F-custom-3"
    // taken, the result is "F-custom-2".
    for (int k = 1;; ++k) {
        const QString name = QStringLiteral("%1-custom-%2").arg(formatType).arg(k);
        if (!taken.contains(name)) return name;
    }
}

QString ZeziraRaModel::validParamsTitleWithFileType(const QString& formatType) const
{
    return validParamsTitleWithFileType(formatType, VideoParamsManager::defaultManager());
}

QString ZeziraRaModel::returnValidFilePath(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to treat
    // that name as occupied.
    if (!info.exists() && !info.isSymLink()) return path;
    // Only the last suffix is split off: "a.tar.gz" becomes "a.tar-1.gz".
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    const QDir folder = info.dir();
    // Read once, so candidates are compared with this snapshot. Nothing is created or reserved:
    // two calls made before a file is written can return the same path.
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (qint64 k = 1;; ++k) {
        // A name without extension stays without one instead of ending in ".".
        const QString name = extension.isEmpty() ? QStringLiteral("%1-%2").arg(base).arg(k)
                                                 : QStringLiteral("%1-%2.%3").arg(base).arg(k).arg(extension);
        if (!names.contains(name, Qt::CaseSensitive)) return folder.filePath(name);
    }
}

double ZeziraRaModel::fileSizeWithPath(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? static_cast<double>(info.size()) / 1048576.0 : 0.0;
}

qint64 ZeziraRaModel::returnVideoDurationWithPath(const QString& path)
{
    const auto asset = MediaAsset::load(path);
    if (!asset.ok()) return 0;
    const double duration = asset.value()->duration();
    // The finite test guards the cast, which is undefined for NaN or infinity. 12.9 gives 12.
    return std::isfinite(duration) && duration > 0 ? static_cast<qint64>(duration) : 0;
}

void ZeziraRaModel::listFilesWithPath(const QString& folder, bool needSubDirectory, const ListCallback& callback)
{
    // Starts a fresh list; the recursive overload only appends, so the reset has to happen here.
    filesArr = QStringList();
    if (needSubDirectory) {
        // Replaces the empty optional of a failed folder with the paths gathered so far, so this
        // overload passes a list even along with an error.
        listFilesWithPath(folder, [this, callback](const std::optional<QStringList>&, const std::optional<QVError>& e) {
            callback(filesArr, e);
        });
        return;
    }
    const QDir dir(folder);
    if (!dir.exists()) {
        callback(filesArr, QVError::make(QStringLiteral("ZeziraRaModel"), 260, QStringLiteral("cannot list ") + folder));
        return;
    }
    // Folders are entries of the flat list too, whereas the recursive listing adds only what lies
    // inside them.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
        filesArr->append(dir.filePath(name));
    callback(filesArr, std::nullopt);
}

void ZeziraRaModel::listFilesWithPath(const QString& folder, const ListCallback& callback)
{
    // Keeps what is already there, because the method calls itself for sub-folders. Calling it
    // directly therefore adds to the previous listing.
    if (!filesArr) filesArr = QStringList();
    const QDir dir(folder);
    if (!dir.exists()) {
        // Ends only this folder's listing; a caller looping over sibling entries carries on.
        callback(std::nullopt, QVError::make(QStringLiteral("ZeziraRaModel"), 260, QStringLiteral("cannot list ") + folder));
        return;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // The symlink test prevents endless recursion through a link to a parent folder; such a
        // link is added as a plain entry.
        if (entry.isDir() && !entry.isSymLink()) listFilesWithPath(entry.filePath(), callback);
        else filesArr->append(entry.filePath());
    }
    // Passes the member by reference, so a callback that wants to keep this state must copy it.
    callback(filesArr, std::nullopt);
}
