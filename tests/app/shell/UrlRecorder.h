#pragma once

// Catches the addresses the application hands to the desktop (QDesktopServices::setUrlHandler calls a slot by
// name, so this is a Qt object with a slot). Main thread.

#include <QList>
#include <QObject>
#include <QUrl>

namespace ShellTest {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    void openUrl(const QUrl& url) { opened.append(url); }
};

} // namespace ShellTest
