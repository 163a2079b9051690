// Text clips' attributes and measuring; runs under a GUI application (offscreen) for the font metrics.
#include <cmath>

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>

#include "model/QVAnimation.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"

namespace {

std::shared_ptr<QVTextSource> textClip(std::optional<QString> text)
{
    auto clip = QVSource::create<QVTextSource>();
    clip->setText(std::move(text));
    return clip;
}

} // namespace

TEST(QVTextSourceTest, AttributesFollowTheStyleAtTheScale)
{
    ASSERT_TRUE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    auto clip = textClip(QStringLiteral("Hello"));
    auto style = clip->textParameter();
    style->setTextFont(QStringLiteral("Liberation Serif"), 20);
    style->setTextColor(QColor(10, 20, 30));
    style->setKern(1.5);
    style->setTextAligment(2);
    style->setLineSpacing(4);
    style->setThickness(2);
    style->setOutlineColor(QColor());
    style->setTextAttributed(2);

    const QVTextAttributes a = clip->fetchAtttributeWithScale(2);
    EXPECT_EQ(a.foregroundColor, QColor(10, 20, 30));
    EXPECT_EQ(a.kern, 1.5);
    EXPECT_EQ(a.font.family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(a.font.pointSizeF(), 40);
    EXPECT_EQ(a.alignment, 2);
    EXPECT_EQ(a.qtAlignment(), Qt::AlignHCenter);
    EXPECT_TRUE(a.lineBreakByCharacters);
    EXPECT_EQ(a.lineSpacing, 4);
    EXPECT_DOUBLE_EQ(a.strokeWidth, -0.6);
    EXPECT_EQ(a.strokeColor, QColor(Qt::transparent)); // no outline colour: clear
    EXPECT_EQ(a.underlineStyle, QStringLiteral("1"));

    // Only 2 underlines; a style without a font draws the default family at 18 x scale.
    style->setTextAttributed(1);
    style->setTextFont(std::nullopt, 0);
    const QVTextAttributes b = clip->fetchAtttributeWithScale(0.5);
    EXPECT_EQ(b.underlineStyle, QStringLiteral("0"));
    EXPECT_EQ(b.font.pointSizeF(), 9);
    EXPECT_EQ(b.font.family(), QVTextParameter::kDefaultFontName);
    EXPECT_EQ(clip->fetchAtttribute().font.pointSizeF(), 18);
}

TEST(QVTextSourceTest, MeasuringWrapsBetweenCharactersInsideTheSize)
{
    auto clip = textClip(QStringLiteral("MMMMMMMMMMMMMMMMMMMM"));
    clip->textParameter()->setTextFont(QStringLiteral("Liberation Sans"), 20);
    const QVTextAttributes a = clip->fetchAtttribute();
    const QFontMetricsF metrics(a.drawingFont());
    const double line = metrics.height() + metrics.leading();

    // Unwrapped: one line as wide as the text.
    const QSizeF one = clip->textSize();
    EXPECT_EQ(one.width(), std::ceil(metrics.horizontalAdvance(*clip->text())) + 1);
    EXPECT_NEAR(one.height(), std::ceil(line) + 1, 1.0);
    // Inside a box a quarter as wide, the word breaks between letters into several lines, none wider.
    const QSizeF wrapped = clip->textSize(QSizeF(one.width() / 4, 10000));
    EXPECT_LE(wrapped.width(), std::ceil(one.width() / 4) + 1);
    EXPECT_GE(wrapped.height(), 4 * line);
    // Line spacing adds between lines; scale grows the size.
    clip->textParameter()->setLineSpacing(10);
    EXPECT_NEAR(clip->textSize(QSizeF(one.width() / 4, 10000)).height() - wrapped.height(),
                10 * (std::round(wrapped.height() / line) - 1), 2.0);
    EXPECT_GT(clip->textSizeWithScale(2).width(), one.width() * 1.8);

    // No text measures as a single space; no text at all for the class operation gives 1 x 1.
    const QSizeF space = textClip(std::nullopt)->textSize();
    EXPECT_GT(space.width(), 1);
    EXPECT_EQ(QVTextSource::calculateRowHeight(std::nullopt, a, QSizeF(100, 100)), QSizeF(1, 1));
    // Sizes beyond what the layout can hold are held at its limit, never overflowing.
    const QSizeF huge = QVTextSource::calculateRowHeight(QStringLiteral("x"), a, QSizeF(1e300, NAN));
    EXPECT_TRUE(std::isfinite(huge.width()) && std::isfinite(huge.height()));
}

TEST(QVTextSourceTest, AttributedStringShowsTheTypewriterPrefix)
{
    auto clip = textClip(QStringLiteral("abcde"));
    clip->setDuration(4);
    clip->textParameter()->setTextColor(QColor(Qt::red));
    const auto plain = clip->attributedStringForTime(1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, QStringLiteral("abcde"));
    EXPECT_EQ(plain->attributes.foregroundColor, QColor(Qt::red));

    auto typewriter = QVAnimation::create();
    typewriter->setAnimationType(QVAnimation::kKindSpecialText);
    typewriter->setSpecialTextType(QVAnimation::kTypewriter);
    typewriter->setSpecialTextDuration(2);
    clip->setAnimation(typewriter);
    const struct {
        double time;
        const char* shown;
    } cases[] = {{0, ""}, {0.4, "a"}, {1, "abc"}, {2, "abcde"}, {3, "abcde"}};
    for (const auto& c : cases) {
        const auto s = clip->attributedStringForTime(c.time);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->text, QString::fromLatin1(c.shown)) << c.time;
        EXPECT_EQ(s->attributes.foregroundColor, QColor(Qt::red));
    }
    EXPECT_FALSE(QVSource::create()->attributedStringForTime(1));
}
