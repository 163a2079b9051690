/*
 * Shows one reusable alert window and, when it is clicked with a positive value, lets the user
 * pick an output folder. The choice goes into the queue's shared output parameters and into the
 * tasks that are neither converting nor finished; then the queue is saved and a notification
 * posted.
 */
#include "shell/MissingFolderAlert.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "controls/widgets/CustomAlertWindow.h"
#include "foundation/NotificationCenter.h"
#include "shell/ConvertListRules.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"

void MissingFolderAlert::show(ConvertDataManager& queue)
{
    // Closing must not delete the window, since the next show uses it again.
    if (!window_) {
        window_ = CustomAlertWindow::create();
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    // Half of 371 by 154 is 185.5 by 77, so a 1920 by 1080 screen puts the corner at 774, 463.
    window_->setGeometry(int(screen.width() / 2.0 - 185.5), int(screen.height() / 2.0 - 77), 371, 154);
    // Changing a flag hides a window that is already visible; show() below brings it back.
    window_->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    window_->infoLbl1()->setText(QCoreApplication::translate("Localizable", kText));
    window_->infoLbl1()->setStyleSheet(QStringLiteral("color: white; font-family: 'PingFangSC-Regular'; font-size: 14px;"));
    window_->button1()->setText(QCoreApplication::translate("Localizable", "OK"));
    window_->button1()->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0DCCBC; color: white; border-radius: 4px; font: bold 14px 'Helvetica'; }"));
    window_->setDisapperHandle([] {});
    QPointer<CustomAlertWindow> w = window_;
    // The queue is held by reference and must outlive this handler, while the guarded pointer
    // turns null if the window goes first.
    window_->setClickHandle([&queue, w](int value) {
        if (value > 0) chooseFolder(queue, w);
    });
    window_->show();
    window_->raise();
}

void MissingFolderAlert::chooseFolder(ConvertDataManager& queue, QWidget* parent)
{
    const QString current = queue.goableOutputParams ? queue.goableOutputParams->filePath.value_or(QString()) : QString();
    const QString chosen = ShellPrompts::chooseFolder(parent, ConvertListRules::nearestExistingFolder(current));
    // A cancelled choice, or a queue without shared parameters, changes no task and saves nothing.
    if (chosen.isEmpty() || !queue.goableOutputParams) return;
    queue.goableOutputParams->filePath = chosen;
    // As "Where" does: tasks that have not started take the new folder too.
    for (const auto& task : queue.convertTasks)
        if (task->status != ConvertTask::kConverting && task->status != ConvertTask::kFinished && task->outputParams)
            task->outputParams->filePath = chosen;
    // Saving and posting come after every path is set, so listeners find the new folder.
    queue.saveData();
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("videoParamsSettingChangeNoti"));
}
