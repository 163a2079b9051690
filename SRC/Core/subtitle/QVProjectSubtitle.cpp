/*
 * Holds a subtitle's file path, style values and parsed document, and converts the path and style
 * to and from a parameter dictionary. The document is read either at once or on a worker queue; in
 * the second case a pending future stands in for it until model() collects the result. Setting a
 * path or a model drops such a pending read, so an older file cannot replace the newer choice.
 * Style values are read by type, with conversions that saturate.
 */
#include "subtitle/QVProjectSubtitle.h"

#include <chrono>
#include <cmath>
#include <future>

#include "foundation/Dispatch.h"
#include "subtitle/IVFontDatabase.h"
#include "subtitle/IVSubtitle.h"
#include "subtitle/IVSubtitleTextDetail.h"
#include "values/VAGeneral.h"

using namespace subtitle_detail;

namespace {

// Shared by the reader and the writer below; renaming a key would lose that field from
// dictionaries already stored.
constexpr char kFilePathKey[] = "filePath";
constexpr char kColorKey[] = "color";
constexpr char kFontNameKey[] = "fontName";
constexpr char kFontSizeKey[] = "fontSize";
constexpr char kAlignmentTypeKey[] = "alignmentType";
constexpr char kAlphaValueKey[] = "alphaValue";

// A stored number: numbers as they are, texts read from their start, anything else 0.
double numberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return doubleValue(value.toString());
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    default: return 0;
    }
}

QString textValue(const QVariant& value)
{
    // Other types give an empty text and are not converted, so a number stored as a path is
    // ignored.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

struct QVProjectSubtitle::PendingModel {
    std::future<std::shared_ptr<IVSubtitle>> document;
};

QVProjectSubtitle::QVProjectSubtitle()
    : font_(QStringLiteral("ArialMT"), QStringLiteral("Liberation Sans"), QStringLiteral("Regular"), 30),
      color_(QColor::fromRgbF(1, 1, 1, 1)), alpha_(1), alignmentType_(2)
{
}

QVProjectSubtitle::QVProjectSubtitle(Bare) {}

std::shared_ptr<QVProjectSubtitle> QVProjectSubtitle::initWithParameterDictionary(const QVariant& dictionary,
                                                                                   ModelLoad load)
{
    auto subtitle = std::shared_ptr<QVProjectSubtitle>(new QVProjectSubtitle(Bare{}));
    // Anything but a map returns the bare object with none of the fields below filled in.
    if (dictionary.typeId() != QMetaType::QVariantMap) return subtitle;
    const QVariantMap map = dictionary.toMap();

    const QString path = textValue(map.value(QLatin1String(kFilePathKey)));
    if (!path.isEmpty()) {
        if (load == ModelLoad::Now) {
            subtitle->setFilePath(path);
        } else {
            // Sets the member directly, since setFilePath would read the file on this thread.
            subtitle->filePath_ = path;
            // The document is made on the worker and handed over through the future, so no object is shared
            // while it is read.
            auto promise = std::make_shared<std::promise<std::shared_ptr<IVSubtitle>>>();
            subtitle->pending_ = std::make_shared<PendingModel>();
            subtitle->pending_->document = promise->get_future();
            // The task owns the promise and a copy of the path, not the subtitle, so the subtitle
            // may be destroyed before the read ends. Dropping a future obtained from a promise
            // does not wait for the worker.
            DispatchQueue::global()->async(
                [promise, path] { promise->set_value(IVSubtitle::subtitleInfoWithFilePath(path)); });
        }
    }
    subtitle->color_ = VAGeneral::colorWithHexString(textValue(map.value(QLatin1String(kColorKey))));
    const QString fontName = textValue(map.value(QLatin1String(kFontNameKey)));
    const float fontSize = toFloat(numberValue(map.value(QLatin1String(kFontSizeKey))));
    subtitle->font_ = IVFontDatabase::fontWithName(fontName, fontSize);
    // Stored unsigned; read back modulo 2^32 so that a negative code survives the round trip.
    const QVariant alignment = map.value(QLatin1String(kAlignmentTypeKey));
    // A stored 4294967295 comes back as -1 through the cast; toInt would saturate it to
    // 2147483647.
    subtitle->alignmentType_ = alignment.typeId() == QMetaType::UInt ? static_cast<qint32>(alignment.toUInt())
                                                                     : toInt(numberValue(alignment));
    const auto alpha = map.constFind(QLatin1String(kAlphaValueKey));
    // A missing entry means 1, while an entry that is present but not numeric gives 0.
    subtitle->alpha_ = alpha == map.constEnd() ? 1.0f : toFloat(numberValue(*alpha));
    return subtitle;
}

QVariantMap QVProjectSubtitle::dictionaryOfParameter() const
{
    QVariantMap map;
    // Path, colour and font name are left out when unset; size, alignment and alpha are written
    // regardless, with size 0 for a null font.
    if (!filePath_.isEmpty()) map.insert(QLatin1String(kFilePathKey), filePath_);
    if (color_.isValid()) map.insert(QLatin1String(kColorKey), VAGeneral::hexStringWithAlphaColor(color_));
    if (!font_.isNull()) map.insert(QLatin1String(kFontNameKey), font_.fontName());
    map.insert(QLatin1String(kFontSizeKey), font_.isNull() ? 0.0 : font_.pointSize());
    map.insert(QLatin1String(kAlignmentTypeKey), static_cast<quint32>(alignmentType_));
    map.insert(QLatin1String(kAlphaValueKey), alpha_);
    return map;
}

void QVProjectSubtitle::setFilePath(const QString& path)
{
    filePath_ = path;
    // Abandons a read started for the previous path; otherwise model() would later overwrite the
    // document made here.
    pending_.reset();
    model_ = IVSubtitle::subtitleInfoWithFilePath(path);
}

std::shared_ptr<IVSubtitle> QVProjectSubtitle::model() const
{
    // Although const, this can block and changes pending_ and model_ without a lock, so one object
    // must not be asked from two threads at once.
    if (pending_) {
        const auto timeout = std::chrono::duration<double>(kModelReadTimeout);
        // On a timeout pending_ is kept, so a later call waits again and can still receive the
        // document.
        if (pending_->document.wait_for(timeout) != std::future_status::ready) {
            qCWarning(lcSubtitle) << "subtitle file still being read after" << kModelReadTimeout << "s:" << filePath_;
            return nullptr;
        }
        // A future yields its value once, so it is dropped right after and further calls return
        // the stored model_.
        model_ = pending_->document.get();
        pending_.reset();
    }
    return model_;
}

void QVProjectSubtitle::setModel(std::shared_ptr<IVSubtitle> model)
{
    // Without this, the next model() call would replace the given model with the pending one.
    // filePath_ stays as it was.
    pending_.reset();
    model_ = std::move(model);
}
