#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <QVariantMap>

#include "foundation/QVError.h"
#include "model/QVTextAttributes.h"
#include "model/detail/QVGuarded.h"

class QVAnimation;
class QVAnimationFilter;
class QVAssetDecode;
class QVAudioRenderParameter;
class QVCommentPoint;
class QVContainer;
class QVKeyFramesParameter;
class QVProject;
class QVRenderParameter;
class QVSourceInfo;
class QVTransformParameter;
class QVTransitionParameter;

// The base of every clip of a project: its media file, timing on the timeline, track, placement rectangle,
// media facts and records (picture settings, key frames, placement, transitions, container, comments).
// Subclasses (video, image, audio and text clips, effect clips) register themselves by source type so that the
// factories make them. Shared (std::shared_ptr) by the project's lists, its tracks and the render, audio and
// export pipelines; changed on the main thread, read from any thread (every field is guarded; records are
// created under the same guard the first time they are read).
class QVSource : public std::enable_shared_from_this<QVSource> {
public:
    enum SourceType : qint32 {
        kSourceTypePlain = 0,
        kSourceTypeVideo = 1,
        kSourceTypeImage = 2,
        kSourceTypeAudio = 3,
        kSourceTypeText = 4,
        kSourceTypeFilter = 5,
    };

    // How the factories make a clip class: `make` is its init, `makeBare` the plain object that the dictionary
    // reader fills, `supportedFileTypes` its own extension list. Every registered class replaces makeInstance.
    struct SourceClass {
        std::function<std::shared_ptr<QVSource>()> make;
        std::function<std::shared_ptr<QVSource>()> makeBare;
        QStringList supportedFileTypes;
    };
    // Registers the class of a source type (1 video, 2 image, 3 audio, 4 text) and returns the class it
    // replaces, if any. Thread-safe.
    static std::optional<SourceClass> registerSourceClass(qint32 sourceType, SourceClass sourceClass);
    static void unregisterSourceClass(qint32 sourceType);

    // The sound side of video and audio clips, which the key-frame evaluation applies to the sound level.
    struct SoundFades {
        bool headEnabled = false;
        float headDuration = 0; // seconds
        bool tailEnabled = false;
        float tailDuration = 0; // seconds
    };

    // The bare object (every field zero); use create() or a factory for a clip with its defaults.
    QVSource();
    virtual ~QVSource();
    QVSource(const QVSource&) = delete;
    QVSource& operator=(const QVSource&) = delete;

    // init: a new identity and parameter file stem, isFileExist YES.
    static std::shared_ptr<QVSource> create() { return create<QVSource>(); }
    template <class T>
    static std::shared_ptr<T> create()
    {
        auto source = std::make_shared<T>();
        static_cast<QVSource&>(*source).setup();
        return source;
    }

    // A clip of the class that the file's extension chooses (video, then audio extensions; then an image MIME
    // type), given the path and probed at once; none for an empty path, a file of no supported kind, a picture
    // whose size the probe cannot read, and a file in which the probe finds neither a picture size, sound nor
    // a length (empty, truncated, foreign bytes). Then `error` (when given) gets kSourceErrorDomain,
    // kSourceErrorUnreadable, the reason and "path". A kind whose class is not registered yet comes back as a
    // plain QVSource.
    static inline const QString kSourceErrorDomain = QStringLiteral("QVSourceErrorDomain");
    static constexpr qint64 kSourceErrorUnreadable = -1;
    static std::shared_ptr<QVSource> sourceWithFilePath(const QString& path, QVError* error);
    static std::shared_ptr<QVSource> sourceWithFilePath(const QString& path);
    // The same with the media facts ("BaseInfo..." keys) of a probe already made of the video or sound file,
    // so that the file is not probed again.
    static std::shared_ptr<QVSource> sourceWithFilePath(const QString& path, const QVariantMap& probedFacts,
                                                        QVError* error);
    static std::shared_ptr<QVSource> initWithFilePath(const QString& path) { return sourceWithFilePath(path); }
    // A clip of the class named by the stored "type" (1 to 4; any other value, and a type without a
    // registered class, a plain QVSource), read from the dictionary; none for a value that is not one.
    static std::shared_ptr<QVSource> sourceWithParameterDictionary(const QVariant& dictionary,
                                                                   const QString& projectPath,
                                                                   bool fetchData = true);
    // The extensions of the audio, image and video classes; of the image and video classes; of one type.
    static QStringList supportedFileTypes();
    static QStringList supportedFileTypesWithClips();
    static QStringList supportedFileTypesWithSourceType(qint32 sourceType);

    // The source dictionary (subclasses add their keys). Deletes the clip's legacy parameter file.
    virtual QVariantMap dictionaryOfParameter();
    // A copy with a new identity and copies of the records, of the same class.
    std::shared_ptr<QVSource> copy() const;
    // A copy that belongs to another project folder; with `copySourceFile` the media file is copied into that
    // folder (under a free name when its name is taken) and the copy points at it only when the copy worked.
    std::shared_ptr<QVSource> copySourceWithProjectPath(const QString& projectPath, bool copySourceFile) const;

    // Probes `filePath` (when set) through QVSourceProbe into the media facts.
    void fetchSourceBaseInfo();
    void fetchSourceBaseInfoWithFilePath(const QString& path);
    // Takes the media facts of a probe of the clip's file ("BaseInfo..." keys) into the clip's records.
    void applySourceBaseInfo(const QVariantMap& facts);
    virtual void resetData() { fetchSourceBaseInfo(); }

    virtual qint32 sourceType() const { return kSourceTypePlain; }
    void setSourceType(qint32 type) { storedSourceType_.set(type); } // stored, never consulted
    // YES for type 0, type 1, and type 2 with sub-type 1.
    bool isClipSource() const;
    // YES when the number of audio tracks of the project equals the clip's track index.
    bool canUseBackBlur() const;
    void setCanUseBackBlur(bool) {}

    QString sourceID() const { return sourceID_.get(); }
    void setSourceID(const QString& v) { sourceID_.set(v); }
    QString filePath() const { return filePath_.get(); }
    // Stores the path; the media facts' asset name becomes its last component while it is empty.
    virtual void setFilePath(const QString& path);
    // The stored folder, else the folder of `project`, else that of the project store's current project.
    QString projectPath() const;
    void setProjectPath(const QString& v) { projectPath_.set(v); }
    QString parameterFileName() const { return parameterFileName_.get(); }
    void setParameterFileName(const QString& v) { parameterFileName_.set(v); }
    std::shared_ptr<QVProject> project() const { return project_.get().lock(); }
    void setProject(const std::shared_ptr<QVProject>& project) { project_.set(project); }

    qint32 subType() const { return subType_.get(); }
    void setSubType(qint32 v) { subType_.set(v); }
    // Seconds on the timeline.
    double startTime() const { return startTime_.get(); }
    void setStartTime(double v) { startTime_.set(v); }
    double duration() const { return duration_.get(); }
    virtual void setDuration(double v) { duration_.set(v); }
    double endTime() const { return startTime() + duration(); }
    // Seconds into the media where the clip begins.
    double trimLocation() const { return trimLocation_.get(); }
    void setTrimLocation(double v) { trimLocation_.set(v); }
    // The media facts' duration.
    double originalDuration() const;
    void setOriginalDuration(double) {}
    double currentTime() const { return currentTime_.get(); }
    void setCurrentTime(double v) { currentTime_.set(v); }
    QSizeF originalSize() const { return originalSize_.get(); }
    void setOriginalSize(const QSizeF& v) { originalSize_.set(v); }
    // The stored placement when it is a normal rectangle (width and height above 1), otherwise the picture
    // fitted into the project's canvas, which is then stored.
    QRectF baseFrame();
    void setBaseFrame(const QRectF& v) { baseFrame_.set(v); }
    QRectF fetchBaseFrame() const;
    // The picture fitted and centred in a container ({0, 0, 1, 1} while the picture size is unknown).
    QRectF frameWithContainerSize(const QSizeF& container) const;
    // A rectangle of that size centred in the canvas of the project (or the store's current project).
    QRectF frameWithDataSize(const QSizeF& size) const;
    qint64 trackIndex() const { return trackIndex_.get(); }
    void setTrackIndex(qint64 v) { trackIndex_.set(v); }
    qint64 annotaionLayerIndex() const { return annotaionLayerIndex_.get(); }
    void setAnnotaionLayerIndex(qint64 v) { annotaionLayerIndex_.set(v); }
    QString trackId() const { return trackId_.get(); }
    void setTrackId(const QString& v) { trackId_.set(v); }
    bool hidden() const { return hidden_.get(); }
    void setHidden(bool v) { hidden_.set(v); }
    bool selected() const { return selected_.get(); }
    void setSelected(bool v) { selected_.set(v); }
    bool isLink() const { return isLink_.get(); }
    void setIsLink(bool v) { isLink_.set(v); }
    bool isFileExist() const { return isFileExist_.get(); }
    void setIsFileExist(bool v) { isFileExist_.set(v); }

    // Records, each made with its defaults on first read.
    std::shared_ptr<QVSourceInfo> info() const;
    void setInfo(std::shared_ptr<QVSourceInfo> v) { info_.set(std::move(v)); }
    std::shared_ptr<QVContainer> container() const;
    void setContainer(std::shared_ptr<QVContainer> v) { container_.set(std::move(v)); }
    QList<std::shared_ptr<QVCommentPoint>> comments() const { return comments_.get(); }
    void setComments(const QList<std::shared_ptr<QVCommentPoint>>& v) { comments_.set(v); }
    std::shared_ptr<QVRenderParameter> renderParameter() const;
    void setRenderParameter(std::shared_ptr<QVRenderParameter> v) { renderParameter_.set(std::move(v)); }
    std::shared_ptr<QVKeyFramesParameter> keyFramesParameter() const;
    void setKeyFramesParameter(std::shared_ptr<QVKeyFramesParameter> v) { keyFramesParameter_.set(std::move(v)); }
    std::shared_ptr<QVTransformParameter> transformParameter() const;
    void setTransformParameter(std::shared_ptr<QVTransformParameter> v) { transformParameter_.set(std::move(v)); }
    std::shared_ptr<QVTransitionParameter> transitionParameter() const;
    void setTransitionParameter(std::shared_ptr<QVTransitionParameter> v) { transitionParameter_.set(std::move(v)); }
    // The clip's animation record (made with its defaults on first read when unset).
    std::shared_ptr<QVAnimation> animation() const;
    void setAnimation(std::shared_ptr<QVAnimation> v) { animation_.set(std::move(v)); }
    // The clip animation at clip time x (seconds from the clip's start), from the animation, `duration` and
    // `baseFrame`: the filter (the previous frame's is reused when of exactly the class needed; none when no
    // animation runs), the picture transform in base-frame coordinates, and the drawing rectangle.
    std::shared_ptr<QVAnimationFilter> updateAnimationFilterWithTime(double x,
                                                                    std::shared_ptr<QVAnimationFilter> reuse);
    QTransform renderAnimationTransformWithTime(double x);
    QRectF renderRectForTime(double) { return baseFrame(); }
    // The styled text a text clip shows at x seconds into the clip (its typewriter prefix included); none for
    // other clips.
    virtual std::optional<QVAttributedString> attributedStringForTime(double) const { return std::nullopt; }
    // Free-form settings (any property-list value); an empty dictionary is made on first read when unset.
    QVariant customParameter() const;
    void setCustomParameter(const QVariant& v) { customParameter_.set(v); }
    // The export's decoder of this clip while it works with it; never stored or copied.
    std::shared_ptr<QVAssetDecode> assetDecode() const { return assetDecode_.get(); }
    void setAssetDecode(std::shared_ptr<QVAssetDecode> v) { assetDecode_.set(std::move(v)); }

    // Sound settings and fades of video and audio clips; none for the other kinds.
    virtual std::shared_ptr<QVAudioRenderParameter> soundSettings() const { return nullptr; }
    virtual SoundFades soundFades() const { return {}; }
    // An animated picture's total length, which the file factory gives the clip as its duration.
    virtual std::optional<double> animatedDuration() const { return std::nullopt; }

    // Transition type numbers (see QVTransition).
    static bool isBlendTransition(qint32 type);
    static bool isCrossTransition(qint32 type);
    static bool isFilterTransition(qint32 type);
    static bool isOnlyLastTransition(qint32 type);
    static bool enableOnlyHeadTransition(qint32 type);
    static bool isSupportReverseOrder(qint32 type);
    // Type and progress for the outgoing (pre) and incoming (next) clip of a transition at `currentAspect`.
    static qint32 preTransitionTypeWithAsset(const QVSource* asset, const QVSource* otherAsset, qint32 type,
                                             double currentAspect);
    static qint32 nextTransitionTypeWithAsset(const QVSource* asset, const QVSource* otherAsset, qint32 type,
                                              double currentAspect);
    static double preAspectWithAsset(const QVSource* asset, const QVSource* otherAsset, qint32 type,
                                     double currentAspect);
    static double nextAspectWithAsset(const QVSource* asset, const QVSource* otherAsset, qint32 type,
                                      double currentAspect);

protected:
    // The rest of init after the bare object exists (subclasses run the base first, then their own).
    virtual void setup();
    // Reads the clip's keys from a dictionary into the bare object (subclasses run the base first).
    virtual void readParameterDictionary(const QVariantMap& dictionary, const QString& projectPath, bool fetchData);
    // A new clip of the same class made with its init; every subclass replaces it.
    virtual std::shared_ptr<QVSource> makeInstance() const { return create(); }
    // Carries this clip's fields into a fresh copy (subclasses run the base first).
    virtual void copyFieldsTo(QVSource& copy) const;
    // The legacy parameter file of the clip ("<parameterFileName>.plist" in the project folder) when it lies
    // inside the folder and reads as a dictionary.
    std::optional<QVariantMap> legacyParameterDictionary() const;
    QString legacyParameterFilePath() const;

    static std::optional<SourceClass> registeredClass(qint32 sourceType);

private:
    static std::shared_ptr<QVSource> makeOfType(qint32 sourceType);
    // sourceWithFilePath with the facts from `probe` (called once per clip kind tried).
    static std::shared_ptr<QVSource> sourceWithFilePath(const QString& path,
                                                        const std::function<QVariantMap(const QString&)>& probe,
                                                        QVError* error);

    QVGuarded<QString> sourceID_;
    QVGuarded<QString> filePath_;
    QVGuarded<QString> projectPath_;
    QVGuarded<QString> parameterFileName_;
    QVGuarded<std::weak_ptr<QVProject>> project_;
    QVGuarded<qint32> storedSourceType_;
    QVGuarded<qint32> subType_;
    QVGuarded<double> startTime_;
    QVGuarded<double> duration_;
    QVGuarded<double> trimLocation_;
    QVGuarded<double> currentTime_;
    QVGuarded<QSizeF> originalSize_{QSizeF(0, 0)};
    QVGuarded<QRectF> baseFrame_;
    QVGuarded<qint64> trackIndex_;
    QVGuarded<qint64> annotaionLayerIndex_;
    QVGuarded<QString> trackId_;
    QVGuarded<bool> hidden_;
    QVGuarded<bool> selected_;
    QVGuarded<bool> isLink_;
    QVGuarded<bool> isFileExist_;
    mutable QVGuarded<std::shared_ptr<QVSourceInfo>> info_;
    mutable QVGuarded<std::shared_ptr<QVContainer>> container_;
    QVGuarded<QList<std::shared_ptr<QVCommentPoint>>> comments_;
    mutable QVGuarded<std::shared_ptr<QVRenderParameter>> renderParameter_;
    mutable QVGuarded<std::shared_ptr<QVKeyFramesParameter>> keyFramesParameter_;
    mutable QVGuarded<std::shared_ptr<QVTransformParameter>> transformParameter_;
    mutable QVGuarded<std::shared_ptr<QVTransitionParameter>> transitionParameter_;
    mutable QVGuarded<std::shared_ptr<QVAnimation>> animation_;
    mutable QVGuarded<QVariant> customParameter_;
    QVGuarded<std::shared_ptr<QVAssetDecode>> assetDecode_;
};

using QVSourceList = QList<std::shared_ptr<QVSource>>;
