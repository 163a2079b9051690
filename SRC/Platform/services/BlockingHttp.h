#pragma once

#include <functional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

class QIODevice;

// One HTTP request sent and waited for on the calling worker thread with a local event loop (never the main
// thread: the wait would run the application's events). Every wait is bounded: at most `transferTimeoutMs`
// between two reads and `wholeTimeoutMs` in all. No cache and no cookie jar: only the caller's headers go out.
// What the answer means (which statuses are failures, which texts to show) is the caller's.
namespace BlockingHttp {

enum class Redirects {
    None,       // a redirect is the answer
    SameOrigin, // followed within the same scheme, host and port
    NoLessSafe, // followed unless it leaves https for http
    Checked,    // each target (resolved against the request) is followed only when `allowRedirect` accepts it
};

struct Request {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // control characters are the caller's to remove
    int transferTimeoutMs = 30000;
    int wholeTimeoutMs = 30000;
    // A body above it is abandoned (bytes; not counted while the body goes to `sink`).
    qint64 maxBytes = 32 * 1024 * 1024;
    Redirects redirects = Redirects::None;
    std::function<bool(const QUrl&)> allowRedirect; // with Redirects::Checked
    int maxRedirects = -1;                          // -1: the network library's own limit
    bool http2 = true;
    // The body goes here instead of into the reply; an answer of 300 or more is read and dropped instead, and
    // a file that already holds bytes starts over on a 200 (the server sends the whole body again).
    QIODevice* sink = nullptr;
};

struct Reply {
    int status = 0;           // the HTTP status; 0 when no answer came
    int networkError = 0;     // the network library's error number (0: none)
    QString errorString;      // its text when networkError != 0
    bool timedOut = false;    // the whole-transfer bound passed (the request was cancelled)
    bool tooLarge = false;    // the body passed maxBytes (abandoned)
    bool sinkFailed = false;  // the sink took fewer bytes than written (abandoned)
    bool sinkRefused = false; // with a sink: the answer was 300 or more and its body dropped
    bool cancelled = false;   // networkError is the library's "operation cancelled" or "timed out"
    QByteArray body;
    QByteArray contentType;
    QByteArray contentEncoding;
};

Reply send(const Request& request);

} // namespace BlockingHttp
