/*
 * Converts a project's background settings to and from a stored dictionary, and keeps the
 * background picture as a file in the project folder. Type, colour and blur travel through the
 * dictionary, while the picture is read from or written to disk on each call and is not held in
 * memory here. Loading and saving both take their location from imagePath(), so the project path
 * has to be set before either can find the file.
 */
#include "model/QVProjectBackground.h"

#include <QFile>
#include <QLoggingCategory>

#include "model/QVImageExtensions.h"
#include "model/QVProjectFiles.h"
#include "model/detail/QVModelLog.h"
#include "values/VAGeneral.h"

QVProjectBackground::QVProjectBackground()
{
    color_.set(QColor(0, 0, 0, 0));
}

std::shared_ptr<QVProjectBackground> QVProjectBackground::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = std::make_shared<QVProjectBackground>(qvdict::kBare);
    // Input that is no dictionary gives the bare record, not a null pointer.
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    if (d.contains(QStringLiteral("backgroundType")))
        r->setBackgroundType(qvdict::integerValue(d, QStringLiteral("backgroundType")));
    if (d.contains(QStringLiteral("color")))
        r->setColor(VAGeneral::colorWithHexString(qvdict::stringValue(d, QStringLiteral("color"))));
    if (d.contains(QStringLiteral("blur"))) r->setBlur(qvdict::floatValue(d, QStringLiteral("blur")));
    return r;
}

QVariantMap QVProjectBackground::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(QStringLiteral("backgroundType"), qvdict::integer(backgroundType()));
    // Written without alpha, as stored documents hold it: a clear colour reads back opaque black.
    qvdict::insertText(d, QStringLiteral("color"), VAGeneral::hexStringWithColor(color()));
    // Written but not read back: initWithParameterDictionary ignores this key because the name is
    // fixed.
    d.insert(QStringLiteral("backgroundImageName"), kBackgroundImageName);
    d.insert(QStringLiteral("blur"), qvdict::number(blur()));
    return d;
}

std::shared_ptr<QVProjectBackground> QVProjectBackground::copy() const
{
    auto c = create();
    c->setBackgroundType(backgroundType());
    c->setColor(color());
    c->setBlur(blur());
    return c;
}

QString QVProjectBackground::imagePath() const
{
    return QVProjectFiles::pathInFolder(projectPath(), kBackgroundImageName);
}

QImage QVProjectBackground::image() const
{
    const QString path = imagePath();
    if (path.isEmpty() || !QFile::exists(path)) return {};
    return QVImageExtensions::imageWithContentsOfFile(path);
}

bool QVProjectBackground::saveImage(const QImage& image)
{
    const QString path = imagePath();
    if (path.isEmpty()) return false;
    // The old file goes first in both cases. The result of the removal is the answer only for a
    // null image; otherwise the write alone decides what is returned.
    const bool removed = QVProjectFiles::removeEntry(path);
    if (image.isNull()) return removed;
    // PNG data under the fixed extensionless name; readers decide the format from the content.
    const bool written = QVImageExtensions::writePNGToFile(image, path);
    if (written) qCDebug(lcModel) << "保存背景图片成功";
    return written;
}
