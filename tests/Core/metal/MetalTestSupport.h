#pragma once

// Helpers for the picture-graph tests: captured log lines and small pictures.

#include <mutex>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace metaltest {

// Collects the log lines written while it exists (any thread).
class LogCapture {
public:
    LogCapture()
    {
        std::scoped_lock lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        std::scoped_lock lock(mutex());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    int count(const QString& text) const
    {
        std::scoped_lock lock(mutex());
        int n = 0;
        for (const QString& l : lines_) n += l.contains(text) ? 1 : 0;
        return n;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        std::scoped_lock lock(mutex());
        if (current()) current()->lines_ << msg;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static LogCapture*& current()
    {
        static LogCapture* c = nullptr;
        return c;
    }
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

// w x h RGBA bytes, every pixel different: (x * 7 + y, y * 13 + x, x ^ y, 255 - x).
inline QByteArray rgbaPattern(int w, int h)
{
    QByteArray b(w * h * 4, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char* p = b.data() + (y * w + x) * 4;
            p[0] = char((x * 7 + y) & 0xff);
            p[1] = char((y * 13 + x) & 0xff);
            p[2] = char((x ^ y) & 0xff);
            p[3] = char((255 - x) & 0xff);
        }
    return b;
}

} // namespace metaltest
