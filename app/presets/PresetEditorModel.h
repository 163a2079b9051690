#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

class VideoParams;

// Which preset editor a model serves: the format, device or audio preset editor.
enum class PresetEditorKind { Format, Device, Audio };

// The drop-down fields of the editors. The audio editor has only Format and the four audio ones.
enum class PresetEditorPop {
    Format,
    VideoEncoder,
    Size,
    FrameRate,
    VideoBitRate,
    AudioEncoder,
    Channels,
    SampleRate,
    AudioBitRate,
};
inline constexpr int kPresetEditorPopCount = 9;

// The quality button that carries the selected image.
enum class PresetQualityMark { None, Low, Medium, High };

// What one drop-down shows: its entries and the position of the shown one (a position past the end shows an
// empty title). `placeholder` is shown while there are no entries.
struct PresetEditorChoice {
    QStringList items;
    qint64 indexOfSelected = 0;
    QString placeholder;
    bool operator==(const PresetEditorChoice&) const = default;
};

// The rules of the three preset editor windows, without widgets: the drop-downs' entries filled from the
// format catalogue, the write-back of values they do not offer, the quality marks, the choices, the mode texts
// and the ends of an opening (save, then dismiss). It works on a copy of the preset it is given, so the
// caller's object is untouched until the save handler receives the copy. Stored values stay bare ("30",
// "44100", "Stereo"); the suffixes " FPS", " kbps", " Hz" and localised channel names live only in the
// entries. Owned by its window (one per editor); main thread only.
class PresetEditorModel {
public:
    using SaveHandle = std::function<void(const std::shared_ptr<VideoParams>&)>;
    using DisapperHandle = std::function<void()>;

    // The quality buttons' tags: High (level 2), Medium (1), Low (0).
    static constexpr int kHighQualityTag = 8800;
    static constexpr int kMediumQualityTag = 8801;
    static constexpr int kLowQualityTag = 8802;

    // Fills the fixed lists (formats, both bit-rate lists); the others stay empty until a preset is set.
    explicit PresetEditorModel(PresetEditorKind kind);

    PresetEditorKind kind() const { return kind_; }
    // Whether this editor has the drop-down.
    bool hasPop(PresetEditorPop pop) const;

    // A copy of the preset (the record defaults for none) becomes the working copy; the audio box shows
    // exactly when it has audio.
    void updateWithVideoParams(const std::shared_ptr<VideoParams>& params);
    // Keeps the record itself, shows its name and refreshes the marks and every list.
    void setVideoParams(std::shared_ptr<VideoParams> params);
    const std::shared_ptr<VideoParams>& videoParams() const { return videoParams_; }
    void setIsCreateMode(bool isCreateMode);
    bool isCreateMode() const { return isCreateMode_; }

    // The user picked entry `index` of a drop-down (the field already shows it). Out of range: nothing.
    void choose(PresetEditorPop pop, qint64 index);
    // A quality button with its tag; any other tag only refreshes.
    void selectQuality(int tag);

    // The three ends of an opening. create: the typed name becomes the preset's name (as typed, also empty),
    // then the save handler gets the working copy, then the dismiss handler runs. cancelCreate and
    // windowShouldClose only run the dismiss handler.
    void create(const QString& typedName);
    void cancelCreate();
    void windowShouldClose();
    void setSavehandle(SaveHandle handle) { savehandle_ = std::move(handle); }
    void setDisapperHandle(DisapperHandle handle) { disapperHandle_ = std::move(handle); }
    const SaveHandle& savehandle() const { return savehandle_; }
    const DisapperHandle& disapperHandle() const { return disapperHandle_; }

    // --- What the window shows.
    const PresetEditorChoice& choice(PresetEditorPop pop) const { return choices_[index(pop)]; }
    // The catalogue's channel names for the current audio codec, unlocalised, in the order of the entries.
    const QStringList& audioChannleArr() const { return audioChannleArr_; }
    PresetQualityMark qualityMark() const { return qualityMark_; }
    // The name field's text: set from the preset and by a format choice; the window keeps it in step with
    // what the user types.
    const QString& nameFieldText() const { return nameFieldText_; }
    void setNameFieldText(const QString& text) { nameFieldText_ = text; }
    bool audioBoxVisible() const { return audioBoxVisible_; }
    bool formatRowVisible() const { return isCreateMode_; }
    // Layout constants in points: the video box's bottom (202 with the audio box, 43 without) and the name
    // row's top (76 in create mode, 40 in edit mode).
    double videoBGBottomConst() const { return audioBoxVisible_ ? 202 : 43; }
    double nameViewTopConst() const { return isCreateMode_ ? 76 : 40; }
    // Localised texts of the window title, the cancel and the confirm control.
    QString titleText() const;
    QString cancelText() const;
    QString confirmText() const;

private:
    static constexpr int index(PresetEditorPop pop) { return static_cast<int>(pop); }
    PresetEditorChoice& at(PresetEditorPop pop) { return choices_[index(pop)]; }

    void refresh();
    void refreshQuality();
    void fillAll();
    void fillVideoEncoder();
    void videoEncodeChange();
    void fillAudioEncoder();
    void fillSampleRates();
    void fillChannels();
    void fill(PresetEditorPop pop, const QStringList& bareValues, const QString& suffix,
              std::optional<QString>& field, bool keepWhenEmpty = false);
    void fillFixed(PresetEditorPop pop, const QStringList& bareValues, const QString& suffix,
                   std::optional<QString>& field);

    PresetEditorKind kind_;
    std::shared_ptr<VideoParams> videoParams_;
    std::array<PresetEditorChoice, kPresetEditorPopCount> choices_;
    QStringList videoBitRates_;
    QStringList audioBitRates_;
    QStringList audioChannleArr_;
    PresetQualityMark qualityMark_ = PresetQualityMark::None;
    QString nameFieldText_;
    bool isCreateMode_ = false;
    bool audioBoxVisible_ = true;
    SaveHandle savehandle_;
    DisapperHandle disapperHandle_;
};
