#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace campaign_detail {

struct HttpResult {
    bool transportOk = false; // an answer came (whatever its HTTP status)
    int status = 0;           // the HTTP status, 0 when there was none
    QByteArray body;
    QByteArray contentType;
    QString error; // the failure's description when !transportOk
};

// One GET on the calling worker thread, waited for with a local event loop: at most `timeoutMs` in all,
// bodies above `maxBytes` abandoned, no cache. Each redirect target is put to `allowRedirect` (an empty
// function follows none). Never on the main thread.
HttpResult blockingHttpGet(const QUrl& url, int timeoutMs, qint64 maxBytes,
                           const std::function<bool(const QUrl&)>& allowRedirect);

} // namespace campaign_detail
