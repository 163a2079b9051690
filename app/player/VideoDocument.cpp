/*
 * Opens one media file and then disposes of itself. openDocument() creates the document without a
 * parent, so nothing but the delayed close() frees it once the opening steps have answered.
 */
#include "app/player/VideoDocument.h"

#include <QTimer>

#include "app/player/AbstractPlayWindow.h"
#include "app/player/PlayerOpening.h"

VideoDocument::VideoDocument(const QUrl& fileURL, QObject* parent) : QObject(parent), fileURL_(fileURL) {}

VideoDocument* VideoDocument::openDocument(const QUrl& fileURL)
{
    auto* document = new VideoDocument(fileURL);
    document->readFromData(QByteArray(), QString());
    return document;
}

bool VideoDocument::readFromData(const QByteArray&, const QString&)
{
    // The window opens when the file's check answers; the document closes 1 s after that.
    PlayerOpening::openFile(fileURL_, lifetime_.guard([this](AbstractPlayWindow* window) {
        window_ = window;
        opened_ = true;
        // The document is the timer's context, so the call is dropped if the document goes first.
        QTimer::singleShot(kCloseDelayMs, this, [this] { close(); });
    }));
    return true;
}

QVResult<QByteArray> VideoDocument::dataOfType(const QString&) const
{
    return QVError::make(QStringLiteral("NSOSStatusErrorDomain"), -4, QString());
}

void VideoDocument::close()
{
    // A second close() does nothing, so the deletion is requested once.
    if (closed_)
        return;
    closed_ = true;
    deleteLater();
}
