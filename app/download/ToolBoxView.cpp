/*
 * Lays out a panel at fixed coordinates, with a bordered card on the left and a heading over a
 * grid of tiles on the right, so nothing moves when the widget is resized. A left press inside the
 * card reaches the panel's own mousePressEvent, which calls showDownloadWindow. That method makes
 * the download window on first use and afterwards centres and raises the same one.
 */
#include "download/ToolBoxView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/widgets/LayerBackedView.h"
#include "download/DownloadShellSeam.h"
#include "download/ToolBoxDownloadWindow.h"

using app_detail::localizedString;

namespace {

// White text at the given opacity. The label lets mouse events through to the widget under it, so
// a press on the text counts as a press on the card.
QLabel* panelLabel(QWidget* parent, const QFont& font, double alpha)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(NSColorHexString::styleSheetColor(hexColor("#FFFFFF", alpha))));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

ToolBoxView::ToolBoxView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("toolBoxView"));
    // The object name selector keeps this background to the panel; a bare declaration would also
    // reach its child widgets.
    setStyleSheet(QStringLiteral("#toolBoxView { background-color: #29272E; }"));
    resize(836, 526);

    downloadView_ = new LayerBackedView(this);
    downloadView_->setBorder(1, hexColor("#000000", 0.3));
    downloadView_->setCornerRadius(7);
    downloadView_->setCursor(Qt::PointingHandCursor);
    downloadView_->setGeometry(30, 90, 320, 150);
    dotView_ = new LayerBackedView(downloadView_, hexColor("#0DD4C3"));
    dotView_->setCornerRadius(4);
    dotView_->setGeometry(20, 27, 8, 8);
    downloadTitleLabel_ = panelLabel(downloadView_, TextMeasurer::boldSystemFont(15), 1.0);
    downloadTitleLabel_->setText(localizedString("Video Download"));
    downloadTitleLabel_->setGeometry(36, 18, 260, 26);
    downloadTipLabel_ = panelLabel(downloadView_, TextMeasurer::systemFont(12), 0.6);
    downloadTipLabel_->setWordWrap(true);
    downloadTipLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    downloadTipLabel_->setText(localizedString("Download video files from YouTube, Facebook and more platforms. Copy video URL, then "
                                               "Paste URL to start downloading."));
    downloadTipLabel_->setGeometry(20, 54, 280, 80);
    // Leaves propagation on: a press the card does not handle goes up to this panel, where the hit
    // test is made.
    downloadView_->setAttribute(Qt::WA_NoMousePropagation, false);

    recommendLabel_ = panelLabel(this, TextMeasurer::boldSystemFont(15), 1.0);
    recommendLabel_->setText(localizedString("Quellix Series"));
    recommendLabel_->setGeometry(recommendFrame().x(), 50, 400, 26);

    DownloadShellSeam& seam = DownloadShellSeam::shared();
    for (int type = 0; type < 4; ++type) {
        // The hook may be unset or may return null; a plain tile then takes the slot, so tiles_
        // keeps one widget per type, in order.
        QWidget* tile = seam.recommendTile ? seam.recommendTile(type, this) : nullptr;
        if (!tile) {
            auto* plain = new LayerBackedView(this, hexColor("#36343D"));
            plain->setCornerRadius(7);
            tile = plain;
        }
        tile->setGeometry(tileFrame(type, recommendFrame()));
        tiles_ << tile;
    }
}

ToolBoxView::~ToolBoxView()
{
    // The QPointer is null if the window was already destroyed, and deleting null does nothing.
    delete downloadWindow_;
}

QWidget* ToolBoxView::downloadView() const
{
    return downloadView_;
}

QRect ToolBoxView::tileFrame(int index, const QRect& recommendFrame)
{
    const int x0 = recommendFrame.x();
    const int w = recommendFrame.width();
    const int h = recommendFrame.height();
    // Index 3 with the 210 x 150 template at x 380 is column 1, row 1: x = 380 + 240 = 620, y = 90
    // + 182 = 272. The template's own y is not used.
    return QRect(x0 + (index % 2) * (w + 30), 90 + (index / 2) * (h + 32), w, h);
}

void ToolBoxView::showDownloadWindow()
{
    // True again after the window has been destroyed, so a new one is made and titled.
    const bool first = !downloadWindow_;
    if (first) downloadWindow_ = ToolBoxDownloadWindow::window();
    QRect frame(0, 0, kWindowWidth, kWindowHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) frame.moveCenter(screen->availableGeometry().center());
    downloadWindow_->setGeometry(frame);
    if (first) downloadWindow_->setWindowTitle(localizedString("Download"));
    downloadWindow_->show();
    downloadWindow_->raise();
    downloadWindow_->activateWindow();
}

void ToolBoxView::mousePressEvent(QMouseEvent* event)
{
    // The event position and the card's geometry are both in this panel's coordinates, so they
    // compare directly.
    if (event->button() == Qt::LeftButton && downloadView_->geometry().contains(event->position().toPoint())) {
        showDownloadWindow();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
