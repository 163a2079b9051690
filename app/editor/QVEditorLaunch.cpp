#include "editor/QVEditorLaunch.h"

#include <QFileInfo>

#include "editor/QVEditViewController.h"
#include "editor/window/QVEditWindow.h"

std::optional<QString> QVEditorLaunch::editProjectPathFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) != QLatin1String("--edit")) continue;
        const QString next = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        if (next.isEmpty() || next.startsWith(QLatin1Char('-'))) return QVEditViewController::defaultProjectPath();
        return QFileInfo(next).absoluteFilePath();
    }
    return std::nullopt;
}

std::unique_ptr<QVEditWindow> QVEditorLaunch::openEditWindow(const QString& projectPath,
                                                             QVPlayerRenderController::Options previewOptions)
{
    auto window = QVEditWindow::window();
    if (!window) return nullptr;
    window->setViewController(new QVEditViewController(projectPath, nullptr, previewOptions));
    return window;
}
