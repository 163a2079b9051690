#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/player/AbstractPlayWindow.h"
#include "foundation/DispatchLifetime.h"
#include "foundation/QVError.h"

// A media file the desktop opens (command line, or forwarded by a later launch): reading it runs the opening
// steps (PlayerOpening) and the document closes itself 1 s after the window opened, leaving the window open. It never
// saves. Deletes itself when it closes; main thread.
class VideoDocument : public QObject {
public:
    static constexpr int kCloseDelayMs = 1000;

    explicit VideoDocument(const QUrl& fileURL, QObject* parent = nullptr);
    // Opens a document for the file; it deletes itself 1 s later.
    static VideoDocument* openDocument(const QUrl& fileURL);

    const QUrl& fileURL() const { return fileURL_; }
    // Always succeeds; the data is not read, the file URL is used.
    bool readFromData(const QByteArray& data, const QString& typeName);
    // Refuses: error "NSOSStatusErrorDomain", -4.
    QVResult<QByteArray> dataOfType(const QString& typeName) const;
    static bool autosavesInPlace() { return true; }
    // The window the opening steps showed; null until they answered, or when the file was refused.
    AbstractPlayWindow* window() const { return window_; }
    bool opened() const { return opened_; }
    bool isClosed() const { return closed_; }
    void close();

private:
    QUrl fileURL_;
    QPointer<AbstractPlayWindow> window_;
    bool closed_ = false;
    bool opened_ = false;
    DispatchLifetime lifetime_;
};
