#include "model/QVSource.h"

#include <map>
#include <mutex>

#include <QFileInfo>
#include <QUuid>

#include "model/QVContainer.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVStringExtensions.h"
#include "model/detail/QVDictionaryValues.h"
#include "model/detail/QVSourceKeys.h"

namespace {

// Registered clip classes by source type (guarded by registryMutex).
std::mutex registryMutex;
std::map<qint32, QVSource::SourceClass>& registry()
{
    static std::map<qint32, QVSource::SourceClass> classes;
    return classes;
}

QString newUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QVSource::QVSource() = default;
QVSource::~QVSource() = default;

void QVSource::registerSourceClass(qint32 sourceType, SourceClass sourceClass)
{
    std::scoped_lock lock(registryMutex);
    registry()[sourceType] = std::move(sourceClass);
}

void QVSource::unregisterSourceClass(qint32 sourceType)
{
    std::scoped_lock lock(registryMutex);
    registry().erase(sourceType);
}

std::optional<QVSource::SourceClass> QVSource::registeredClass(qint32 sourceType)
{
    std::scoped_lock lock(registryMutex);
    const auto it = registry().find(sourceType);
    if (it == registry().end()) return std::nullopt;
    return it->second;
}

void QVSource::setup()
{
    setParameterFileName(QVStringExtensions::fileName());
    setSourceID(newUUID());
    setIsFileExist(true);
}

bool QVSource::isClipSource() const
{
    const qint32 type = sourceType();
    return type == kSourceTypePlain || type == kSourceTypeVideo || (type == kSourceTypeImage && subType() == 1);
}

void QVSource::setFilePath(const QString& path)
{
    filePath_.set(path);
}

QString QVSource::projectPath() const
{
    const QString stored = projectPath_.get();
    if (!stored.isEmpty()) return stored;
    if (const auto p = project()) return p->projectPath();
    if (const auto current = QVProjectManager::defaultManager()->currentProject()) return current->projectPath();
    return {};
}

std::shared_ptr<QVContainer> QVSource::container() const
{
    return container_.with([](std::shared_ptr<QVContainer>& c) {
        if (!c) c = QVContainer::create();
        return c;
    });
}

std::shared_ptr<QVSource> QVSource::sourceWithParameterDictionary(const QVariant& dictionary,
                                                                  const QString& projectPath, bool fetchData)
{
    if (!qvdict::isDictionary(dictionary)) return nullptr;
    const QVariantMap d = dictionary.toMap();
    const qint32 type = qvdict::intValue(d, qvkeys::kType);
    std::shared_ptr<QVSource> source;
    if (type >= kSourceTypeVideo && type <= kSourceTypeText) {
        if (const auto cls = registeredClass(type); cls && cls->makeBare) source = cls->makeBare();
    }
    if (!source) source = std::make_shared<QVSource>();
    source->readParameterDictionary(d, projectPath, fetchData);
    return source;
}

void QVSource::readParameterDictionary(const QVariantMap& d, const QString& folder, bool /*fetchData*/)
{
    using namespace qvkeys;
    setSubType(qvdict::intValue(d, kSubType));
    setSourceType(qvdict::intValue(d, kType));
    setProjectPath(folder);
    const QString path = qvdict::stringValue(d, kPath);
    if (!path.isEmpty()) setFilePath(path);
    setParameterFileName(qvdict::stringValue(d, kParameterFileName));
    setSourceID(qvdict::stringValue(d, kSourceID));
    setStartTime(qvdict::floatValue(d, kStartTime));
    setDuration(qvdict::floatValue(d, kDuration));
    setTrimLocation(qvdict::floatValue(d, kTrimLocation));
    setOriginalSize(qvdict::clampSize(QVStringExtensions::sizeValue(qvdict::stringValue(d, kOriginalSize))));
    setAnnotaionLayerIndex(qvdict::integerValue(d, kLayerIndex));
    setTrackIndex(qvdict::integerValue(d, kTrackIndex));
    setHidden(qvdict::boolValue(d, kHidden));
    setContainer(QVContainer::initWithParameterDictionary(d.value(kContainer)));
    // Missing media marks video and audio clips only; the other kinds draw without their file.
    const bool mediaKind = sourceType() == kSourceTypeVideo || sourceType() == kSourceTypeAudio;
    setIsFileExist(!mediaKind || (!filePath().isEmpty() && QFileInfo::exists(filePath())));
}

QVariantMap QVSource::dictionaryOfParameter()
{
    using namespace qvkeys;
    QVariantMap d;
    qvdict::insertText(d, kPath, filePath());
    qvdict::insertText(d, kSourceID, sourceID());
    d.insert(kType, qvdict::unsignedNumber(sourceType()));
    d.insert(kSubType, qvdict::unsignedNumber(subType()));
    d.insert(kStartTime, qvdict::number(startTime()));
    d.insert(kDuration, qvdict::number(duration()));
    d.insert(kTrimLocation, qvdict::number(trimLocation()));
    d.insert(kOriginalSize, QVStringExtensions::stringFromSize(originalSize()));
    d.insert(kLayerIndex, qvdict::integer(annotaionLayerIndex()));
    d.insert(kTrackIndex, qvdict::integer(trackIndex()));
    d.insert(kHidden, qvdict::flag(hidden()));
    qvdict::insertText(d, kParameterFileName, parameterFileName());
    d.insert(kContainer, container()->dictionaryOfParameter());
    return d;
}

std::shared_ptr<QVSource> QVSource::copy() const
{
    std::shared_ptr<QVSource> c = makeInstance();
    copyFieldsTo(*c);
    return c;
}

void QVSource::copyFieldsTo(QVSource& c) const
{
    c.setFilePath(filePath());
    c.setProjectPath(projectPath_.get());
    c.setSourceID(newUUID());
    c.setSourceType(storedSourceType_.get());
    c.setSubType(subType());
    c.setStartTime(startTime());
    c.setDuration(duration());
    c.setTrimLocation(trimLocation());
    c.setOriginalSize(originalSize());
    c.setAnnotaionLayerIndex(annotaionLayerIndex());
    c.setTrackIndex(trackIndex());
    c.setParameterFileName(QVStringExtensions::fileName());
    c.setContainer(container()->copy());
    c.setHidden(hidden());
    c.setIsFileExist(isFileExist());
}
