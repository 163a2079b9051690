// The pop-up menu's measuring, layout and placement rules with fixed text metrics.
#include <gtest/gtest.h>

#include "controls/rules/PopMenuLayout.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/BasePopMenuTopCell.h"
#include "controls/widgets/PopMenu.h"

namespace {

// 14-point titles advance 7 points a character and are 17.5 high; 12-point subtitles 6 and 15.
std::unique_ptr<ScopedTextMeasurer> fixedMetrics()
{
    return std::make_unique<ScopedTextMeasurer>(std::make_unique<FixedTextMeasurer>(0.5, 1.25));
}

MenuDictionary item(const QString& title, const QString& sub = QString(), const QString& image = QString())
{
    return PopMenu::itemForTitle(title, sub, false, image);
}

TEST(PopMenuLayout, RowAndHeaderSizes)
{
    auto metrics = fixedMetrics();
    struct Case {
        QString title, sub;
        bool image;
        double budget;
        QSizeF expected;
    };
    const Case cases[] = {
        {QStringLiteral("abcd"), {}, false, 400, {78, 35}},                         // 50 + 28
        {QStringLiteral("abcd"), {}, true, 400, {103, 35}},                         // + 25 for the image
        {QStringLiteral("ab"), QStringLiteral("abcdefgh"), false, 400, {98, 53}},   // the subtitle is wider: 48
        {QString(), {}, false, 400, {50, 35}},                                      // no title
        // A budget of 100 leaves 50 points: "aaaaaaaaaa" (70) breaks into two lines of 7 characters at most.
        {QStringLiteral("t"), QStringLiteral("aaaa aaaa"), false, 100, {74, 35 + 3 + 30}},
        // An unset budget measures one line without a limit.
        {QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("aaaa aaaa"), false, 0, {50 + 182, 53}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopMenuLayout::rowSize(c.title, c.sub, c.image, c.budget), c.expected) << qPrintable(c.title);
    EXPECT_EQ(BasePopMenuCell::sizeForTitle(QStringLiteral("abcd")), QSizeF(78, 35));
    EXPECT_EQ(PopMenuLayout::rowHeight(QStringLiteral("x"), false, 400), 53);
    EXPECT_EQ(PopMenuLayout::rowHeight(QString(), false, 400), 35);
    EXPECT_FLOAT_EQ(BasePopMenuTopCell::widthForTitle(QStringLiteral("Video")), 35 + 30);
    EXPECT_FLOAT_EQ(BasePopMenuTopCell::widthForTitle(QString()), 35);
}

TEST(PopMenuLayout, HeightsFramesAndScrolling)
{
    auto metrics = fixedMetrics();
    const PopMenuLayout::Layout empty = PopMenuLayout::layout({}, 0);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 15);
    EXPECT_EQ(empty.visibleHeight, 15);
    EXPECT_TRUE(empty.rows.isEmpty());

    // Rows stack down from 7 below the top of the row area (y-up).
    const PopMenuLayout::Layout flat = PopMenuLayout::layout({item(QStringLiteral("abcd")), item(QStringLiteral("ab"), QStringLiteral("s"))}, 400);
    EXPECT_EQ(flat.height, 15 + 35 + 53);
    EXPECT_EQ(flat.width, 78);
    ASSERT_EQ(flat.rows.size(), 2);
    EXPECT_EQ(flat.rows[0], QRectF(0, 61, 78, 35));
    EXPECT_EQ(flat.rows[1], QRectF(0, 8, 78, 53));

    // Five groups with headers (30 each) over seven rows: exactly 410 shows everything.
    auto groups = [](int subtitled) {
        MenuList list;
        for (int g = 0; g < 5; ++g) {
            MenuList items{item(QStringLiteral("r"))};
            if (g == 0) items << item(QStringLiteral("r")) << item(QStringLiteral("r"));
            if (g < subtitled) items.first() = item(QStringLiteral("r"), QStringLiteral("s"));
            list << PopMenu::groupForGroupTitle(QStringLiteral("G%1").arg(g), items);
        }
        return list;
    };
    const PopMenuLayout::Layout exact = PopMenuLayout::layout(groups(0), 400);
    EXPECT_EQ(exact.height, 410);
    EXPECT_EQ(exact.visibleHeight, 410);
    EXPECT_FALSE(exact.scrolls());
    EXPECT_EQ(exact.headers.size(), 5);
    EXPECT_EQ(exact.headers[0], QRectF(0, 410 - 7 - 30, exact.width, 30));
    EXPECT_EQ(exact.rows[0], QRectF(0, 410 - 7 - 30 - 35, exact.width, 35));
    // Four plain rows and two with a second line (53): 411 scrolls inside a 410 window.
    MenuList taller = groups(0);
    taller.removeFirst();
    taller.prepend(PopMenu::groupForGroupTitle(QStringLiteral("G0"), {item(QStringLiteral("r"), QStringLiteral("s")),
                                                                      item(QStringLiteral("r"), QStringLiteral("s"))}));
    const PopMenuLayout::Layout over = PopMenuLayout::layout(taller, 400);
    EXPECT_EQ(over.height, 411);
    EXPECT_EQ(over.visibleHeight, 410);
    EXPECT_TRUE(over.scrolls());

    // A group without items, or without a title entry, has no header.
    auto untitled = std::make_shared<QVariantMap>(*PopMenu::groupForGroupTitle(QStringLiteral("x"), {item(QStringLiteral("a"))}));
    untitled->remove(QLatin1String(kMenuGroupTitleKey));
    const PopMenuLayout::Layout bare =
        PopMenuLayout::layout({PopMenu::groupForGroupTitle(QStringLiteral("Empty"), {}), untitled}, 400);
    EXPECT_TRUE(bare.headers.isEmpty());
    EXPECT_EQ(bare.height, 15 + 35);
    // An empty title still gives a header.
    EXPECT_EQ(PopMenuLayout::layout({PopMenu::groupForGroupTitle(QString(), {item(QStringLiteral("a"))})}, 400).headers.size(), 1);
}

TEST(PopMenuLayout, PlacementAgainstTheAnchorsScreen)
{
    const QRectF screen(0, 0, 1920, 1080); // y-up
    const QSizeF menu(100, 85);
    struct Case {
        const char* name;
        QRectF anchor;
        QRectF screen;
        bool cover;
        double firstRow;
        QRectF expected;
    };
    const Case cases[] = {
        {"below", {200, 500, 80, 24}, screen, false, 35, {200, 415, 100, 85}},
        {"above near the bottom", {200, 50, 80, 24}, screen, false, 35, {200, 74, 100, 85}},
        {"right-aligned at the edge", {1880, 500, 30, 24}, screen, false, 35, {1810, 415, 100, 85}},
        {"widened to the anchor", {200, 500, 150, 24}, screen, false, 35, {200, 415, 150, 85}},
        // Cover: o = -((15 + 35) / 2 + 12) = -37; the first row's centre lands half a point above the anchor's.
        {"cover below", {200, 500, 80, 24}, screen, true, 35, {200, 452, 100, 85}},
        {"cover above", {200, 40, 80, 24}, screen, true, 35, {200, 27, 100, 85}},
        {"cover without rows", {200, 500, 80, 24}, screen, true, 0, {200, 434.5, 100, 85}},
        // A second screen to the right: its own right edge counts, not its width.
        {"second screen, room to the right", {3100, 500, 80, 24}, {1920, 0, 1280, 1024}, false, 35, {3100, 415, 100, 85}},
        {"second screen, at its edge", {3150, 500, 40, 24}, {1920, 0, 1280, 1024}, false, 35, {3090, 415, 100, 85}},
        // A screen stacked above the first: its own bottom counts.
        {"screen above, near its bottom", {200, 1100, 80, 24}, {0, 1080, 1920, 1080}, false, 35, {200, 1124, 100, 85}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopMenuLayout::place(c.anchor, c.screen, menu, c.cover, c.firstRow), c.expected) << c.name;
}

} // namespace
