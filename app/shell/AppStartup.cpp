#include "shell/AppStartup.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "controls/ControlImages.h"
#include "controls/DarkTheme.h"
#include "export/TechExportProjectSource.h"
#include "foundation/Dispatch.h"
#include "player/MediaDocumentServer.h"
#include "render/QVSourceFrameReader.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/TechConvertExport.h"
#include "tasks/TechConvertMerge.h"

int runQuellixApplication(QApplication& app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quellix Converter"));
    DispatchQueue::attachMainQueue();
    // One running instance: a later launch hands its files to it and ends.
    const QList<QUrl> openedFiles = MediaDocumentServer::filesFromArguments(QCoreApplication::arguments());
    if (MediaDocumentServer::forwardToRunningInstance(openedFiles))
        return 0;
    MediaDocumentServer documentServer;
    documentServer.listen();
    DarkTheme::install(app);
    QApplication::setWindowIcon(ControlImages::icon(QStringLiteral("app_icon")));
    TechExportProjectSource::installAsDefault();
    QVSourceFrameReader::installAsDefault();
    ConvertDataManager::defaultManager().setExportFactory(TechConvertExport::factory());
    ConvertDataManager::defaultManager().setMergeFactory(TechConvertMerge::factory());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quellix Converter"));
    auto* label = new QLabel(QStringLiteral("Quellix Converter"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(960, 600);
    window.show();
    MediaDocumentServer::openFiles(openedFiles);
    return app.exec();
}
