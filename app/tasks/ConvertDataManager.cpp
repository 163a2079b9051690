#include "tasks/ConvertDataManager.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariantMap>

#include "export/TechAssetEncoder.h"
#include "foundation/InstanceLock.h"
#include "foundation/LatestFileWriter.h"
#include "foundation/LocalFileNames.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "model/QVProjectManager.h"
#include "model/QVDictionaryValues.h"
#include "presets/VideoParamsManager.h"
#include "tasks/VideoParams.h"

Q_LOGGING_CATEGORY(lcConvertData, "quellix.tasks.data")

namespace {

// Longest output base name in UTF-8 bytes: room for "-custom-<n>" and an extension within NAME_MAX (255).
constexpr qsizetype kMaxBaseNameBytes = 200;

std::shared_ptr<VideoParams> settingFrom(const QVariantMap& file, const char* key)
{
    const QVariant entry = file.value(QLatin1String(key));
    return qvdict::isDictionary(entry) ? VideoParams::videoParamsWithInfo(qvdict::toDictionary(entry)) : nullptr;
}

} // namespace

ConvertDataManager& ConvertDataManager::defaultManager()
{
    static ConvertDataManager manager;
    return manager;
}

ConvertDataManager::ConvertDataManager() { loadData(); }

QString ConvertDataManager::convertDataPath()
{
    const QString folder = Paths::productFolder();
    if (!QDir().mkpath(folder)) qCWarning(lcConvertData) << "cannot create" << folder;
    return folder + QStringLiteral("/Quellix Converter Converter.data");
}

void ConvertDataManager::loadData()
{
    const QString path = convertDataPath();
    QVariantMap file;
    if (QFileInfo::exists(path)) {
        const QVResult<QVariant> read = PropertyList::readFile(path);
        if (read.ok() && qvdict::isDictionary(read.value())) {
            file = qvdict::toDictionary(read.value());
        } else {
            qCWarning(lcConvertData) << "data file is damaged, kept as" << path + QStringLiteral(".bad");
            PropertyList::setAside(path);
        }
    }

    // A data file of an older release is replaced by this version's defaults once. The file's own mark says
    // which it is, so a lost or damaged settings file keeps the user's folder and format; an unmarked file
    // is this version's when the settings still hold the mark earlier runs of it set.
    const QString markKey = QLatin1String(kConvertDataFileVersionKey);
    const bool marked = file.contains(markKey) && qvdict::intValue(file, markKey) >= kConvertDataFileVersion;
    const bool legacyMarked =
        !file.isEmpty() && UserDefaults::standardUserDefaults().objectForKey(QLatin1String(kConvertDataVersionKey)).isValid();
    if (!marked && !legacyMarked) file.clear();
    VideoParamsManager& presets = VideoParamsManager::defaultManager();
    goableOutputParams = settingFrom(file, kConvertDataGoableOutputParamsKey);
    if (!goableOutputParams) goableOutputParams = presets.defaultVideoParamsWithFormatType(QStringLiteral("MP4"));
    goableAudioOutputParams = settingFrom(file, kConvertDataAudioGoableOutputParamsKey);
    if (!goableAudioOutputParams) goableAudioOutputParams = presets.defaultAudioParamsWithFormatType(QStringLiteral("MP3"));
    if (!goableOutputParams->filePath) goableOutputParams->filePath = VideoParams::defaultConvertPath();

    // The reset and a kept file without its mark are written with the mark now, so the next start keeps them
    // whatever becomes of the settings file.
    if (!marked) saveData();

    // Tasks are not kept across runs, so neither are their projects, nor the files of runs cut short, nor the
    // aliases of names that are not UTF-8. Only the instance that owns the user's data clears them: another may
    // be converting with them now.
    if (!InstanceLock::isHeld()) return;
    if (auto projects = QVProjectManager::defaultManager()) projects->removeAllProjects();
    removeStalePartialFiles(*goableOutputParams->filePath);
    TechAssetEncoder::removeStaleTemporaryFiles();
    LocalFileNames::removeAliases();
}

QVariantMap ConvertDataManager::dataFile() const
{
    QVariantMap file;
    file.insert(QLatin1String(kConvertDataFileVersionKey), qvdict::unsignedNumber(kConvertDataFileVersion));
    if (goableOutputParams) file.insert(QLatin1String(kConvertDataGoableOutputParamsKey), goableOutputParams->info());
    if (goableAudioOutputParams)
        file.insert(QLatin1String(kConvertDataAudioGoableOutputParamsKey), goableAudioOutputParams->info());
    return file;
}

void ConvertDataManager::saveDataLater()
{
    const auto data = PropertyList::toData(dataFile());
    if (!data) {
        qCWarning(lcConvertData) << "cannot save the output settings:" << data.error().localizedDescription();
        return;
    }
    LatestFileWriter::shared().writeLater(convertDataPath(), data.value());
}

bool ConvertDataManager::saveData()
{
    const QVResult<void> written = PropertyList::writeFile(convertDataPath(), dataFile());
    if (!written.ok()) qCWarning(lcConvertData) << "cannot save the output settings:" << written.error().localizedDescription();
    return written.ok();
}

QString ConvertDataManager::safeFileBaseName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F ||
                         c.category() == QChar::Other_Format || c.isSurrogate();
        safe.append(bad ? QLatin1Char('_') : c);
    }
    // A leading "-" reads as an option to the command runner's programs, a leading "." hides the file and
    // "." or ".." name folders.
    while (!safe.isEmpty() && (safe.front() == QLatin1Char('-') || safe.front() == QLatin1Char('.') || safe.front().isSpace()))
        safe.remove(0, 1);
    while (safe.toUtf8().size() > kMaxBaseNameBytes) safe.chop(1);
    safe = safe.trimmed();
    return safe.isEmpty() ? QStringLiteral("Untitled") : safe;
}

QString ConvertDataManager::validTaskFileNameFromOriginalName(const QString& name, const QStringList& taskFileNames) const
{
    const QString base = safeFileBaseName(name);
    QStringList taken;
    for (const QString& taskName : taskFileNames)
        if (taskName.contains(base)) taken.append(taskName);
    if (goableOutputParams && goableOutputParams->filePath) {
        const QDir folder(*goableOutputParams->filePath);
        for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            taken.append(entry.suffix().isEmpty() ? entry.fileName() : entry.completeBaseName());
    }
    for (qint64 n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1-custom-%2").arg(base).arg(n);
        if (!taken.contains(candidate)) return candidate;
    }
}
