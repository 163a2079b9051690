/*
 * Supplies the editor's look and its menu type to the drop-down field that PopViewBase runs. The
 * overrides create the menu, build its entries, set its height cap and show the chosen title.
 * Font, colour and alignment meet in applyLabelStyle(), and layoutTitle() runs it before
 * setTitle() because the label's frame is measured with the label's font.
 */
#include "app/editor/pop/QVBasePopView.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

#include "app/editor/pop/QVPopMenu.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/QNamedImageView.h"

namespace {

constexpr double kEditorFieldFontPoints = 13;
constexpr int kEditorArrowSize = 10;

Qt::Alignment editorAlignment(qint64 alignment)
{
    switch (alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3: return Qt::AlignJustify | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

QVBasePopView::QVBasePopView(QWidget* parent) : PopViewBase(parent, QColor(), QColor())
{
    alignment_ = 2;
    applyLabelStyle();
    resize(120, 24);
}

QVBasePopView* QVBasePopView::openField()
{
    return dynamic_cast<QVBasePopView*>(PopViewBase::openField());
}

QVPopMenu* QVBasePopView::popMenu() const
{
    // The cast holds because makeMenu() builds a QVPopMenu; an override making another kind would
    // break it.
    return static_cast<QVPopMenu*>(menu());
}

PopMenuBase* QVBasePopView::makeMenu()
{
    return wireMenu(QVPopMenu::menu(this), this);
}

MenuDictionary QVBasePopView::itemFor(const QString& title, const QString& subTitle, bool check, const QString& image) const
{
    return QVPopMenu::itemForTitle(title, subTitle, check, image);
}

void QVBasePopView::prepareMenu(PopMenuBase& menu)
{
    static_cast<QVPopMenu&>(menu).setMaxHeight(maxHeight_);
}

quint64 QVBasePopView::selectableIndex(quint64 index) const
{
    // With three items an index of 7 becomes 2. With none, size() - 1 is -1, which turns into the
    // largest quint64, so the index comes back unchanged.
    return std::min(index, static_cast<quint64>(items().size() - 1));
}

void QVBasePopView::setTitle(const QString& title)
{
    titleLbl()->setText(title);
    // An empty title is measured as a space so that the label keeps the height of a text line.
    const QString measured = title.isEmpty() ? QStringLiteral(" ") : title;
    const double h = TextMeasurer::shared().size(measured, titleLbl()->font()).height();
    // In a 120 by 24 field with text 16 high this is (3, 5, 105, 16) y-up, which puts the label's
    // top at 3 in Qt's coordinates.
    titleFrame_ = QRectF(3, (height() - h) / 2 + 1, width() - 15, h);
    titleLbl()->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(titleFrame_, height())));
}

QString QVBasePopView::title() const
{
    return titleLbl()->text();
}

void QVBasePopView::layoutTitle()
{
    applyLabelStyle();
    selectIV()->setGeometry(width() - kEditorArrowSize - 4, (height() - kEditorArrowSize) / 2, kEditorArrowSize,
                            kEditorArrowSize);
    setTitle(titleLbl()->text());
}

void QVBasePopView::enabledChanged()
{
    if (isEnabled()) {
        // Qt deletes the installed effect when it is replaced or cleared, so each disabling makes
        // a new one.
        contentView()->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(contentView());
    effect->setOpacity(0.5);
    contentView()->setGraphicsEffect(effect);
}

void QVBasePopView::changeEvent(QEvent* event)
{
    PopViewBase::changeEvent(event);
    // A font set on the field (QWidget::setFont) is the title's; the label keeps its own until then.
    if (event->type() == QEvent::FontChange) layoutTitle();
}

void QVBasePopView::setAlignment(qint64 alignment)
{
    alignment_ = alignment;
    titleLbl()->setAlignment(editorAlignment(alignment));
}

void QVBasePopView::setTextColor(const QColor& color)
{
    textColor_ = color;
    applyLabelStyle();
}

void QVBasePopView::applyLabelStyle()
{
    titleLbl()->setAlignment(editorAlignment(alignment_));
    // WA_SetFont tells a font given to the field itself from an inherited one, which does not
    // replace the default.
    titleLbl()->setFont(testAttribute(Qt::WA_SetFont) ? font() : TextMeasurer::systemFont(kEditorFieldFontPoints));
    QPalette palette = titleLbl()->palette();
    palette.setColor(QPalette::WindowText, textColor_ ? *textColor_ : QColor(255, 255, 255, qRound(0.87 * 255)));
    titleLbl()->setPalette(palette);
}
