/*
 * Turns Qt's asynchronous GET into a blocking call by running a nested event loop until the reply
 * finishes. The redirect, size and deadline handlers stop a transfer by aborting the reply, which
 * also finishes it and so ends the loop. The outcome is then sorted into a body or an error text.
 */
#include "shell/campaign/detail/BlockingHttpGet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace campaign_detail {

HttpResult blockingHttpGet(const QUrl& url, int timeoutMs, qint64 maxBytes,
                           const std::function<bool(const QUrl&)>& allowRedirect)
{
    HttpResult result;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         allowRedirect ? QNetworkRequest::UserVerifiedRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setMaximumRedirectsAllowed(5);

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [reply, &allowRedirect](const QUrl& to) {
        if (allowRedirect && allowRedirect(reply->url().resolved(to))) Q_EMIT reply->redirectAllowed();
        else reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply, maxBytes, &tooLarge](qint64 received, qint64) {
        if (received > maxBytes) {
            // Set before abort(), whose own error would only say the operation was cancelled. A
            // body of exactly maxBytes passes.
            tooLarge = true;
            reply->abort();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    // The transfer timeout restarts whenever bytes move, so only this timer bounds a slow but
    // steady download.
    deadline.start(timeoutMs);
    // A reply that had already finished would never quit the loop.
    if (!reply->isFinished()) loop.exec();
    deadline.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    if (timedOut) {
        result.error = QStringLiteral("The request timed out.");
    } else if (tooLarge) {
        result.error = QStringLiteral("The answer is too large.");
    } else if (reply->error() != QNetworkReply::NoError && result.status == 0) {
        result.error = reply->errorString();
    } else if (result.status >= 300 && result.status < 400) {
        result.error = QStringLiteral("The answer was a redirect that is not followed.");
    } else {
        result.transportOk = true;
        result.body = reply->readAll();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    }
    delete reply;
    return result;
}

} // namespace campaign_detail
