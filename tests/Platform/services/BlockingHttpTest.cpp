// The blocking HTTP helper against a server on 127.0.0.1: checked redirects, the body cap, the whole-transfer
// bound, and a sink that drops an error page.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <QBuffer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "QVTestSupport.h"
#include "foundation/Dispatch.h"
#include "services/BlockingHttp.h"

namespace {

// Answers by path: /a redirects to /b, /b says "B", /big sends 100 bytes, /missing a 404 page, /stall nothing.
// Served from the main thread's event loop.
class HelperHttpServer {
public:
    HelperHttpServer()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back from the server; tests
        // therefore don't compete for a fixed number.
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
    }
    bool listening() const { return listening_; }
    QUrl url(const char* path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path)));
    }

private:
    static void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        // Only the request line matters: "GET /b HTTP/1.1" splits at spaces and element 1 is "/b".
        // A line without a second word yields an empty path, which matches no branch and gets no
        // answer.
        const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
        auto send = [socket](const QByteArray& head, const QByteArray& body) {
            // The head passed in must end with a line break, since the length header is appended
            // straight to it. disconnectFromHost lets the written bytes go out before the socket
            // closes.
            socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        };
        if (path == "/a") send("HTTP/1.1 302 Found\r\nLocation: /b\r\n", "");
        else if (path == "/b") send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", "B");
        else if (path == "/big") send("HTTP/1.1 200 OK\r\n", QByteArray(100, 'x'));
        else if (path == "/missing") send("HTTP/1.1 404 Not Found\r\n", "error page");
        // "/stall": no answer at all.
    }

    QTcpServer server_;
    bool listening_ = false;
};

// Sends on a worker of the global queue while the main thread serves.
BlockingHttp::Reply sendOffMain(const BlockingHttp::Request& request)
{
    // Reply and flag are shared with the worker, so both stay valid for it even if the wait below
    // gives up first.
    auto reply = std::make_shared<BlockingHttp::Reply>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    DispatchQueue::global()->async([request, reply, done] {
        *reply = BlockingHttp::send(request);
        // The flag is set after the reply is stored, so once the main thread sees it, the reply is
        // complete.
        done->store(true);
    });
    // The wait has to keep the main event loop turning, because the server answers from it; simply
    // blocking here would leave the worker without a response. The limit of 20 seconds is far
    // above the 300 ms bound tested below.
    EXPECT_TRUE(QVTest::waitUntil([&] { return done->load(); }, 20000));
    return *reply;
}

TEST(BlockingHttpTest, CheckedRedirectsFollowOnlyWhatTheCallerAccepts)
{
    HelperHttpServer server;
    ASSERT_TRUE(server.listening());
    struct Case {
        BlockingHttp::Redirects redirects;
        bool accept;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {BlockingHttp::Redirects::Checked, true, 200, "B"},
        {BlockingHttp::Redirects::None, true, 302, ""}, // the redirect is the answer
    };
    for (const Case& c : cases) {
        BlockingHttp::Request request;
        request.url = server.url("/a");
        request.redirects = c.redirects;
        QList<QUrl> asked;
        // The callback refers to locals of this loop, and copying the request does not copy those.
        // They are read only after sendOffMain has returned.
        request.allowRedirect = [&](const QUrl& to) {
            asked.append(to);
            return c.accept;
        };
        const BlockingHttp::Reply reply = sendOffMain(request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        if (c.redirects == BlockingHttp::Redirects::Checked) {
            // The server sends the relative location "/b"; the callback must be given the full
            // address resolved against the request's.
            EXPECT_EQ(asked, QList<QUrl>{server.url("/b")});
            EXPECT_EQ(reply.contentType, "text/plain");
        } else {
            // With redirects off, the callback is not consulted, although it would have accepted.
            EXPECT_TRUE(asked.isEmpty());
        }
    }

    // Refused: the request ends without following it.
    BlockingHttp::Request request;
    request.url = server.url("/a");
    request.redirects = BlockingHttp::Redirects::Checked;
    request.allowRedirect = [](const QUrl&) { return false; };
    const BlockingHttp::Reply refused = sendOffMain(request);
    // A refusal shows up as a network error, and the "B" behind the redirect does not arrive.
    EXPECT_NE(refused.networkError, 0);
    EXPECT_TRUE(refused.body.isEmpty());
}

TEST(BlockingHttpTest, ABodyPastTheCapAndAServerThatNeverAnswersEndTheRequest)
{
    HelperHttpServer server;
    ASSERT_TRUE(server.listening());
    BlockingHttp::Request request;
    request.url = server.url("/big");
    // The cap is inclusive: a body of exactly 100 bytes passes a cap of 100, and a cap of 99
    // rejects it.
    request.maxBytes = 100;
    EXPECT_EQ(sendOffMain(request).body, QByteArray(100, 'x'));
    request.maxBytes = 99;
    const BlockingHttp::Reply big = sendOffMain(request);
    EXPECT_TRUE(big.tooLarge);
    // A body over the cap is dropped entirely rather than handed back cut short.
    EXPECT_TRUE(big.body.isEmpty());

    request.url = server.url("/stall");
    // The transfer timeout is set far too long to matter, so the 300 ms limit on the whole request
    // is what ends it.
    request.transferTimeoutMs = 60000;
    request.wholeTimeoutMs = 300;
    const BlockingHttp::Reply stalled = sendOffMain(request);
    EXPECT_TRUE(stalled.timedOut);
    EXPECT_TRUE(stalled.cancelled);
    // No status line ever arrived, so the status stays 0.
    EXPECT_EQ(stalled.status, 0);
}

TEST(BlockingHttpTest, ASinkTakesOnlyASuccessfulBody)
{
    HelperHttpServer server;
    ASSERT_TRUE(server.listening());
    QByteArray written;
    QBuffer sink(&written);
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    BlockingHttp::Request request;
    request.url = server.url("/missing");
    request.sink = &sink;
    const BlockingHttp::Reply missing = sendOffMain(request);
    // The server did send a body, "error page", but none of it may reach the sink. The sink stays
    // open and serves the next request.
    EXPECT_TRUE(missing.sinkRefused);
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(written.isEmpty());

    request.url = server.url("/b");
    const BlockingHttp::Reply found = sendOffMain(request);
    EXPECT_FALSE(found.sinkRefused);
    EXPECT_EQ(written, "B");
    // A body goes to one place: with a sink in use, the reply's own body stays empty.
    EXPECT_TRUE(found.body.isEmpty());
}

} // namespace
