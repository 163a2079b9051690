#include "foundation/LocalFileNames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

#include "foundation/Paths.h"

Q_LOGGING_CATEGORY(lcLocalFileNames, "quellix.foundation.names")

namespace {

// The characters a path keeps unescaped in a URL; every other byte is percent-encoded.
const QByteArray kPathKept = QByteArrayLiteral("/-._~!$&'()*+,;=:@");

} // namespace

QByteArray LocalFileNames::bytesOfUrl(const QUrl& url)
{
    if (!url.isLocalFile()) return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl LocalFileNames::urlOfBytes(const QByteArray& path)
{
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + path.toPercentEncoding(kPathKept), QUrl::StrictMode);
}

bool LocalFileNames::isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is converted lazily: it must be made for the error to be known.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

QString LocalFileNames::openablePath(const QUrl& url)
{
    if (!url.isLocalFile()) return url.path().isEmpty() ? url.toString() : url.path();
    const QByteArray bytes = bytesOfUrl(url);
    if (isValidUtf8(bytes)) return url.toLocalFile();
    // The alias keeps the shown form of the last component, so the list and the output name show that.
    const qsizetype slash = bytes.lastIndexOf('/');
    QString shown = QFile::decodeName(bytes.mid(slash + 1));
    if (shown.isEmpty() || shown == QLatin1String(".") || shown == QLatin1String("..")) shown = QStringLiteral("file");
    QByteArray folder = QFile::encodeName(Paths::temporarySubfolder(QStringLiteral("names"))) + "/XXXXXX";
    if (!::mkdtemp(folder.data())) {
        qCWarning(lcLocalFileNames) << "no alias folder for" << shown << ":" << std::strerror(errno);
        return {};
    }
    const QByteArray alias = folder + '/' + QFile::encodeName(shown);
    if (::symlink(bytes.constData(), alias.constData()) != 0) {
        qCWarning(lcLocalFileNames) << "no alias for" << shown << ":" << std::strerror(errno);
        return {};
    }
    return QFile::decodeName(alias);
}

QByteArray LocalFileNames::argumentBytes(const QString& decoded)
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (decoded.contains(QChar::ReplacementCharacter) && cmdline.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> words = cmdline.readAll().split('\0');
        for (const QByteArray& word : words)
            if (!isValidUtf8(word) && QFile::decodeName(word) == decoded) return word;
    }
    return QFile::encodeName(decoded);
}
