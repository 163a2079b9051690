/*
 * Builds the row of preview controls and hosts it in one tool view that fills this widget. The
 * constructor makes the items and the tool view straight away; the delegate arrives later and is
 * passed through, so user actions go from the tool view to the delegate without a stop here. The
 * title lists are also read by the preview, which turns a picked title back into a value.
 */
#include "app/editor/preview/QVPreviewPlayerToolView.h"

#include <QResizeEvent>

#include "app/editor/toolbar/QVEditToolView.h"

namespace {

std::shared_ptr<QVEditToolButtonItem> button(qint64 tag, double x, const char* image, const char* selectImage = "",
                                             const char* name = "")
{
    auto item = QVEditToolButtonItem::create();
    item->setName(QString::fromLatin1(name));
    item->setTag(tag);
    // 20 high at y 10 centres the item in the strip's height of 40.
    item->setFrame(QRectF(x, 10, 20, 20));
    item->setImage(QString::fromLatin1(image));
    item->setSelectImage(QString::fromLatin1(selectImage));
    return item;
}

std::shared_ptr<QVEditToolPopButtonItem> popButton(qint64 tag, double x, const QStringList& titles, qint64 index)
{
    auto item = QVEditToolPopButtonItem::create();
    item->setTag(tag);
    item->setFrame(QRectF(x, 10, 80, 20));
    item->setItems(titles);
    item->setSelectIndex(index);
    return item;
}

} // namespace

QVPreviewPlayerToolView::QVPreviewPlayerToolView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setup();
}

QStringList QVPreviewPlayerToolView::toolModeTitles()
{
    return {QStringLiteral("移动"), QStringLiteral("裁剪")};
}

QStringList QVPreviewPlayerToolView::speedTitles()
{
    // The preview reads the rate from the leading digits, so each title has to begin with its
    // number.
    return {QStringLiteral("0.1 倍"), QStringLiteral("0.25 倍"), QStringLiteral("0.5 倍"),
            QStringLiteral("0.75 倍"), QStringLiteral("1 倍"), QStringLiteral("2 倍"),
            QStringLiteral("4 倍"), QStringLiteral("8 倍"), QStringLiteral("16 倍")};
}

QStringList QVPreviewPlayerToolView::zoomTitles()
{
    return {QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"),
            QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")};
}

QStringList QVPreviewPlayerToolView::aspectTitles()
{
    // The order carries meaning: the preview stores index + 1 as the aspect type, so new entries
    // belong at the end.
    return {QStringLiteral("1:1"), QStringLiteral("16:9"), QStringLiteral("9:16"), QStringLiteral("4:3"),
            QStringLiteral("3:4")};
}

QVEditToolItemList QVPreviewPlayerToolView::fetchItems()
{
    auto volume = QVEditToolVolumeItem::create();
    volume->setTag(kTagVolume);
    volume->setFrame(QRectF(472, 10, 20, 20));
    volume->setImage(QStringLiteral("ic_axis_sound_on"));
    volume->setMuteImage(QStringLiteral("ic_axis_sound_off"));
    volume->setVolume(1.0f);
    volume->setName(QStringLiteral("Volume"));
    // The x values leave a gap of 8: the first field ends at 8 + 80 = 88 and the next item starts
    // at 96. Changing one width means moving all items after it. The last arguments preselect the
    // first mode, "1 倍", "100%" and "16:9"; they set only what the fields show.
    return {popButton(kTagToolMode, 8, toolModeTitles(), 0),
            button(kTagPlay, 96, "ic_palyer_play_nor", "ic_palyer_stop_sel", "Play"),
            button(kTagFrameBack, 124, "ic_player_slowput_nor", "", "Previous Frame"),
            button(kTagFrameOn, 152, "ic_playrer_quickput_nor", "", "Next Frame"),
            popButton(kTagSpeed, 180, speedTitles(), 4),
            popButton(kTagZoom, 268, zoomTitles(), 3),
            popButton(kTagAspect, 356, aspectTitles(), 1),
            button(kTagScreenshot, 444, "ic_play_screenshot_nor", "", "Screenshot"),
            volume};
}

void QVPreviewPlayerToolView::setup()
{
    initUI();
}

void QVPreviewPlayerToolView::initUI()
{
    addToolView();
}

void QVPreviewPlayerToolView::addToolView()
{
    toolView_ = new QVEditToolView(fetchItems(), this);
    // Still null during construction; setDelegate repeats this once an owner registers.
    toolView_->setDelegate(delegate_);
    toolView_->setGeometry(rect());
    toolView_->show();
}

void QVPreviewPlayerToolView::setDelegate(QVEditToolViewDelegate* delegate)
{
    delegate_ = delegate;
    toolView_->setDelegate(delegate);
}

void QVPreviewPlayerToolView::setFrame(const QRect& frame)
{
    setGeometry(frame);
    // Qt delays the resize event of a hidden widget, so the tool view is sized directly.
    toolView_->setGeometry(rect());
}

void QVPreviewPlayerToolView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    toolView_->setGeometry(rect()); // follows the strip's width and height
}
