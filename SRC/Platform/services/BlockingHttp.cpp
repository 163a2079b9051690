/*
 * Sends one request and blocks in a local event loop until the reply finishes, while signal
 * handlers collect the outcome in a Reply. The response headers decide first whether a sink gets
 * the body; readyRead then moves each chunk to the sink or to out.body, and whatever is left is
 * taken after the loop. A handler that gives up sets its flag and aborts the reply, which finishes
 * it and ends the loop.
 */
#include "services/BlockingHttp.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "foundation/Dispatch.h"

namespace BlockingHttp {

namespace {

QNetworkRequest::RedirectPolicy policyFor(Redirects redirects)
{
    switch (redirects) {
    case Redirects::SameOrigin: return QNetworkRequest::SameOriginRedirectPolicy;
    case Redirects::NoLessSafe: return QNetworkRequest::NoLessSafeRedirectPolicy;
    case Redirects::Checked: return QNetworkRequest::UserVerifiedRedirectPolicy;
    case Redirects::None: break;
    }
    return QNetworkRequest::ManualRedirectPolicy;
}

} // namespace

Reply send(const Request& r)
{
    Q_ASSERT(!DispatchQueue::isMainThread());
    Reply out;
    // First, so that the thread has an event dispatcher before the manager starts its timers.
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest request(r.url);
    request.setTransferTimeout(r.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policyFor(r.redirects));
    if (r.maxRedirects >= 0) request.setMaximumRedirectsAllowed(r.maxRedirects);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, r.http2);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : r.headers) request.setRawHeader(name, value);

    QNetworkReply* reply = manager.sendCustomRequest(request, r.method);
    QIODevice* sink = r.sink;
    // Under the Checked policy the reply waits for redirectAllowed before it follows a target. A
    // missing allowRedirect counts as a refusal. The signal also comes under other policies, hence
    // the early return.
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [reply, &r](const QUrl& to) {
        if (r.redirects != Redirects::Checked) return;
        if (r.allowRedirect && r.allowRedirect(reply->url().resolved(to))) Q_EMIT reply->redirectAllowed();
        else reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Read before the flags are checked, so that unwanted bytes are drained from the reply
        // instead of piling up in it.
        const QByteArray chunk = reply->readAll();
        if (out.sinkRefused || out.sinkFailed || out.tooLarge) return;
        if (sink) {
            if (sink->write(chunk) != chunk.size()) {
                // The abort also makes cancelled true, so this flag is what tells a failed sink
                // from other cancellations.
                out.sinkFailed = true;
                reply->abort();
            }
            return;
        }
        // Checked before appending: with maxBytes 100, 90 bytes held and 20 arriving, the body is
        // emptied, not cut short. Exactly 100 bytes would pass.
        if (out.body.size() + chunk.size() > r.maxBytes) {
            out.tooLarge = true;
            out.body.clear();
            reply->abort();
            return;
        }
        out.body += chunk;
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (!sink) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300) {
            out.sinkRefused = true; // the rest of the answer is read and dropped
            sink = nullptr;
        } else if (auto* file = qobject_cast<QFile*>(sink); file && status == 200 && file->size() > 0) {
            // Only a 200 starts the file over. After a 206 the chunks go on from the file's
            // current position, as a resumed download needs.
            file->resize(0);
            file->seek(0);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &loop, [reply, &out] {
        out.timedOut = true;
        reply->abort();
    });
    whole.start(r.wholeTimeoutMs);
    // A quit() before exec() has no effect, so entering the loop for an already finished reply
    // would wait for a signal that has passed.
    if (!reply->isFinished()) loop.exec();
    whole.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    out.status = status.isValid() ? status.toInt() : 0;
    out.networkError = reply->error();
    if (out.networkError != QNetworkReply::NoError) out.errorString = reply->errorString();
    out.cancelled = reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
    const QByteArray rest = reply->readAll();
    // Bytes not yet delivered through readyRead follow the same sink and size rules. After a
    // cancellation they are dropped, though out.body may keep earlier chunks.
    if (!out.sinkRefused && !out.sinkFailed && !out.tooLarge && !out.cancelled) {
        if (sink) {
            if (sink->write(rest) != rest.size()) out.sinkFailed = true;
        } else if (out.body.size() + rest.size() > r.maxBytes) {
            out.tooLarge = true;
            out.body.clear();
        } else {
            out.body += rest;
        }
    }
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    out.contentEncoding = reply->rawHeader("Content-Encoding");
    // Everything needed is in out by now, and the local loop that could run a deferred deletion
    // has ended.
    delete reply;
    return out;
}

} // namespace BlockingHttp
