/*
 * Supplies the look and the menu type of a drop-down field whose open and close behaviour sits in
 * PopViewBase. The base reaches this class through makeMenu(), itemFor() and layoutTitle(), and
 * the number of choices decides how the title and arrow are laid out.
 */
#include "controls/widgets/BasePopView.h"

#include <QLabel>
#include <QPushButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/PopMenu.h"
#include "controls/widgets/QNamedImageView.h"

namespace {

constexpr int kKitArrowSize = 10;

} // namespace

BasePopView::BasePopView(QWidget* parent)
    : PopViewBase(parent, DarkTheme::kDropDownBox.color(), DarkTheme::kDropDownBorder.color())
{
    titleLbl()->setFont(TextMeasurer::systemFont(DarkTheme::kSystemFontPoints));
    QPalette p = titleLbl()->palette();
    p.setColor(QPalette::WindowText, DarkTheme::kText.color());
    titleLbl()->setPalette(p);
    alignment_ = -1;
    // alignment_ must be set before this call, because layoutTitle() reads it.
    layoutTitle();
}

QRectF BasePopView::titleFrame(const QSizeF& size, qsizetype count)
{
    // A 100 by 30 field with three choices gives (5, 2.5, 81, 25); with one choice the width is
    // 90.
    return {5, (size.height() - 25) / 2, size.width() - (count < 2 ? 10 : 19), 25};
}

Qt::Alignment BasePopView::titleAlignment(qint64 alignment, qsizetype count)
{
    // -1 is resolved to a real number first, so the switch handles one set of values; an unknown
    // number falls back to left.
    if (alignment == -1) alignment = count < 2 ? 2 : 0;
    switch (alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3: return Qt::AlignJustify | Qt::AlignVCenter;
    case 4: return Qt::AlignLeading | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

BasePopView* BasePopView::openField()
{
    // Null when the open field is another kind of PopViewBase.
    return dynamic_cast<BasePopView*>(PopViewBase::openField());
}

PopMenu* BasePopView::popMenu() const
{
    // The unchecked cast relies on makeMenu() creating a PopMenu; an override must keep to that
    // type.
    return static_cast<PopMenu*>(menu());
}

PopMenuBase* BasePopView::makeMenu()
{
    return wireMenu(PopMenu::menu(this), this);
}

MenuDictionary BasePopView::itemFor(const QString& title, const QString& subTitle, bool check, const QString& image) const
{
    return PopMenu::itemForTitle(title, subTitle, check, image);
}

void BasePopView::layoutTitle()
{
    const QSizeF s(size());
    const qsizetype count = items().size();
    const QRectF frame = YUpGeometry::flipRect(titleFrame(s, count), s.height());
    titleLbl()->setGeometry(YUpGeometry::toQtRect(frame));
    titleLbl()->setAlignment(titleAlignment(alignment_, count));
    selectIV()->setGeometry(width() - 17, (height() - kKitArrowSize) / 2, kKitArrowSize, kKitArrowSize);
    selectIV()->setVisible(count >= 2);
}
