/*
 * Builds conversion tasks from a file, a project, a source or a saved dictionary, checks whether a
 * task has something to convert, and deletes its project folders. The factories fill only what
 * they are given, so a task can exist with neither project nor file. info() and taskWithInfo()
 * form a round trip that carries names, paths, settings and status but not run state such as
 * progress, the export or the last error. Projects and their folders belong to the shared project
 * store, which does the deleting.
 */
#include "tasks/ConvertTask.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "export/QVConvertManager.h"
#include "model/QVProject.h"
#include "model/QVProjectFiles.h"
#include "model/QVProjectManager.h"
#include "model/QVDictionaryValues.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/EditParams.h"
#include "tasks/TaskWatermarkModel.h"
#include "tasks/VideoParams.h"

Q_LOGGING_CATEGORY(lcConvertTask, "quellix.tasks.task")

namespace {

std::shared_ptr<VideoParams> outputOrGlobal(std::shared_ptr<VideoParams> params)
{
    // The fallback is the shared object itself, not a copy, so a later change to the global
    // settings shows in the task until its outputParams is replaced.
    return params ? std::move(params) : ConvertDataManager::defaultManager().goableOutputParams;
}

std::optional<QVariantMap> dictionaryAt(const QVariantMap& info, const char* key)
{
    const QVariant v = info.value(QLatin1String(key));
    if (!qvdict::isDictionary(v)) return std::nullopt;
    return qvdict::toDictionary(v);
}

} // namespace

ConvertTask::ConvertTask() = default;
ConvertTask::~ConvertTask() = default;

std::shared_ptr<ConvertTask> ConvertTask::taskWithFilePath(const QString& path, std::shared_ptr<VideoParams> outputParams)
{
    auto task = std::make_shared<ConvertTask>();
    task->filePath = path;
    task->outputParams = outputOrGlobal(std::move(outputParams));
    task->fileName = QFileInfo(path).fileName();
    task->editParams = EditParams::defaultParams();
    return task;
}

std::shared_ptr<ConvertTask> ConvertTask::taskWithProject(std::shared_ptr<QVProject> project,
                                                          std::shared_ptr<VideoParams> outputParams)
{
    auto task = std::make_shared<ConvertTask>();
    task->project = std::move(project);
    task->outputParams = outputOrGlobal(std::move(outputParams));
    task->editParams = EditParams::defaultParams();
    return task;
}

std::shared_ptr<ConvertTask> ConvertTask::taskWithSource(std::shared_ptr<QVSource> source,
                                                         std::shared_ptr<VideoParams> outputParams)
{
    // With neither project nor filePath set, supportFile() answers false until one of them is
    // filled in.
    auto task = std::make_shared<ConvertTask>();
    // The source is kept as the task's clip reference.
    task->trimSource = std::move(source);
    task->outputParams = outputOrGlobal(std::move(outputParams));
    task->editParams = EditParams::defaultParams();
    return task;
}

std::shared_ptr<ConvertTask> ConvertTask::taskWithInfo(const QVariantMap& info)
{
    auto task = std::make_shared<ConvertTask>();
    task->inputParams = VideoParams::videoParamsWithInfo(dictionaryAt(info, kConvertTaskInputParamsKey));
    task->outputParams = VideoParams::videoParamsWithInfo(dictionaryAt(info, kConvertTaskOutputParamsKey));
    task->editParams = EditParams::videoParamsWithInfo(dictionaryAt(info, kConvertTaskEditParamsKey));
    const QString projectKey = QLatin1String(kConvertTaskProjectPathKey);
    // The project comes first: filePath is read only when no project could be loaded from the
    // saved path.
    if (info.contains(projectKey)) task->project = QVProject::initWithFilePath(qvdict::stringValue(info, projectKey));
    if (!task->project) task->filePath = qvdict::stringValue(info, QLatin1String(kConvertTaskFilePathKey));
    const QString nameKey = QLatin1String(kConvertTaskFileNameKey);
    task->fileName = info.contains(nameKey) ? qvdict::stringValue(info, nameKey) : curDateString();
    // The export is not part of the dictionary, so a task saved as converting (2) has nothing to
    // resume and must start again from ready (0).
    task->status = qvdict::intValue(info, QLatin1String(kConvertTaskStatusKey)) == kFinished ? kFinished : kReady;
    return task;
}

bool ConvertTask::supportFile() const
{
    // A project with content is enough even if the source file is gone; one of zero duration falls
    // through to the file check.
    if (project && project->duration() > 0) return true;
    if (filePath.isEmpty() || !QFileInfo::exists(filePath)) return false;
    // Only the part after the last dot counts, in lower case: "clip.final.MP4" is looked up as
    // "mp4".
    const QString extension = QFileInfo(filePath).suffix().toLower();
    const QVConvertManager& catalogue = QVConvertManager::defaultManager();
    if (catalogue.supportVideoExtensions().contains(extension)) return true;
    return catalogue.supportAudioExtensions().contains(extension);
}

void ConvertTask::removeCacheSources()
{
    const std::shared_ptr<QVProjectManager> store = QVProjectManager::defaultManager();
    if (project) {
        // The path is read first because the task gives up its reference to the project before the
        // folder is deleted.
        const QString path = project->projectPath();
        project.reset();
        // The store deletes only folders of its own.
        if (store && !path.isEmpty()) store->deleteProjectWithPath(path);
    }
    if (!store) return;
    // An empty name, "." or ".." or a name with a separator would reach the store itself or beyond it.
    if (!QVProjectFiles::isSingleName(fileName)) {
        qCWarning(lcConvertTask) << "no project folder removed for the task name" << fileName;
        return;
    }
    // The folder named after the task can differ from the project's own, so it is handled
    // separately, even for a task without a project.
    const QString named = store->projectDirectory() + QLatin1Char('/') + fileName;
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to catch
    // that leftover.
    if (QFileInfo::exists(named) || QFileInfo(named).isSymLink()) store->deleteProjectWithPath(named);
}

QString ConvertTask::curDateString()
{
    // The C locale keeps the digits plain whatever the user's language. Two calls within the same
    // second give the same text.
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMddHHmmss"));
}

QVariantMap ConvertTask::info() const
{
    QVariantMap d;
    if (!fileName.isNull()) d.insert(QLatin1String(kConvertTaskFileNameKey), fileName);
    if (project) d.insert(QLatin1String(kConvertTaskProjectPathKey), project->projectPath());
    if (!filePath.isNull()) d.insert(QLatin1String(kConvertTaskFilePathKey), filePath);
    if (outputParams) d.insert(QLatin1String(kConvertTaskOutputParamsKey), outputParams->info());
    if (editParams) d.insert(QLatin1String(kConvertTaskEditParamsKey), editParams->info());
    if (inputParams) d.insert(QLatin1String(kConvertTaskInputParamsKey), inputParams->info());
    d.insert(QLatin1String(kConvertTaskStatusKey), qvdict::unsignedNumber(status));
    // Worked out afresh on each call, which may look at the disk; taskWithInfo() does not read it
    // back.
    d.insert(QLatin1String(kConvertTaskEnableKey), qvdict::flag(supportFile()));
    return d;
}
