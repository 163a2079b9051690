/*
 * Posts a notification at once and, after a delay, passes the file to the receiver, or to the
 * download seam when no receiver is set.
 */
#include "app/player/PlayerHandOver.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "download/DownloadShellSeam.h"
#include "foundation/NotificationCenter.h"

namespace {

PlayerHandOver::Receiver& receiver()
{
    static PlayerHandOver::Receiver block;
    return block;
}

} // namespace

void PlayerHandOver::setReceiver(Receiver block)
{
    receiver() = std::move(block);
}

void PlayerHandOver::handOver(QWidget* window, const QUrl& file)
{
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kNotification), window);
    QPointer<QWidget> self(window);
    // The timer's context is the application, so it fires even when the window is already gone.
    QTimer::singleShot(kDelayMs, Qt::PreciseTimer, qApp, [self, file] {
        // A window closed by now hands nothing over; the main window still comes to the front.
        const QList<QUrl> files = self ? QList<QUrl>{file} : QList<QUrl>{};
        // The receiver is called even with an empty list, whereas the fallback needs a file.
        if (receiver())
            receiver()(files);
        else if (const auto& add = DownloadShellSeam::shared().addTaskWithFileURLs; add && !files.isEmpty())
            add(files);
    });
}
