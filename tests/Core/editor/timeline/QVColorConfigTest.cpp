/*
 * Compares the shared colour table with fixed values, by role name and by line number. Some roles
 * are checked against a literal colour and one against another role it has to match. The table is
 * a single object for the whole process, so whatever a test stores in it must be put back.
 */
#include "Core/editor/QVColorConfig.h"

#include <gtest/gtest.h>

namespace {

// Alpha is given as a fraction through setAlphaF, because QColor keeps more than 8 bits per
// channel. A byte such as 178 for 0.7 would not compare equal.
QColor rgba(int r, int g, int b, double a = 1.0) {
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

TEST(QVColorConfigTest, PaletteAndRoles) {
    QVColorConfig& t = QVColorConfig::config();
    EXPECT_EQ(&t, &QVColorConfig::config());
    struct Case {
        const char* name;
        QColor value, expected;
    };
    const Case cases[] = {
        {"mainColor", t.mainColor(), rgba(0xC0, 0x4C, 0xF8)},
        {"mainBackgroundColor", t.mainBackgroundColor(), rgba(0x17, 0x17, 0x17)},
        {"backgroundColor9", t.backgroundColor9(), rgba(0, 0, 0, 0.7)},
        {"backgroundColor12", t.backgroundColor12(), rgba(0xFF, 0x4A, 0x68, 0.3)},
        {"lineColor2", t.lineColor2(), rgba(255, 255, 255, 0.87)},
        {"lineColor14", t.lineColor(14), rgba(0x69, 0x66, 0x77)},
        {"trackStickerBG", t.trackStickerBG(), t.trackEffectBG()},
        {"trackMosaicLine", t.trackMosaicLine(), rgba(0xFF, 0x4A, 0x68)},
        {"trackMosaicBG", t.trackMosaicBG(), rgba(0xFF, 0x4A, 0x68, 0.3)},
        {"exportHighColor", t.exportHighColor(), rgba(255, 255, 255, 0.87)},
        {"previewAspectTitleColor", t.previewAspectTitleColor(), rgba(255, 255, 255, 0.87)},
        {"progressViewBackgroundColor", t.progressViewBackgroundColor(), rgba(255, 255, 255, 0.49)},
        {"trackVideoBG", t.trackVideoBG(), rgba(148, 76, 248)},
        {"trackVideoLine", t.trackVideoLine(), rgba(0xC0, 0x4C, 0xF8)},
        {"trackSpecialFilterBG", t.trackSpecialFilterBG(), rgba(61, 57, 109)},
        {"trackSpecialFilterLine", t.trackSpecialFilterLine(), rgba(0x76, 0x6A, 0xFF)},
        {"trackSelectedColor", t.trackSelectedColor(), rgba(0x2F, 0x2F, 0x2F)},
        {"trackLineBG1", t.trackLineBG1(), rgba(49, 49, 49)},
        {"trackSpeedTitle", t.trackSpeedTitle(), rgba(0xFF, 0xBB, 0x55)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
    // Number 14 still has a colour, while 15 is past the end and gives an invalid QColor instead
    // of a fallback.
    EXPECT_FALSE(t.lineColor(15).isValid());
}

// These colours have no built-in value and read as invalid until someone sets them.
TEST(QVColorConfigTest, StoredColoursStartEmpty) {
    QVColorConfig& t = QVColorConfig::config();
    EXPECT_FALSE(t.titleColor4().isValid());
    EXPECT_FALSE(t.titleColor5().isValid());
    EXPECT_FALSE(t.backgroundColor10().isValid());
    t.setBackgroundColor10(QColor(1, 2, 3));
    EXPECT_EQ(t.backgroundColor10(), QColor(1, 2, 3));
    // Storing an invalid colour restores the empty state; otherwise a repeated run in the same
    // process would fail at the first checks.
    t.setBackgroundColor10(QColor());
    // No GUI application here: the appearance reads as light.
    EXPECT_FALSE(t.isDarkMode());
}

}  // namespace
