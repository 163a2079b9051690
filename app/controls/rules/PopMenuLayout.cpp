/*
 * Measures a pop-up menu's rows and headers, stacks their frames and picks where the menu opens.
 * layout walks the list once to find the total width and height, then places the frames from the
 * top down, since each frame needs those totals. place works apart from it, on desktop rectangles,
 * and takes the menu's size and first row height as arguments.
 */
#include "controls/rules/PopMenuLayout.h"

#include <algorithm>

#include "controls/rules/TextMeasurer.h"

namespace {

// The text's size within a width limit; a limit that leaves no room measures one line without one.
QSizeF measure(const QString& text, const QFont& font, double limit)
{
    if (text.isEmpty()) return {0, 0};
    return TextMeasurer::shared().boundingSize(text, font, limit > 0 ? limit : TextMeasurer::kUnbounded);
}

double textLimit(bool needImage, double maxWidth)
{
    // These are the amounts rowSize adds back: with a budget of 400 and an image, text that keeps
    // to its limit of 325 gives a row no wider than 400.
    return maxWidth - (needImage ? 75.0 : 50.0);
}

} // namespace

QFont PopMenuLayout::titleFont()
{
    return TextMeasurer::font(QStringLiteral("Helvetica Neue"), 14);
}

QFont PopMenuLayout::subTitleFont()
{
    return TextMeasurer::font(QStringLiteral("Helvetica Neue"), 12);
}

QSizeF PopMenuLayout::rowSize(const QString& title, const QString& subTitle, bool needImage, double maxWidth)
{
    const double limit = textLimit(needImage, maxWidth);
    const QSizeF titleSize = measure(title, titleFont(), limit);
    const QSizeF subSize = measure(subTitle, subTitleFont(), limit);
    const float width = 50.0f + static_cast<float>(std::max(titleSize.width(), subSize.width())) + (needImage ? 25.0f : 0.0f);
    // The title's measured height is not used, so only a subtitle makes a row taller. rowHeight
    // must follow the same rule, because layout sums these heights into the total but cuts the row
    // frames with rowHeight.
    float height = static_cast<float>(kRowHeight);
    if (subSize.height() > 0) height += static_cast<float>(kSubTitleGap + subSize.height());
    return {width, height};
}

double PopMenuLayout::rowHeight(const QString& subTitle, bool needImage, double maxWidth)
{
    if (subTitle.isEmpty()) return kRowHeight;
    return kRowHeight + measure(subTitle, subTitleFont(), textLimit(needImage, maxWidth)).height() + kSubTitleGap;
}

double PopMenuLayout::headerWidth(const QString& title, double maxWidth)
{
    return static_cast<float>(35.0 + measure(title, subTitleFont(), maxWidth - 35.0).width());
}

bool PopMenuLayout::groupHasHeader(const MenuDictionary& group)
{
    return group && group->contains(QLatin1String(kMenuGroupTitleKey)) && !PopMenuKeys::subItems(group).isEmpty();
}

PopMenuLayout::Layout PopMenuLayout::layout(const MenuList& items, double maxWidth)
{
    Layout result;
    float w = 0;
    float h = static_cast<float>(kMargins);
    auto itemSize = [maxWidth](const MenuDictionary& item) {
        return rowSize(PopMenuKeys::text(item, kMenuItemTitleKey), PopMenuKeys::text(item, kMenuItemSubTitleKey),
                       !PopMenuKeys::text(item, kMenuItemImageKey).isEmpty(), maxWidth);
    };
    // Holds one entry for each false in headerBefore. The placing pass relies on that, as it
    // advances its row index only on rows; append to both lists together.
    QList<double> rowHeights;
    QList<bool> headerBefore; // per entry of the placing pass: a header (true) or a row (false)
    for (const MenuDictionary& entry : items) {
        if (PopMenuKeys::isGroup(entry)) {
            if (groupHasHeader(entry)) {
                w = std::max(w, static_cast<float>(headerWidth(PopMenuKeys::text(entry, kMenuGroupTitleKey), maxWidth)));
                h += static_cast<float>(kHeaderHeight);
                headerBefore.append(true);
            }
            for (const MenuDictionary& item : PopMenuKeys::subItems(entry)) {
                const QSizeF s = itemSize(item);
                w = std::max(w, static_cast<float>(s.width()));
                h += static_cast<float>(s.height());
                rowHeights.append(rowHeight(PopMenuKeys::text(item, kMenuItemSubTitleKey),
                                            !PopMenuKeys::text(item, kMenuItemImageKey).isEmpty(), maxWidth));
                headerBefore.append(false);
            }
        } else {
            // A null entry also comes here, since isGroup is false for it, and takes a blank row
            // 50 wide and 35 high.
            const QSizeF s = itemSize(entry);
            w = std::max(w, static_cast<float>(s.width()));
            h += static_cast<float>(s.height());
            rowHeights.append(rowHeight(PopMenuKeys::text(entry, kMenuItemSubTitleKey),
                                        !PopMenuKeys::text(entry, kMenuItemImageKey).isEmpty(), maxWidth));
            headerBefore.append(false);
        }
    }
    result.width = w;
    result.height = h;
    result.visibleHeight = std::min<double>(h, kMaxVisibleHeight);

    // With y-up frames the first entry has the highest y. A header and two plain rows give h = 15
    // + 30 + 35 + 35 = 115; y starts at 108, the header spans 78 to 108, the rows 43 to 78 and 8
    // to 43, which leaves the bottom margin of 8.
    double y = h - kTopMargin;
    qsizetype row = 0;
    for (bool header : headerBefore) {
        if (header) {
            result.headers.append(QRectF(0, y - kHeaderHeight, w, kHeaderHeight));
            y -= kHeaderHeight;
        } else {
            const double r = rowHeights.at(row++);
            result.rows.append(QRectF(0, y - r, w, r));
            y -= r;
        }
    }
    return result;
}

QRectF PopMenuLayout::place(const QRectF& anchor, const QRectF& screen, const QSizeF& menuSize, bool needCover,
                            double firstRowHeight)
{
    QRectF m(QPointF(0, 0), menuSize);
    m.setWidth(std::max(menuSize.width(), anchor.width()));
    float offset = 0;
    // The offset is negative, so a menu below the anchor moves up. For an anchor at y 500, 20
    // high, a first row of 35 and a menu of 115, it is -35: the menu spans 420 to 535 and its
    // first row 493 to 528, centred within half a point of the anchor's 510.
    if (needCover)
        offset = -static_cast<float>((kMargins + firstRowHeight) / 2.0 + anchor.height() / 2.0);
    // Against the anchor's own screen: its bottom and right edges, wherever it stands on the desktop.
    if (anchor.y() > screen.y() + m.height() + offset)
        m.moveTo(anchor.x(), anchor.y() - m.height() - offset);
    else
        m.moveTo(anchor.x(), anchor.y() + anchor.height() + offset);
    // An anchor from 1300 to 1400 with a 200-wide menu on a screen ending at 1440 would reach
    // 1500, so the menu starts at 1200 instead.
    if (m.x() + m.width() > screen.x() + screen.width()) m.moveLeft(anchor.x() + anchor.width() - m.width());
    return m;
}
