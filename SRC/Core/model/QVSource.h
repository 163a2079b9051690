#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "model/detail/QVGuarded.h"

class QVContainer;
class QVProject;

// The base of every clip of a project: its media file, timing on the timeline, track, placement rectangle and
// records. Subclasses (video, image, audio and text clips, effect clips) register themselves by source type so
// that the factories make them. Shared (std::shared_ptr) by the project's lists, its tracks and the render,
// audio and export pipelines; changed on the main thread, read from any thread (every field is guarded).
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
    // reader fills, `supportedFileTypes` its own extension list.
    struct SourceClass {
        std::function<std::shared_ptr<QVSource>()> make;
        std::function<std::shared_ptr<QVSource>()> makeBare;
        QStringList supportedFileTypes;
    };
    // Registers the class of a source type (1 to 4). Thread-safe; normally called once at start-up.
    static void registerSourceClass(qint32 sourceType, SourceClass sourceClass);
    static void unregisterSourceClass(qint32 sourceType);

    // The bare object (every field zero); use create() or a factory for a clip with its defaults.
    QVSource();
    virtual ~QVSource();
    QVSource(const QVSource&) = delete;
    QVSource& operator=(const QVSource&) = delete;

    // init: a new identity, a new parameter file stem, isFileExist YES.
    static std::shared_ptr<QVSource> create() { return create<QVSource>(); }
    template <class T>
    static std::shared_ptr<T> create()
    {
        auto source = std::make_shared<T>();
        static_cast<QVSource&>(*source).setup();
        return source;
    }

    // A clip of the class named by the stored "type" (1 video, 2 image, 3 audio, 4 text; any other value, and a
    // type without a registered class, a plain QVSource), read from the dictionary. None for a value that is
    // not a dictionary.
    static std::shared_ptr<QVSource> sourceWithParameterDictionary(const QVariant& dictionary,
                                                                   const QString& projectPath,
                                                                   bool fetchData = true);
    // The source dictionary (base keys; subclasses add theirs).
    virtual QVariantMap dictionaryOfParameter();
    // A copy with a new identity, of the same class (see makeInstance and copyFieldsTo).
    std::shared_ptr<QVSource> copy() const;

    // Answered by the class: 0 plain, 1 video, 2 image, 3 audio, 4 text, 5 effect clip.
    virtual qint32 sourceType() const { return kSourceTypePlain; }
    // Stored, never consulted.
    void setSourceType(qint32 type) { storedSourceType_.set(type); }
    // YES for type 0, type 1, and type 2 with sub-type 1.
    bool isClipSource() const;

    QString sourceID() const { return sourceID_.get(); }
    void setSourceID(const QString& v) { sourceID_.set(v); }
    QString filePath() const { return filePath_.get(); }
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
    double currentTime() const { return currentTime_.get(); }
    void setCurrentTime(double v) { currentTime_.set(v); }
    QSizeF originalSize() const { return originalSize_.get(); }
    void setOriginalSize(const QSizeF& v) { originalSize_.set(v); }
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

    // Made with its defaults on first read.
    std::shared_ptr<QVContainer> container() const;
    void setContainer(std::shared_ptr<QVContainer> v) { container_.set(std::move(v)); }

protected:
    // The rest of init after the bare object exists (subclasses run the base first, then their own).
    virtual void setup();
    // Reads the clip's keys from a dictionary into the bare object (subclasses run the base first).
    virtual void readParameterDictionary(const QVariantMap& dictionary, const QString& projectPath, bool fetchData);
    // A new clip of the same class made with its init; every subclass replaces it.
    virtual std::shared_ptr<QVSource> makeInstance() const { return create(); }
    // Carries this clip's fields into a fresh copy (subclasses run the base first).
    virtual void copyFieldsTo(QVSource& copy) const;

    static std::optional<SourceClass> registeredClass(qint32 sourceType);

private:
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
    QVGuarded<qint64> trackIndex_;
    QVGuarded<qint64> annotaionLayerIndex_;
    QVGuarded<QString> trackId_;
    QVGuarded<bool> hidden_;
    QVGuarded<bool> selected_;
    QVGuarded<bool> isLink_;
    QVGuarded<bool> isFileExist_;
    mutable QVGuarded<std::shared_ptr<QVContainer>> container_;
};

using QVSourceList = QList<std::shared_ptr<QVSource>>;
