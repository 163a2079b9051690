/*
 * Builds clips from media files or stored dictionaries, and saves and copies them. A file path is
 * matched by extension to a clip class in a process-wide registry, and the new object then takes
 * the facts of a media probe. A stored dictionary goes through the same registry, but into a bare
 * object that the reader fills. Saving and copying read the same guarded fields back out. Order
 * matters when loading: folder and file stem are set before the lookups that use them, and stored
 * values are set after a probe so that they win.
 */
#include "model/QVSource.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <atomic>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

#include "foundation/PropertyList.h"
#include "model/QVAnimation.h"
#include "model/QVCommentPoint.h"
#include "model/QVContainer.h"
#include "model/QVGeometryText.h"
#include "model/QVImageSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVProjectFiles.h"
#include "model/QVProjectManager.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceInfo.h"
#include "model/QVSourceProbe.h"
#include "model/QVStringEncryption.h"
#include "model/QVFileExtensions.h"
#include "model/QVStringExtensions.h"
#include "model/QVTransformParameter.h"
#include "model/QVTransitionParameter.h"
#include "model/detail/QVFinite.h"
#include "model/QVDictionaryValues.h"
#include "model/detail/QVModelLog.h"
#include "model/detail/QVSourceKeys.h"

namespace {

// Registered clip classes by source type (guarded by registryMutex).
std::mutex registryMutex;
// The map is a local static, so it exists from the first call whatever the start-up order of other
// files. The reference is unguarded: callers keep registryMutex locked for as long as they use it.
std::map<qint32, QVSource::SourceClass>& registry()
{
    static std::map<qint32, QVSource::SourceClass> classes;
    return classes;
}

QString newUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A list entry matches an extension it contains, ignoring case (an empty extension matches nothing).
bool listMatches(const QStringList& list, const QString& extension)
{
    // Every string contains the empty string, so without this test a file with no extension would
    // match the first entry.
    if (extension.isEmpty()) return false;
    for (const QString& entry : list)
        if (entry.size() >= extension.size() && entry.contains(extension, Qt::CaseInsensitive)) return true;
    return false;
}

// Test, creation and store happen in one call under the slot's guard, so two threads that read an
// unset record together get the same object. The pointer is returned by value, and changes made
// through it show in the clip. A slot set to null gets a new default record on its next read.
template <class T, class Make>
std::shared_ptr<T> lazy(QVGuarded<std::shared_ptr<T>>& slot, Make make)
{
    return slot.with([&](std::shared_ptr<T>& value) {
        if (!value) value = make();
        return value;
    });
}

// A normal placement: origin a number, width and height finite and above 1.
bool isNormalRect(const QRectF& r)
{
    // Being strictly above 1 matters: the {0, 0, 1, 1} placeholder that frameWithContainerSize
    // gives for an unknown picture size fails here, so baseFrame() does not keep it as a real
    // placement.
    return qvfinite::isFinite(r) && r.width() > 1 && r.height() > 1;
}

// Looks for a moved media file: the last k components of the stored path (k = 1, 2, 3; a larger k wins) under
// every folder from the root down to the project folder; the stored path when nothing is found.
QString locateMedia(const QString& stored, const QString& projectFolder)
{
    // A path that still exists is kept as it is, and without a project folder there is nowhere to
    // search.
    if (QFileInfo::exists(stored) || projectFolder.isEmpty()) return stored;
    const QStringList parts = QDir::cleanPath(stored).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // For the project folder "/a/b" this list becomes "/", "/a", "/a/b", in that order.
    QStringList ancestors{QStringLiteral("/")};
    QString walk;
    for (const QString& part : QDir::cleanPath(projectFolder).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walk += QLatin1Char('/') + part;
        ancestors.append(walk);
    }
    QString found;
    // For "/old/media/a.mov" the suffixes are "a.mov", "media/a.mov" and "old/media/a.mov". The
    // outer loop goes on after a hit, so a longer and more specific suffix replaces a shorter one.
    // Within one length the folder nearest the root wins, because the inner loop stops at its
    // first hit.
    for (qsizetype k = 1; k <= 3 && k <= parts.size(); ++k) {
        const QString suffix = parts.mid(parts.size() - k).join(QLatin1Char('/'));
        for (const QString& ancestor : ancestors) {
            // The root entry "/" gives a double slash in front of the suffix, which cleanPath
            // folds on Unix.
            const QString candidate = QDir::cleanPath(ancestor + QLatin1Char('/') + suffix);
            if (QFileInfo::exists(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    return found.isEmpty() ? stored : found;
}

} // namespace

QVSource::QVSource() = default;
QVSource::~QVSource() = default;

namespace {
// The built-in clip classes are registered on the first use of the registry (re-entry returns at once).
std::atomic<bool> builtInClassesRegistered{false};
void ensureBuiltInClasses()
{
    // The exchange gives false to one caller alone, and the flag is set before the registration
    // runs, so calls that come back here from within it do not start it again. The flag is not
    // reset, so a built-in class that is unregistered later does not return by itself.
    if (!builtInClassesRegistered.exchange(true)) registerBuiltInSourceClasses();
}
} // namespace

std::optional<QVSource::SourceClass> QVSource::registerSourceClass(qint32 sourceType, SourceClass sourceClass)
{
    // This must come before the lock: registering the built-in classes enters this function again,
    // and registryMutex is not recursive, so holding it here would deadlock.
    ensureBuiltInClasses();
    std::scoped_lock lock(registryMutex);
    std::optional<SourceClass> previous;
    // The old class is moved out and its entry overwritten under the same lock, so no reader meets
    // the emptied entry. A caller can hand the returned class back to registerSourceClass to
    // restore it.
    if (const auto it = registry().find(sourceType); it != registry().end()) previous = std::move(it->second);
    registry()[sourceType] = std::move(sourceClass);
    return previous;
}

// Erasing a type that has no entry does nothing.
void QVSource::unregisterSourceClass(qint32 sourceType)
{
    std::scoped_lock lock(registryMutex);
    registry().erase(sourceType);
}

std::optional<QVSource::SourceClass> QVSource::registeredClass(qint32 sourceType)
{
    ensureBuiltInClasses();
    std::scoped_lock lock(registryMutex);
    const auto it = registry().find(sourceType);
    if (it == registry().end()) return std::nullopt;
    // The class is returned as a copy, so callers run its make functions after the lock is
    // released, and those may use the registry themselves.
    return it->second;
}

// Never returns null: an unregistered type, a class without `make` and a `make` that returns null
// all end in a plain QVSource. Such a clip reports type 0, so later tests on sourceType() do not
// treat it as the kind asked for.
std::shared_ptr<QVSource> QVSource::makeOfType(qint32 sourceType)
{
    const auto cls = registeredClass(sourceType);
    std::shared_ptr<QVSource> source = cls && cls->make ? cls->make() : nullptr;
    return source ? source : create();
}

QStringList QVSource::supportedFileTypesWithSourceType(qint32 sourceType)
{
    // Text and other types give an empty list even when their registered class carries extensions.
    if (sourceType != kSourceTypeVideo && sourceType != kSourceTypeImage && sourceType != kSourceTypeAudio) return {};
    const auto cls = registeredClass(sourceType);
    return cls ? cls->supportedFileTypes : QStringList();
}

// The lists are joined as they are: an extension held by two classes appears twice.
QStringList QVSource::supportedFileTypes()
{
    return supportedFileTypesWithSourceType(kSourceTypeAudio) + supportedFileTypesWithSourceType(kSourceTypeImage) +
           supportedFileTypesWithSourceType(kSourceTypeVideo);
}

QStringList QVSource::supportedFileTypesWithClips()
{
    return supportedFileTypesWithSourceType(kSourceTypeImage) + supportedFileTypesWithSourceType(kSourceTypeVideo);
}

// Runs after construction, from create(), because virtual calls do not reach a subclass inside the
// base constructor. A plain clip has no path yet at this point, so the last call probes nothing;
// the file factory sets the path and applies the facts afterwards.
void QVSource::setup()
{
    setParameterFileName(QVStringExtensions::fileName());
    setSourceID(newUUID());
    setIsFileExist(true);
    fetchSourceBaseInfo();
}

std::shared_ptr<QVSource> QVSource::sourceWithFilePath(const QString& path)
{
    return sourceWithFilePath(path, nullptr);
}

std::shared_ptr<QVSource> QVSource::sourceWithFilePath(const QString& path, QVError* error)
{
    return sourceWithFilePath(
        path, [](const QString& file) { return QVSourceProbe::fetchFileEncodeInfoFromPath(file); }, error);
}

std::shared_ptr<QVSource> QVSource::sourceWithFilePath(const QString& path, const QVariantMap& probedFacts,
                                                       QVError* error)
{
    // Capturing by reference is enough because the probe is called before this function returns.
    // It ignores its argument, so a second try as a sound clip gets the same facts.
    return sourceWithFilePath(path, [&probedFacts](const QString&) { return probedFacts; }, error);
}

// Chooses the class by extension, sets the path, applies the probe, then corrects or rejects the
// result. Each rejection goes through `refuse`, which logs the reason, fills `error` if there is
// one and returns null.
std::shared_ptr<QVSource> QVSource::sourceWithFilePath(const QString& path,
                                                       const std::function<QVariantMap(const QString&)>& probe,
                                                       QVError* error)
{
    const auto refuse = [&](const QString& why) -> std::shared_ptr<QVSource> {
        qCWarning(lcModel) << "no clip from" << path << ":" << why;
        if (error) {
            *error = QVError::make(kSourceErrorDomain, kSourceErrorUnreadable, why);
            error->userInfo.insert(QStringLiteral("path"), path);
        }
        return nullptr;
    };
    if (path.isEmpty()) return refuse(QStringLiteral("no file path"));
    const QString extension = QFileInfo(path).suffix();
    std::shared_ptr<QVSource> source;
    // Video is tested first, so an extension found in both lists makes a video clip.
    if (listMatches(QVFileExtensions::videoFileExtensions(), extension)) {
        source = makeOfType(kSourceTypeVideo);
        source->setFilePath(path);
    } else if (listMatches(QVFileExtensions::audioFileExtensions(), extension)) {
        source = makeOfType(kSourceTypeAudio);
        source->setFilePath(path);
    } else {
        if (extension.isEmpty()) return refuse(QStringLiteral("not a media file"));
        // Only the made-up name "x.<extension>" is matched, so the file is not opened here. An
        // unknown extension gives the default binary type, which has no "image" in its name and is
        // refused below.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension,
                                                               QMimeDatabase::MatchExtension);
        if (!mime.isValid() || !mime.name().contains(QLatin1String("image")))
            return refuse(QStringLiteral("not a media file"));
        source = makeOfType(kSourceTypeImage);
        source->setFilePath(path);
        // This has to precede the probe: applySourceBaseInfo fills the duration only while it is
        // not above 0, so an animated picture's own length is kept over the probed one.
        if (const auto length = source->animatedDuration()) source->setDuration(*length);
    }
    source->applySourceBaseInfo(probe(path));
    // The probe found neither a picture size, sound nor a length: an empty, truncated or foreign file.
    auto facts = source->info();
    QSizeF size = facts->originalSize();
    bool hasPicture = size.width() > 0 && size.height() > 0;
    // The kind comes from the object's class and cannot be changed on it, so a new sound clip is
    // made and probed. For example, an MP4 with sound, a length of 180 s and a size of 0 x 0
    // becomes a sound clip of 180 s. If the probe finds no sound or length either, the video clip
    // stays and the last check refuses it.
    if (source->sourceType() == kSourceTypeVideo && !hasPicture) {
        // A movie container may hold only sound (an MP4 or MOV of music): it is then a sound clip.
        auto sound = makeOfType(kSourceTypeAudio);
        sound->setFilePath(path);
        sound->applySourceBaseInfo(probe(path));
        if (sound->info()->isContainAudio() || sound->info()->originalDuration() > 0) {
            source = std::move(sound);
            facts = source->info();
            size = facts->originalSize();
            hasPicture = size.width() > 0 && size.height() > 0;
        }
    }
    if (source->sourceType() == kSourceTypeImage) {
        // The picture's size is known with the clip, before its picture is fetched: the project built
        // around it places it at its own size and aspect.
        if (source->originalSize().isEmpty()) {
            // applySourceBaseInfo sets the clip's size for video only, so a picture gets its size
            // here: first the one read from the file, then the probed one if that is empty.
            QSizeF held = QVImageSource::heldSizeOfFile(path);
            if (held.isEmpty()) held = size;
            source->setOriginalSize(held);
        }
        // When the probe had no size but the file gave one, the media facts take it too, so that
        // clip and facts agree.
        if (!hasPicture && !source->originalSize().isEmpty()) {
            facts->setOriginalSize(source->originalSize());
            hasPicture = true;
        }
        if (!hasPicture) return refuse(QStringLiteral("the picture cannot be read"));
    }
    // Pictures have a size by now, so this rejects clips of the other kinds with no size, no
    // length and no sound. One of the three is enough to pass.
    if (!hasPicture && facts->originalDuration() <= 0 && !facts->isContainAudio())
        return refuse(QStringLiteral("the decoder cannot read the file"));
    return source;
}

// Without a path the present facts stay untouched.
void QVSource::fetchSourceBaseInfo()
{
    const QString path = filePath();
    if (!path.isEmpty()) fetchSourceBaseInfoWithFilePath(path);
}

void QVSource::fetchSourceBaseInfoWithFilePath(const QString& path)
{
    applySourceBaseInfo(QVSourceProbe::fetchFileEncodeInfoFromPath(path));
}

// Writes the facts into the info record first, then passes length and size on to the clip from
// that record, so the clip gets the corrected values. Calling it again replaces the facts but
// keeps a duration that is already set.
void QVSource::applySourceBaseInfo(const QVariantMap& facts)
{
    using P = QVSourceProbe;
    const auto record = info();
    record->setIsContainAudio(qvdict::boolValue(facts, P::kBaseInfoContainAudio));
    record->setFps(std::clamp(static_cast<float>(qvdict::floatValue(facts, P::kBaseInfoFrameRate)), 0.0f,
                              QVSourceInfo::kMaxFps));
    record->setOriginalDuration(static_cast<float>(qvdict::floatValue(facts, P::kBaseInfoDuration)));
    const QVariant sizeValue = facts.value(P::kBaseInfoVideoSize);
    // The size may come as a QSizeF or as text, and both forms are accepted.
    QSizeF size = sizeValue.typeId() == QMetaType::QSizeF ? sizeValue.toSizeF()
                                                           : QVStringExtensions::sizeValue(qvdict::toString(sizeValue));
    const qint32 angle = qvdict::intValue(facts, P::kBaseInfoVideoAngle);
    // A quarter turn swaps the sides: 1920 x 1080 at 90 degrees is recorded as 1080 x 1920, while
    // 180 degrees leaves it alone. Placement then uses the aspect in which the picture is shown.
    if (angle == 90 || angle == 270) size.transpose();
    record->setOriginalSize(size);
    record->setVideoCodec(qvdict::stringValue(facts, P::kBaseInfoVideoCodec));
    record->setAudioCodec(qvdict::stringValue(facts, P::kBaseInfoAudioCodec));
    record->setAudioChannel(
        std::clamp(qvdict::intValue(facts, P::kBaseInfoNumberChannels), 0, QVSourceInfo::kMaxChannels));
    // Only an unset length is filled in, so probing again does not undo a trimmed clip's duration.
    if (duration() <= 0) setDuration(record->originalDuration());
    if (sourceType() == kSourceTypeVideo) setOriginalSize(record->originalSize());
    record->setAudioSampleRate(
        std::clamp(qvdict::intValue(facts, P::kBaseInfoSample), 0, QVSourceInfo::kMaxSampleRate));
    record->setAudioBitRate(qvdict::intValue(facts, P::kBaseInfoAudioBitRate));
    record->setVideoBitRate(qvdict::intValue(facts, P::kBaseInfoVideoBitRate));
}

bool QVSource::isClipSource() const
{
    const qint32 type = sourceType();
    return type == kSourceTypePlain || type == kSourceTypeVideo || (type == kSourceTypeImage && subType() == 1);
}

// With two audio tracks in the project, for example, only clips with track index 2 give true. A
// clip without a project gives false.
bool QVSource::canUseBackBlur() const
{
    const auto p = project();
    if (!p) return false;
    qint64 audioTracks = 0;
    for (const auto& track : p->tracks())
        if (track->trackType() == QVTrackItem::kTrackTypeAudio) ++audioTracks;
    return audioTracks == trackIndex();
}

void QVSource::setFilePath(const QString& path)
{
    filePath_.set(path);
    const auto record = info();
    // A name once set is kept, so a clip whose media is later copied under another file name still
    // carries its first asset name.
    if (record->assetName().isEmpty() && !path.isEmpty()) record->setAssetName(QFileInfo(path).fileName());
}

QString QVSource::projectPath() const
{
    const QString stored = projectPath_.get();
    if (!stored.isEmpty()) return stored;
    if (const auto p = project()) return p->projectPath();
    if (const auto current = QVProjectManager::defaultManager()->currentProject()) return current->projectPath();
    return {};
}

double QVSource::originalDuration() const
{
    return info()->originalDuration();
}

std::shared_ptr<QVSourceInfo> QVSource::info() const
{
    return lazy(info_, [] { return QVSourceInfo::create(); });
}

std::shared_ptr<QVContainer> QVSource::container() const
{
    return lazy(container_, [] { return QVContainer::create(); });
}

std::shared_ptr<QVAnimation> QVSource::animation() const
{
    return lazy(animation_, [] { return QVAnimation::create(); });
}

std::shared_ptr<QVAnimationFilter> QVSource::updateAnimationFilterWithTime(
    double x, std::shared_ptr<QVAnimationFilter> reuse)
{
    return animation()->filterAtTime(x, duration(), std::move(reuse));
}

QTransform QVSource::renderAnimationTransformWithTime(double x)
{
    // baseFrame() may fit and store the placement during this call, which is why the method is not
    // const.
    return animation()->transformAtTime(x, duration(), baseFrame().size());
}

std::shared_ptr<QVRenderParameter> QVSource::renderParameter() const
{
    return lazy(renderParameter_, [] { return QVRenderParameter::create(); });
}

std::shared_ptr<QVKeyFramesParameter> QVSource::keyFramesParameter() const
{
    return lazy(keyFramesParameter_, [] { return QVKeyFramesParameter::create(); });
}

std::shared_ptr<QVTransformParameter> QVSource::transformParameter() const
{
    return lazy(transformParameter_, [] { return QVTransformParameter::create(); });
}

std::shared_ptr<QVTransitionParameter> QVSource::transitionParameter() const
{
    return lazy(transitionParameter_, [] { return QVTransitionParameter::create(); });
}

QVariant QVSource::customParameter() const
{
    return customParameter_.with([](QVariant& value) {
        // An invalid QVariant means unset; any valid value, even an empty one, is returned as
        // stored.
        if (!value.isValid()) value = QVariantMap();
        return value;
    });
}

QRectF QVSource::baseFrame()
{
    const QRectF stored = baseFrame_.get();
    if (isNormalRect(stored)) return stored;
    // The fit runs outside the field's guard, since it reads other guarded fields and the project.
    // Its result is stored even when it is the placeholder or empty, but isNormalRect refuses
    // those, so later reads fit again once picture size and project are known.
    const QRectF fitted = fetchBaseFrame();
    baseFrame_.set(fitted);
    return fitted;
}

QRectF QVSource::fetchBaseFrame() const
{
    const auto p = project();
    // Without a project the canvas is 0 x 0, and a picture of known size gets no usable rectangle.
    return frameWithContainerSize(p ? p->videoSize() : QSizeF(0, 0));
}

QRectF QVSource::frameWithContainerSize(const QSizeF& container) const
{
    const QSizeF picture = originalSize();
    if (picture.width() == 0 && picture.height() == 0) return QRectF(0, 0, 1, 1);
    const double W = container.width(), H = container.height();
    // The wider aspect decides which side fills the canvas. A 1920 x 1080 picture (r about 1.78)
    // in a 1080 x 1920 canvas (about 0.56) fills the width: 1080 x 607.5, placed at y = (1920 -
    // 607.5) * 0.5 = 656.25. A narrower picture fills the height instead.
    const double r = picture.width() / picture.height();
    const QSizeF size = r > W / H ? QSizeF(W, W / r) : QSizeF(r * H, H);
    return QRectF((W - size.width()) * 0.5, (H - size.height()) * 0.5, size.width(), size.height());
}

// Centres without scaling: 200 x 100 in a 1920 x 1080 canvas gives {860, 490, 200, 100}, and a
// size larger than the canvas gives a negative origin. Unlike fetchBaseFrame, a clip without a
// project uses the current one.
QRectF QVSource::frameWithDataSize(const QSizeF& size) const
{
    auto p = project();
    if (!p) p = QVProjectManager::defaultManager()->currentProject();
    const QSizeF canvas = p ? p->videoSize() : QSizeF(0, 0);
    return QRectF((canvas.width() - size.width()) * 0.5, (canvas.height() - size.height()) * 0.5, size.width(),
                  size.height());
}

QString QVSource::legacyParameterFilePath() const
{
    return QVProjectFiles::storedFilePath(projectPath(), parameterFileName() + QStringLiteral(".plist"));
}

// A file that is absent, unreadable or not a dictionary gives none, and the reader then takes the
// settings from the clip's own dictionary.
std::optional<QVariantMap> QVSource::legacyParameterDictionary() const
{
    const QString path = legacyParameterFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path)) return std::nullopt;
    const auto read = PropertyList::readFile(path);
    if (!read.ok() || !qvdict::isDictionary(read.value())) return std::nullopt;
    return read.value().toMap();
}

std::shared_ptr<QVSource> QVSource::sourceWithParameterDictionary(const QVariant& dictionary,
                                                                  const QString& projectPath, bool fetchData)
{
    if (!qvdict::isDictionary(dictionary)) return nullptr;
    const QVariantMap d = dictionary.toMap();
    const qint32 type = qvdict::intValue(d, qvkeys::kType);
    std::shared_ptr<QVSource> source;
    if (type >= kSourceTypeVideo && type <= kSourceTypeText) {
        // `makeBare` skips setup(), so no identity or file stem is made up only to be replaced by
        // the stored ones.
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
    // The folder is the base of the search for moved media. The path is set before the info step
    // because the probe there reads it.
    if (!path.isEmpty()) setFilePath(locateMedia(path, folder));
    if (qvdict::isDictionary(d.value(kInfo)))
        setInfo(QVSourceInfo::initWithParameterDictionary(d.value(kInfo)));
    else
        fetchSourceBaseInfo();

    // The stem and the folder set above name the legacy parameter file, so both must be in place
    // before legacyParameterDictionary() is called below.
    setParameterFileName(qvdict::stringValue(d, kParameterFileName));
    setSourceID(qvdict::stringValue(d, kSourceID));
    setStartTime(qvdict::floatValue(d, kStartTime));
    setDuration(qvdict::floatValue(d, kDuration));
    setTrimLocation(qvdict::floatValue(d, kTrimLocation));
    setBaseFrame(qvdict::clampRect(QVStringExtensions::rectValue(qvdict::stringValue(d, kBaseFrame))));
    setOriginalSize(qvdict::clampSize(QVStringExtensions::sizeValue(qvdict::stringValue(d, kOriginalSize))));
    // Layers only order overlays; kept as far from the integer limits as track indexes are.
    setAnnotaionLayerIndex(
        std::clamp(qvdict::integerValue(d, kLayerIndex), -qvdict::kMaxTrackIndex, qvdict::kMaxTrackIndex));
    setTrackIndex(qvdict::trackIndexValue(d, kTrackIndex));
    setHidden(qvdict::boolValue(d, kHidden));
    setTransitionParameter(QVTransitionParameter::initWithParameterDictionary(d.value(kTransitionParameter)));
    setContainer(QVContainer::initWithParameterDictionary(d.value(kContainer)));
    setAnimation(QVAnimation::initWithParameterDictionary(d.value(kAnimation)));
    QList<std::shared_ptr<QVCommentPoint>> comments;
    for (const QVariant& item : qvdict::toList(d.value(kComments)))
        comments.append(QVCommentPoint::initWithParameterDictionary(item));
    setComments(comments);

    // The legacy file wins as a whole: when it can be read, picture, key-frame, placement and
    // custom settings come from it and the same entries in `d` are ignored.
    if (const auto legacy = legacyParameterDictionary()) {
        setRenderParameter(QVRenderParameter::initWithParameterDictionary(*legacy));
        setKeyFramesParameter(QVKeyFramesParameter::initWithParameterDictionary(*legacy));
        // Starts from the defaults and takes over just the keys that are present, so a file
        // without "opacity" keeps the default opacity instead of reading as 0.
        auto transform = QVTransformParameter::create();
        if (legacy->contains(QStringLiteral("anchorPoint")))
            transform->setAnchorPoint(
                QVGeometryText::pointFromString(qvdict::stringValue(*legacy, QStringLiteral("anchorPoint"))));
        if (legacy->contains(QStringLiteral("rotate")))
            transform->setRotate(static_cast<float>(qvdict::floatValue(*legacy, QStringLiteral("rotate"))));
        if (legacy->contains(QStringLiteral("opacity")))
            transform->setOpacity(static_cast<float>(qvdict::floatValue(*legacy, QStringLiteral("opacity"))));
        setTransformParameter(transform);
        setCustomParameter(legacy->value(kCustomParameter));
    } else {
        setRenderParameter(QVRenderParameter::initWithParameterDictionary(d.value(kRenderParameter)));
        setKeyFramesParameter(QVKeyFramesParameter::initWithParameterDictionary(d.value(kKeyFramesParameter)));
        setTransformParameter(QVTransformParameter::initWithParameterDictionary(d.value(kTransformParameter)));
        setCustomParameter(d.value(kCustomParameter));
    }

    // Missing media marks video and audio clips only; the other kinds draw without their file.
    const bool mediaKind = sourceType() == kSourceTypeVideo || sourceType() == kSourceTypeAudio;
    // The path tested is the one locateMedia may have replaced, so media found at its new place
    // counts as present.
    setIsFileExist(!mediaKind || (!filePath().isEmpty() && QFileInfo::exists(filePath())));
}

// Not a pure read: it may fit and store the placement, creates records that are still unset, and
// removes the legacy file.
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
    d.insert(kBaseFrame, QVStringExtensions::stringFromRect(baseFrame()));
    // A size that is not finite is written as none (the probe gives it again).
    const QSizeF size = originalSize();
    d.insert(kOriginalSize, QVStringExtensions::stringFromSize(qvfinite::isFinite(size) ? size : QSizeF()));
    d.insert(kLayerIndex, qvdict::integer(annotaionLayerIndex()));
    d.insert(kTrackIndex, qvdict::integer(trackIndex()));
    d.insert(kHidden, qvdict::flag(hidden()));
    qvdict::insertText(d, kParameterFileName, parameterFileName());
    d.insert(kContainer, container()->dictionaryOfParameter());
    d.insert(kAnimation, animation()->dictionaryOfParameter());
    d.insert(kInfo, info()->dictionaryOfParameter());
    QVariantList comments;
    for (const auto& point : this->comments())
        if (point) comments.append(point->dictionaryOfParameter());
    d.insert(kComments, comments);
    d.insert(kRenderParameter, renderParameter()->dictionaryOfParameter());
    d.insert(kKeyFramesParameter, keyFramesParameter()->dictionaryOfParameter());
    d.insert(kTransformParameter, transformParameter()->dictionaryOfParameter());
    d.insert(kTransitionParameter, transitionParameter()->dictionaryOfParameter());
    d.insert(kCustomParameter, customParameter());

    // The legacy settings are in `d` by now. If the file stayed, the next load would prefer it to
    // the newer values. After this the settings exist in this object and the returned dictionary,
    // so the caller has to store the result.
    QVProjectFiles::removeEntry(legacyParameterFilePath());
    return d;
}

std::shared_ptr<QVSource> QVSource::copy() const
{
    // makeInstance is virtual, so the copy has this clip's class, and its init has run before the
    // fields below overwrite the defaults.
    std::shared_ptr<QVSource> c = makeInstance();
    copyFieldsTo(*c);
    return c;
}

void QVSource::copyFieldsTo(QVSource& c) const
{
    c.setFilePath(filePath());
    // The stored folder is copied, not the result of projectPath(), so a clip that follows its
    // project's folder does not get that folder fixed in its copy. The project link itself is not
    // carried over.
    c.setProjectPath(projectPath_.get());
    c.setSourceID(newUUID());
    c.setSourceType(storedSourceType_.get());
    c.setSubType(subType());
    c.setStartTime(startTime());
    c.setDuration(duration());
    c.setTrimLocation(trimLocation());
    // The raw field is copied, so a placement not yet fitted stays unset and the copy fits itself
    // to its own project.
    c.setBaseFrame(baseFrame_.get());
    c.setOriginalSize(originalSize());
    c.setAnnotaionLayerIndex(annotaionLayerIndex());
    c.setTrackIndex(trackIndex());
    // A new stem keeps the copy away from the original's legacy file, which
    // dictionaryOfParameter() would otherwise delete when the copy is saved.
    c.setParameterFileName(QVStringExtensions::fileName());
    c.setContainer(container()->copy());
    c.setAnimation(animation()->copy());
    // Comes after setFilePath, which may have put an asset name into a temporary record; this copy
    // replaces that record.
    c.setInfo(info()->copy());
    c.setHidden(hidden());
    c.setIsFileExist(isFileExist());
    c.setRenderParameter(renderParameter()->copy());
    c.setKeyFramesParameter(keyFramesParameter()->copy());
    c.setTransformParameter(transformParameter()->copy());
    c.setTransitionParameter(transitionParameter()->copy());
    c.setCustomParameter(customParameter_.get());
}

std::shared_ptr<QVSource> QVSource::copySourceWithProjectPath(const QString& folder, bool copySourceFile) const
{
    auto c = copy();
    c->setProjectPath(folder);
    const QString media = filePath();
    // In these cases the copy belongs to the new folder but still points at the original media
    // file.
    if (!copySourceFile || folder.isEmpty() || media.isEmpty()) return c;
    // A folder that cannot be listed counts as holding no names.
    const auto taken = QVProjectManager::listFilesInDirectoryAtPath(folder, false).value_or(QStringList());
    const QString name = QVStringEncryption::validNameForContents(QFileInfo(media).fileName(), taken);
    const QString target = QDir(folder).filePath(name);
    std::error_code ec;
    // With the error code the call reports file errors instead of throwing them. Without copy
    // options it fails when the target exists, so a file that appeared after the listing is not
    // overwritten.
    std::filesystem::copy_file(std::filesystem::path(QFile::encodeName(media).toStdString()),
                               std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
    if (ec) {
        qCWarning(lcModel) << "media file" << media << "not copied to" << target << ":" << ec.message().c_str();
        return c;
    }
    // The path changes only after a successful copy; on failure the clip keeps pointing at the
    // original media.
    c->setFilePath(target);
    return c;
}
