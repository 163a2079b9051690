#include "player/VideoDocument.h"

#include <QTimer>

#include "player/AbstractPlayWindow.h"
#include "player/PlayerOpening.h"

VideoDocument::VideoDocument(const QUrl& fileURL, QObject* parent) : QObject(parent), fileURL_(fileURL) {}

VideoDocument* VideoDocument::openDocument(const QUrl& fileURL)
{
    auto* document = new VideoDocument(fileURL);
    document->readFromData(QByteArray(), QString());
    return document;
}

bool VideoDocument::readFromData(const QByteArray&, const QString&)
{
    window_ = PlayerOpening::openFile(fileURL_);
    QTimer::singleShot(kCloseDelayMs, this, [this] { close(); });
    return true;
}

QVResult<QByteArray> VideoDocument::dataOfType(const QString&) const
{
    return QVError::make(QStringLiteral("NSOSStatusErrorDomain"), -4, QString());
}

void VideoDocument::close()
{
    if (closed_)
        return;
    closed_ = true;
    deleteLater();
}
