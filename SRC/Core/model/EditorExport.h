#pragma once

#include <memory>

#include <QString>
#include <QStringList>

// A media setting of one kind of export; it belongs to the application layer (app/presets), so the record
// only holds it.
class EditorExportParams;

// The editor's record of export choices: the selected kind of export, where and under which name it goes,
// and one setting per kind (plain video, audio, device, sharing platform). Every project made new holds one;
// the engine never reads it and it is not part of the project document. Beside it stand the stateless tables
// of the sizes and aspect ratios an export screen offers. Owned by its project; the thread that owns the
// project. The tables have no state and run on any thread.
class EditorExport {
public:
    static std::shared_ptr<EditorExport> create() { return std::make_shared<EditorExport>(); }

    QString selectedExportType() const { return selectedExportType_; }
    void setSelectedExportType(const QString& type) { selectedExportType_ = type; }
    QString exportFilePath() const { return exportFilePath_; }
    void setExportFilePath(const QString& path) { exportFilePath_ = path; }
    QString exportFileName() const { return exportFileName_; }
    void setExportFileName(const QString& name) { exportFileName_ = name; }

    std::shared_ptr<EditorExportParams> videoExportParams() const { return videoExportParams_; }
    void setVideoExportParams(std::shared_ptr<EditorExportParams> p) { videoExportParams_ = std::move(p); }
    std::shared_ptr<EditorExportParams> audioExportParams() const { return audioExportParams_; }
    void setAudioExportParams(std::shared_ptr<EditorExportParams> p) { audioExportParams_ = std::move(p); }
    std::shared_ptr<EditorExportParams> deviceExportParams() const { return deviceExportParams_; }
    void setDeviceExportParams(std::shared_ptr<EditorExportParams> p) { deviceExportParams_ = std::move(p); }
    std::shared_ptr<EditorExportParams> shareExportParams() const { return shareExportParams_; }
    void setShareExportParams(std::shared_ptr<EditorExportParams> p) { shareExportParams_ = std::move(p); }

    // Names are matched exactly, case and blanks included. Pixel sizes are "{w, h}" texts.
    // The size name of a size type: 0 "Custom", 1 "320P", 2 "480P", 4 "720P", 5 "1080P", 10 "4K", else "".
    static QString stringFromSizeType(qint64 sizeType);
    // H263 offers CIF-family pixel sizes (two of them in 3GP); other codecs the size names, without "320P"
    // and "480P" in "SWF" and "MPG".
    static QStringList videoQualitySizesWithCodec(const QString& codec, const QString& format);
    // Pixel sizes of a device, size names of a sharing platform; "720P" for any other name.
    static QStringList videoQualitySizeWithDevcieName(const QString& deviceName);
    // Size names of a sharing platform; the aspect name matters only for "Youtube".
    static QStringList videoQualitySizeWithSharePlatName(const QString& platName, const QString& scaleSize);
    // Aspect-ratio names a sharing platform offers ("4:3", "16:9" for any other name).
    static QStringList propertionFromName(const QString& platName);

private:
    QString selectedExportType_ = QStringLiteral("Video");
    QString exportFilePath_;
    QString exportFileName_;
    std::shared_ptr<EditorExportParams> videoExportParams_;
    std::shared_ptr<EditorExportParams> audioExportParams_;
    std::shared_ptr<EditorExportParams> deviceExportParams_;
    std::shared_ptr<EditorExportParams> shareExportParams_;
};
