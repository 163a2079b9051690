/*
 * Shows one recommended app as two overlapping faces and swaps them as the pointer comes and goes.
 * Enter, move and leave events all end in setHovered, which keeps exactly one face visible. A left
 * release over the download button, while hovered, runs pushToAppstoreAction, which takes the page
 * and the event value from the model last given to setModel. installToolBoxTiles registers the
 * factory through which such tiles are made.
 */
#include "shell/campaign/RecommendDownloadView.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTextLayout>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QNamedImageView.h"
#include "download/DownloadShellSeam.h"
#include "services/AnalyticsClient.h"
#include "shell/campaign/CampaignSettings.h"

using app_detail::localizedString;

namespace {

QLabel* tileLabel(QWidget* parent, const QFont& font, double alpha)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(NSColorHexString::styleSheetColor(hexColor("#FFFFFF", alpha))));
    // Labels let the mouse through, so they do not take the events the tile needs for hovering and
    // clicking.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The text wrapped to `width`, cut after `maxLines` lines with the last shown line ending in an ellipsis.
QString wrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    // Lays the text out line by line only to find the break positions; the result is plain text
    // with line feeds, which the label shows without wrapping it itself.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width has to be set before the line's length is read, since it decides how much text
        // the line takes.
        line.setLineWidth(width);
        // The last permitted line is not taken from the layout. With maxLines 3, two lines are
        // stored, and when a third one begins its start is noted and the loop ends.
        if (lines.size() == maxLines - 1) {
            lastStart = line.textStart();
            more = true;
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // All the remaining text is treated as one line: simplified() turns inner line breaks into
    // spaces, and elidedText adds an ellipsis only if the text is wider than the width.
    if (more) lines << QFontMetrics(font).elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

RecommendDownloadView::RecommendDownloadView(QWidget* parent)
    : QWidget(parent)
{
    resize(kWidth, kHeight);
    // Without tracking, Qt sends move events only while a button is held down.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);

    showView_ = new LayerBackedView(this);
    showView_->setGeometry(rect());
    showView_->setCornerRadius(7);
    showView_->setBorder(1, hexColor("#000000", 0.3));
    appIcon_ = new QNamedImageView(showView_);
    appIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    appIcon_->setGeometry(16, 16, 48, 48);
    appIcon_->setScalesToFit(true);
    recommendTitleLabel_ = tileLabel(showView_, TextMeasurer::boldSystemFont(14), 1.0);
    recommendTitleLabel_->setGeometry(76, 28, kWidth - 76 - 12, 24);
    recommendTipLabel_ = tileLabel(showView_, TextMeasurer::systemFont(11), 0.6);
    recommendTipLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Three lines; a longer description ends in an ellipsis on the third (setTip).
    recommendTipLabel_->setGeometry(16, 76, kWidth - 32, 3 * recommendTipLabel_->fontMetrics().lineSpacing() + 2);

    // The second face is a sibling of the first with the same bounds, not its child, so either can
    // be hidden without the other.
    downloadBgView_ = new LayerBackedView(this, hexColor("#000000", 0.08));
    downloadBgView_->setGeometry(rect());
    downloadBgView_->setCornerRadius(7);
    hoverIcon_ = new QNamedImageView(downloadBgView_);
    hoverIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hoverIcon_->setGeometry((kWidth - 48) / 2, 22, 48, 48);
    hoverIcon_->setScalesToFit(true);
    downloadBtnView_ = new LayerBackedView(downloadBgView_, hexColor("#0DD4C3"));
    downloadBtnView_->setCornerRadius(4);
    // The button covers 178 by 36 pixels from 16,92, which leaves 22 below it in the 150-pixel
    // tile.
    downloadBtnView_->setGeometry(16, kHeight - 36 - 22, kWidth - 32, 36);
    downloadBtnView_->setCursor(Qt::PointingHandCursor);
    downloadLabel_ = tileLabel(downloadBtnView_, TextMeasurer::boldSystemFont(13), 1.0);
    downloadLabel_->setAlignment(Qt::AlignCenter);
    downloadLabel_->setGeometry(downloadBtnView_->rect());

    area_ = rect();
    // The starting visibility must agree with hovered_ being false, because setHovered does
    // nothing when the state is unchanged.
    downloadBgView_->hide();
    showView_->show();

    // Initial texts until setModel replaces them; model_ itself is not filled here.
    recommendTitleLabel_->setText(localizedString("Quellix Screen"));
    setTip(localizedString(
        "Super fast and easy-to-use screen and audio recorder, video editor, video converter and player software."));
    downloadLabel_->setText(localizedString("Download on Mac App Store"));
}

void RecommendDownloadView::installToolBoxTiles()
{
    // The factory gives each tile to the parent passed in, which then owns it. A negative type
    // becomes a huge number in the cast, falls outside the card table and yields a tile without
    // texts.
    DownloadShellSeam::shared().recommendTile = [](int type, QWidget* parent) -> QWidget* {
        auto* tile = new RecommendDownloadView(parent);
        tile->setModel(RecommendDownloadModel::modelWithType(static_cast<quint64>(type)));
        return tile;
    };
}

QWidget* RecommendDownloadView::showView() const { return showView_; }
QWidget* RecommendDownloadView::downloadBgView() const { return downloadBgView_; }
QWidget* RecommendDownloadView::downloadBtnView() const { return downloadBtnView_; }

void RecommendDownloadView::setModel(const RecommendDownloadModel& model)
{
    // The copy is kept because a press on the button reads the address and product key from it
    // later.
    model_ = model;
    appIcon_->setImageName(model_.iconName());
    hoverIcon_->setImageName(model_.iconName());
    recommendTitleLabel_->setText(model_.title());
    setTip(model_.desc());
    downloadLabel_->setText(model_.tip());
}

void RecommendDownloadView::setTip(const QString& text)
{
    // The tooltip holds the full text, since the label may show a shortened one. The label's font
    // and width (178) are used for wrapping, so both must be set before this is called.
    recommendTipLabel_->setToolTip(text);
    recommendTipLabel_->setText(wrappedLines(text, recommendTipLabel_->font(), recommendTipLabel_->width(), 3));
}

void RecommendDownloadView::pushToAppstoreAction()
{
    const QUrl page = CampaignSettings::httpsPage(model_.url());
    if (!page.isEmpty()) QDesktopServices::openUrl(page);
    // The event is sent whether or not a page was opened.
    const QVariantMap properties{{QStringLiteral("App"), model_.productKey()}};
    AnalyticsClient::shared().trackEvent(QStringLiteral("AddOn"), &properties);
}

void RecommendDownloadView::setHovered(bool hovered)
{
    // Moves arrive in quick succession; the faces are touched only when the state really changes.
    if (hovered == hovered_) return;
    hovered_ = hovered;
    downloadBgView_->setVisible(hovered);
    showView_->setVisible(!hovered);
}

void RecommendDownloadView::enterEvent(QEnterEvent* event)
{
    // Entering the widget is not enough: if the tile has been made larger than area_, the pointer
    // may be in the added part, where the resting face stays.
    setHovered(area_.contains(event->position().toPoint()));
    QWidget::enterEvent(event);
}

void RecommendDownloadView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(area_.contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void RecommendDownloadView::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void RecommendDownloadView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The button's geometry is relative to downloadBgView_, so it is shifted by that view's
    // position to match the event's tile coordinates. With the view at 0,0 the button takes x 16
    // to 193 and y 92 to 127, so a release at 20,100 counts and one at 20,80 goes on to QWidget.
    if (event->button() == Qt::LeftButton && hovered_ &&
        downloadBtnView_->geometry().translated(downloadBgView_->pos()).contains(at)) {
        pushToAppstoreAction();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
