#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "controls/rules/PopMenuKeys.h"

// The pop-up menu's measuring, layout and placement rules as plain functions, in y-up coordinates (points;
// content rectangles inside the menu's row area, screen rectangles on the y-up desktop). Text is measured
// with the shared TextMeasurer. Stateless; main thread (text measuring).
class PopMenuLayout {
public:
    static constexpr double kMargins = 15;           // above the first row (7) and below the last (8) together
    static constexpr double kTopMargin = 7;
    static constexpr double kHeaderHeight = 30;
    static constexpr double kRowHeight = 35;         // a row without a second line
    static constexpr double kSubTitleGap = 3;        // added above a second line's height
    static constexpr double kMaxVisibleHeight = 410;  // taller content scrolls
    static constexpr double kScrollDelay = 0.3;      // seconds before a tall menu scrolls to its first rows
    static constexpr double kDefaultBudget = 400;    // width budget of measuring without one

    static QFont titleFont();    // "Helvetica Neue" 14
    static QFont subTitleFont(); // "Helvetica Neue" 12, also header titles

    // The size a row needs: width 50 + the wider of title and subtitle (+ 25 with an image), height 35
    // (+ 3 + the subtitle's height). Texts are measured within the budget less 75 (image) or 50; a budget that
    // leaves no room (an unset one: 0) measures each text on one line without a limit.
    static QSizeF rowSize(const QString& title, const QString& subTitle, bool needImage, double maxWidth);
    // A row's height for its subtitle alone: 35, or 35 + the subtitle's measured height + 3.
    static double rowHeight(const QString& subTitle, bool needImage, double maxWidth);
    // A group header's width: 35 + its title measured within the budget less 35.
    static double headerWidth(const QString& title, double maxWidth);
    // A group shows a header when it has a title entry (also "") and at least one item.
    static bool groupHasHeader(const MenuDictionary& group);

    // The measuring and placing passes over a list. Frames are y-up inside the row area, which is `width`
    // wide and `height` high; the window shows `visibleHeight` of it.
    struct Layout {
        double width = 0;
        double height = kMargins;
        double visibleHeight = kMargins;
        QList<QRectF> headers; // in display order
        QList<QRectF> rows;    // in display order, across groups
        bool scrolls() const { return height > kMaxVisibleHeight; }
    };
    static Layout layout(const MenuList& items, double maxWidth);

    // Where the menu opens (y-up desktop coordinates): below the anchor when it fits above the bottom of the
    // anchor's screen, otherwise above it; right-aligned with the anchor when it would pass the screen's right
    // edge; at least as wide as the anchor. needCover moves it over the anchor so the first row (of height
    // firstRowHeight, 0 when there is none) lands centred on it.
    static QRectF place(const QRectF& anchor, const QRectF& screen, const QSizeF& menuSize, bool needCover,
                        double firstRowHeight);
};
