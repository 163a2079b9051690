#include "app/editor/preview/QVPreviewToolBar.h"

#include <algorithm>

#include <QCoreApplication>

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/QVFontConfig.h"
#include "app/editor/pop/QVBasePopView.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "model/QVSource.h"
#include "model/QVVideoSource.h"

namespace {

constexpr int kButtonSize = 28;
constexpr int kButtonGap = 4;
constexpr int kEdgeInset = 12;
constexpr int kZoomWidth = 72;
constexpr int kZoomHeight = 22;

// Each button's tag and images (selected, normal); the buttons without a selected look keep one image.
struct ButtonSpec {
    qint64 tag;
    const char* selected;
    const char* normal;
};
constexpr std::array<ButtonSpec, 12> kButtons{{
    {QVPreviewToolBar::kPlay, "ic_palyer_stop_sel", "ic_palyer_play_nor"},
    {QVPreviewToolBar::kReplay, "", "ic_player_replay_nor"},
    {QVPreviewToolBar::kSlow, "", "ic_player_slow_nor"},
    {QVPreviewToolBar::kQuick, "", "ic_player_quick_nor"},
    {QVPreviewToolBar::kIn, "ic_player_cutout_left_sel", "ic_player_cutout_left_nor"},
    {QVPreviewToolBar::kOut, "ic_player_cutout_right_sel", "ic_player_cutout_right_nor"},
    {QVPreviewToolBar::kTransform, "ic_player_transform_sel", "ic_player_transform_nor"},
    {QVPreviewToolBar::kTailor, "ic_player_tailor_sel", "ic_player_tailor_nor"},
    {QVPreviewToolBar::kSpeed, "ic_player_speed_sel", "ic_player_speed_nor"},
    {QVPreviewToolBar::kVolume, "ic_player_audio_sel", "ic_player_audio_nor"},
    {QVPreviewToolBar::kScreenshot, "", "ic_player_screenshot_nor"},
    {QVPreviewToolBar::kFullScreen, "", "ic_player_fullscreen_nor"},
}};
// The tools of which at most one is selected.
constexpr std::array<qint64, 5> kExclusive{QVPreviewToolBar::kPlay, QVPreviewToolBar::kVolume, QVPreviewToolBar::kSpeed,
                                           QVPreviewToolBar::kTailor, QVPreviewToolBar::kTransform};
// Enabled straight from their bits (speed and audio need a clip).
constexpr std::array<qint64, 8> kPlain{QVPreviewToolBar::kPlay,      QVPreviewToolBar::kReplay,    QVPreviewToolBar::kSlow,
                                       QVPreviewToolBar::kQuick,     QVPreviewToolBar::kScreenshot, QVPreviewToolBar::kFullScreen,
                                       QVPreviewToolBar::kTransform, QVPreviewToolBar::kTailor};
constexpr std::array<double, 9> kZooms{-1.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};

QString fitTitle()
{
    return QCoreApplication::translate("QVPreviewToolBar", "Fit");
}

} // namespace

QVPreviewToolBar::QVPreviewToolBar(QWidget* parent) : QWidget(parent)
{
    resize(640, kHeight);
    initUI();
    initData();
}

QStringList QVPreviewToolBar::zoomTitles()
{
    return {fitTitle(),           QStringLiteral("25%"),  QStringLiteral("50%"),  QStringLiteral("75%"), QStringLiteral("100%"),
            QStringLiteral("125%"), QStringLiteral("150%"), QStringLiteral("175%"), QStringLiteral("200%")};
}

double QVPreviewToolBar::zoomForIndex(quint64 index)
{
    return index < kZooms.size() ? kZooms[index] : 1.0;
}

qint64 QVPreviewToolBar::optionsForSource(const QVSource* source)
{
    if (!source) return kOptionsDefault;
    const qint32 sub = source->subType();
    switch (source->sourceType()) {
    case QVSource::kSourceTypeVideo: return kOptionsVideo;
    case QVSource::kSourceTypeAudio: return kOptionsAudio;
    case QVSource::kSourceTypeText: return kOptionsText;
    case QVSource::kSourceTypeImage: return sub == 1 ? kOptionsDefault : sub == 2 ? kOptionsText : -1;
    case QVSource::kSourceTypeFilter: return sub == 1 ? kOptionsDefault : (sub == 2 || sub == 8) ? kOptionsText : kOptionsEffect;
    default: return kOptionsDefault;
    }
}

void QVPreviewToolBar::initUI()
{
    aspectPopView_ = new QVBasePopView(this);
    aspectPopView_->setItems(zoomTitles());
    aspectPopView_->setIndexOfSelected(0);
    aspectPopView_->setFont(QVFontConfig::config().subTitle3());
    aspectPopView_->setTextColor(QVColorConfig::config().previewAspectTitleColor());
    aspectPopView_->setBorderColor(QVColorConfig::config().previewAspectTitleBorderColor());
    aspectPopView_->setBorderWidth(1);
    aspectPopView_->setAlignment(2);
    const DispatchLifetime::Watch alive = lifetime_.watch();
    aspectPopView_->setHander([this, alive](quint64) {
        if (alive.expired()) return;
        const double zoom = fetchCurrentScale();
        if (aspectHandle_) aspectHandle_(zoom);
    });

    for (size_t i = 0; i < kButtons.size(); ++i) {
        auto* b = new QVBaseButton(this);
        b->setSelectedImage(QString::fromLatin1(kButtons[i].selected));
        b->setNormalImage(QString::fromLatin1(kButtons[i].normal));
        b->setProperty("tag", kButtons[i].tag);
        b->setFocusPolicy(Qt::NoFocus);
        b->onClick = [this](QVBaseButton& pressed) { buttonAction(&pressed); };
        buttons_[i] = b;
    }
}

void QVPreviewToolBar::initData()
{
    setSource(nullptr);
}

QVBaseButton* QVPreviewToolBar::button(qint64 tag) const
{
    for (size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].tag == tag) return buttons_[i];
    return nullptr;
}

void QVPreviewToolBar::setSource(std::shared_ptr<QVSource> source)
{
    source_ = std::move(source);
    const qint64 options = optionsForSource(source_.get());
    // An image of another sub-type keeps the options in force.
    setPreviewToolBarHandleOptions(options < 0 ? options_ : options);
}

void QVPreviewToolBar::setPreviewToolBarHandleOptions(qint64 options)
{
    options_ = options;
    for (QVBaseButton* b : buttons_) b->setEnabled(false);
    button(kIn)->hide();
    button(kOut)->hide();
    for (qint64 tag : kPlain)
        if (options & tag) button(tag)->setEnabled(true);
    if (!source_) return;
    if (options & kSpeed) button(kSpeed)->setEnabled(true);
    if (options & kVolume) {
        const auto* video = dynamic_cast<const QVVideoSource*>(source_.get());
        button(kVolume)->setEnabled(!(video && video->isSeparateAudio()));
    }
}

void QVPreviewToolBar::setIsShowIn(bool show)
{
    isShowIn_ = show;
    button(kIn)->setIsSelected(show);
}

void QVPreviewToolBar::setIsShowOut(bool show)
{
    isShowOut_ = show;
    button(kOut)->setIsSelected(show);
}

void QVPreviewToolBar::setScale(double scale)
{
    scale_ = scale;
    if (aspectPopView_->indexOfSelected() != 0)
        aspectPopView_->setTitle(QString::asprintf("%.0f%s", scale * 100, "%"));
    else
        aspectPopView_->setTitle(fitTitle());
}

double QVPreviewToolBar::fetchCurrentScale() const
{
    return zoomForIndex(aspectPopView_->indexOfSelected());
}

void QVPreviewToolBar::buttonAction(QVBaseButton* pressed)
{
    if (!pressed) return;
    pressed->setIsSelected(!pressed->isSelected());
    for (qint64 tag : kExclusive)
        if (QVBaseButton* b = button(tag); b != pressed) b->setIsSelected(false);
    if (actionHandle_) actionHandle_(pressed, pressed->property("tag").toLongLong());
}

void QVPreviewToolBar::resizeEvent(QResizeEvent*)
{
    const int y = (height() - kButtonSize) / 2;
    auto place = [&](qint64 tag, int x) { button(tag)->setGeometry(x, y, kButtonSize, kButtonSize); };
    // Transport at the left, the in and out marks after it.
    int x = kEdgeInset;
    for (qint64 tag : {kPlay, kReplay, kSlow, kQuick, kIn, kOut}) {
        place(tag, x);
        x += kButtonSize + kButtonGap;
    }
    // The tools in the middle.
    const int tools = 4 * kButtonSize + 3 * kButtonGap;
    x = std::max(x, (width() - tools) / 2);
    for (qint64 tag : {kTransform, kTailor, kSpeed, kVolume}) {
        place(tag, x);
        x += kButtonSize + kButtonGap;
    }
    // Zoom, screenshot and full screen at the right.
    x = width() - kEdgeInset - kButtonSize;
    place(kFullScreen, x);
    x -= kButtonSize + kButtonGap;
    place(kScreenshot, x);
    x -= kZoomWidth + 2 * kButtonGap;
    aspectPopView_->setGeometry(x, (height() - kZoomHeight) / 2, kZoomWidth, kZoomHeight);
}
