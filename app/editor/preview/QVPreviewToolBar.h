#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QStringList>
#include <QWidget>

#include "foundation/DispatchLifetime.h"

class QVBaseButton;
class QVBasePopView;
class QVProject;
class QVSource;

// The transport and tool bar of a clip preview: play, replay, slow and quick steps, in and out marks, the
// transform, crop, speed and audio tools, screenshot and full screen, and a zoom field ("Fit" and fixed
// percentages). Which buttons work follows the kind of clip shown; the five tools play, audio, speed, crop
// and transform are mutually exclusive. Every press and zoom pick goes to the owner through the two
// handlers; the bar acts on nothing itself. Owned by its Qt parent; main thread.
class QVPreviewToolBar : public QWidget {
public:
    // Button tags, also the buttons' bits in previewToolBarHandleOptions (1 and 2048 belong to none).
    enum Tag : qint64 {
        kPlay = 2,
        kReplay = 4,
        kSlow = 8,
        kQuick = 16,
        kIn = 32,
        kOut = 64,
        kTransform = 128,
        kTailor = 256,
        kSpeed = 512,
        kVolume = 1024,
        kScreenshot = 4096,
        kFullScreen = 8192,
    };
    // Option sets by clip kind.
    static constexpr qint64 kOptionsDefault = 12702;
    static constexpr qint64 kOptionsVideo = 14238;
    static constexpr qint64 kOptionsAudio = 13854;
    static constexpr qint64 kOptionsText = 12446;
    static constexpr qint64 kOptionsEffect = 12318;

    static constexpr int kHeight = 36;

    using ActionHandle = std::function<void(QVBaseButton* button, qint64 tag)>;
    using AspectHandle = std::function<void(double zoom)>;

    explicit QVPreviewToolBar(QWidget* parent = nullptr);

    // The zoom field's titles in order ("Fit", then 25% to 200%) and the zoom of an index (-1.0 fits the view;
    // an index beyond the list is 1.0).
    static QStringList zoomTitles();
    static double zoomForIndex(quint64 index);
    // The options for a clip (null: the default set); -1 for an image whose sub-type keeps the options in force.
    static qint64 optionsForSource(const QVSource* source);

    std::shared_ptr<QVSource> source() const { return source_; }
    // Stores the clip and sets the options from its kind.
    void setSource(std::shared_ptr<QVSource> source);
    qint64 previewToolBarHandleOptions() const { return options_; }
    // Enables the buttons whose bits are set; speed and audio only with a clip, audio not for a video clip
    // whose sound lives in a separate audio clip. The in and out buttons stay hidden.
    void setPreviewToolBarHandleOptions(qint64 options);
    bool isShowIn() const { return isShowIn_; }
    void setIsShowIn(bool show);
    bool isShowOut() const { return isShowOut_; }
    void setIsShowOut(bool show);
    double scale() const { return scale_; }
    // Stores the zoom and titles the field with it ("%.0f%"), or "Fit" while "Fit" is the choice.
    void setScale(double scale);
    double fetchCurrentScale() const;
    std::shared_ptr<QVProject> project() const { return project_; }
    void setProject(std::shared_ptr<QVProject> project) { project_ = std::move(project); }
    void setActionHandle(ActionHandle handle) { actionHandle_ = std::move(handle); }
    void setAspectHandle(AspectHandle handle) { aspectHandle_ = std::move(handle); }

    // Every button's action: flips its selection, clears the other four tools, then reports.
    void buttonAction(QVBaseButton* button);

    QVBaseButton* button(qint64 tag) const;
    QVBasePopView* aspectPopView() const { return aspectPopView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initUI();
    void initData();

    static constexpr size_t kButtonCount = 12;
    std::array<QVBaseButton*, kButtonCount> buttons_{};
    QVBasePopView* aspectPopView_ = nullptr;
    std::shared_ptr<QVSource> source_;
    std::shared_ptr<QVProject> project_;
    qint64 options_ = 0;
    double scale_ = 0;
    bool isShowIn_ = false;
    bool isShowOut_ = false;
    ActionHandle actionHandle_;
    AspectHandle aspectHandle_;
    DispatchLifetime lifetime_;
};
