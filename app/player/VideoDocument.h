#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "foundation/QVError.h"
#include "player/AbstractPlayWindow.h"

// A media file the desktop opens (command line, or forwarded by a later launch): reading it runs the opening
// steps (PlayerOpening) and the document closes itself 1 s later, leaving the player window open. It never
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
    AbstractPlayWindow* window() const { return window_; }
    bool isClosed() const { return closed_; }
    void close();

private:
    QUrl fileURL_;
    QPointer<AbstractPlayWindow> window_;
    bool closed_ = false;
};
