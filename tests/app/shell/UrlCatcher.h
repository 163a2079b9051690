/*
 * Stands in as the handler of a list of URL schemes for as long as the object lives, keeping each
 * address in `opened` for the test to read.
 */
#pragma once

// Catches the addresses that QDesktopServices::openUrl would hand to the desktop, for the schemes given.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace ShellTest {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QStringList& schemes = {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                                                      QStringLiteral("javascript"), QStringLiteral("mailto"),
                                                      QStringLiteral("quellix-custom"), QStringLiteral("macappstore")})
        : schemes_(schemes)
    {
        // Qt calls the handler by its method name, so the text must match the slot below; renaming
        // only one of them loses the addresses.
        for (const QString& s : schemes_) QDesktopServices::setUrlHandler(s, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const QString& s : schemes_) QDesktopServices::unsetUrlHandler(s);
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    QStringList schemes_;
};

} // namespace ShellTest
