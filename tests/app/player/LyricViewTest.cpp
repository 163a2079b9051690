// The lyric display: the line shown for a play time from lyrics or a subtitle document, fonts and colours,
// its place in the parent, lines set from a worker thread, and how it looks over a picture.
#include <gtest/gtest.h>

#include <thread>

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "app/player/LyricView.h"
#include "controls/rules/TextMeasurer.h"
#include "subtitle/IVFontDatabase.h"
#include "subtitle/IVSubtitle.h"

namespace {

// Leaves endTime out when end is 0 or less, and subString when subText is empty. So line(5.0, 0,
// "open end") holds just beginTime and string, which makes a line without an end.
QVariantMap line(double begin, double end, const QString& text, const QString& subText = QString())
{
    QVariantMap m{{QStringLiteral("beginTime"), begin}, {QStringLiteral("string"), text}};
    if (end > 0) m.insert(QStringLiteral("endTime"), end);
    if (!subText.isEmpty()) m.insert(QStringLiteral("subString"), subText);
    return m;
}

// The tests rely on these times: cue one covers 1 to 2 s, cue two 3 to 4 s, with a gap of one
// second between them. The second cue has an empty lower text, so a lower text left over from the
// first would show up.
std::shared_ptr<IVSubtitle> twoCues()
{
    auto doc = std::make_shared<IVSubtitle>();
    auto cues = std::make_shared<IVSubtitleItemList>();
    // Both tuples must deduce the same type for the braced list to work. The literals decay to
    // const char*, so the empty "" fits beside "first below".
    for (const auto& [start, end, text, sub] :
         {std::tuple{1.0, 2.0, "first", "first below"}, std::tuple{3.0, 4.0, "second", ""}}) {
        auto cue = std::make_shared<IVSubtitleItem>();
        cue->start = start;
        cue->end = end;
        cue->text = QString::fromUtf8(text);
        cue->subText = QString::fromUtf8(sub);
        cues->append(cue);
    }
    doc->setItems(cues);
    return doc;
}

// A picture to show the lines over.
class Picture : public QWidget {
protected:
    // The gradient runs from the top left corner to the bottom right one, dark to light, so the
    // text is seen against different tones.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor("#2B3A55"));
        g.setColorAt(0.6, QColor("#7A5C3E"));
        g.setColorAt(1, QColor("#D8C9A3"));
        p.fillRect(rect(), g);
    }
};

TEST(LyricViewTest, ShowsTheCueOfTheTimeAheadAndEmptiesBetweenCues)
{
    QWidget parent;
    parent.resize(400, 300);
    LyricView* view = LyricView::view(&parent);
    view->resize(400, 100);
    view->setSubtitle(twoCues());
    EXPECT_TRUE(view->lbl01()->text().isEmpty()); // nothing until a time is given

    // 0.85 is 0.15 s before the first cue starts, yet the cue is already chosen.
    view->setCurrentTime(0.85);
    EXPECT_EQ(view->lbl01()->text(), QStringLiteral("first"));
    EXPECT_EQ(view->lbl02()->text(), QStringLiteral("first below"));
    ASSERT_NE(view->subtitleItem(), nullptr);
    EXPECT_EQ(view->subtitleItem()->start, 1.0);

    // 2.7 lies in the gap, 0.3 s before the second cue, and that cue is chosen. Its lower text is
    // empty, so "first below" has to be cleared as well.
    view->setCurrentTime(2.7);
    EXPECT_EQ(view->lbl01()->text(), QStringLiteral("second"));
    EXPECT_TRUE(view->lbl02()->text().isEmpty());

    // Going back in time works too. 0.5 s ahead of the first cue is too early, so the item becomes
    // null and both labels empty, while the time itself is still stored.
    view->setCurrentTime(0.5);
    EXPECT_TRUE(view->lbl01()->text().isEmpty());
    EXPECT_TRUE(view->lbl02()->text().isEmpty());
    EXPECT_EQ(view->subtitleItem(), nullptr);
    EXPECT_EQ(view->currentTime(), 0.5);
}

TEST(LyricViewTest, LyricsShowAtOnceAndTheDocumentWins)
{
    LyricView view;
    view.resize(300, 80);
    view.setCurrentTime(1.5); // no lines yet: nothing is shown
    EXPECT_TRUE(view.lbl01()->text().isEmpty());

    // No setCurrentTime follows: setLyrics itself has to pick the line for the stored 1.5, which
    // lies within 1.0 to 2.0.
    view.setLyrics({line(1.0, 2.0, QStringLiteral("la"), QStringLiteral("la la")), line(5.0, 0, QStringLiteral("open end"))});
    EXPECT_EQ(view.lbl01()->text(), QStringLiteral("la")); // chosen for the stored time
    EXPECT_EQ(view.lbl02()->text(), QStringLiteral("la la"));
    ASSERT_TRUE(view.lyric().has_value());

    // 60 is long past the start at 5.0, but without an endTime the line stays up.
    view.setCurrentTime(60);
    EXPECT_EQ(view.lbl01()->text(), QStringLiteral("open end"));
    EXPECT_TRUE(view.lbl02()->text().isEmpty());

    // The lyrics are still set and "la" also covers 1.5, so "first" shows that the document is
    // preferred.
    view.setSubtitle(twoCues());
    view.setCurrentTime(1.5);
    EXPECT_EQ(view.lbl01()->text(), QStringLiteral("first"));
}

TEST(LyricViewTest, FontsTakeTheScaleAndUnknownNamesKeepTheLabelsFont)
{
    LyricView view;
    const IVFont arial = IVFontDatabase::fontWithName(QStringLiteral("ArialMT"), 30);
    ASSERT_FALSE(arial.isNull());
    // The scale goes first because setFont applies it: 30 points times 1.5 gives the 45 expected
    // below.
    view.setScale(1.5);
    view.setFont(arial);
    EXPECT_DOUBLE_EQ(TextMeasurer::points(view.font()), 45);
    EXPECT_EQ(view.font().family(), TextMeasurer::font(QStringLiteral("ArialMT"), 45).family());

    const QFont before = view.font();
    view.setFont(IVFont(QStringLiteral("NoSuchFace-Regular"), QString(), QString(), 30));
    EXPECT_EQ(view.font(), before);

    // The second line falls back to the first line's font.
    view.setSubFont(IVFont(QStringLiteral("NoSuchFace-Regular"), QString(), QString(), 12));
    EXPECT_EQ(view.subFont(), view.font());
    // Back to 1.0 before the font is set, so 12 points stay 12. At 1.5 they would become 18.
    view.setScale(1.0);
    view.setSubFont(IVFontDatabase::fontWithName(QStringLiteral("ArialMT"), 12));
    EXPECT_DOUBLE_EQ(TextMeasurer::points(view.subFont()), 12);
}

TEST(LyricViewTest, WithoutAColourTheSecondLineTakesTheFirstLinesColour)
{
    LyricView view;
    view.setColor(QColor("#FFCC00"));
    EXPECT_EQ(view.lbl01()->palette().color(QPalette::WindowText), QColor("#FFCC00"));
    EXPECT_EQ(view.lbl02()->palette().color(QPalette::WindowText), QColor("#FFCC00"));

    // The lower label is turned red first. It already has the upper label's colour, so without
    // this the call with nullopt would have nothing to change and the check would prove nothing.
    QPalette p = view.lbl02()->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    view.lbl02()->setPalette(p);
    view.setColor(std::nullopt);
    EXPECT_EQ(view.lbl01()->palette().color(QPalette::WindowText), QColor("#FFCC00"));
    EXPECT_EQ(view.lbl02()->palette().color(QPalette::WindowText), QColor("#FFCC00"));
}

TEST(LyricViewTest, PlacesItselfAtTheTopMiddleOrBottomOfItsParent)
{
    QWidget parent;
    parent.resize(500, 300);
    LyricView* view = LyricView::view(&parent);
    view->setGeometry(20, 7, 460, 100);
    EXPECT_EQ(view->alignmentType(), LyricView::AlignmentBottom);

    struct Place {
        qint32 type;
        int qtY;
    };
    // The parent is 300 high and the view 100, so the middle is (300 - 100) / 2 = 100, the top 0
    // and the bottom 200. The x and the size are kept. Bottom comes last, which is the frame the
    // unknown type must leave alone.
    for (const Place& c : {Place{1, 100}, Place{0, 0}, Place{2, 200}}) {
        view->setAlignmentType(c.type);
        EXPECT_EQ(view->geometry(), QRect(20, c.qtY, 460, 100)) << c.type;
    }
    view->setAlignmentType(7); // unknown: the frame stays
    EXPECT_EQ(view->geometry(), QRect(20, 200, 460, 100));

    // A new line re-places the view (here after the parent grew).
    view->setAlignmentType(1);
    // Type 1 has just moved the view to y 100. With the parent 500 high the middle is (500 - 100)
    // / 2 = 200, so reaching 200 shows that the view was placed anew.
    parent.resize(500, 500);
    view->setLyrics({line(0, 10, QStringLiteral("again"))});
    EXPECT_EQ(view->y(), 200);
}

TEST(LyricViewTest, LabelsMeasureTheirTextAndFollowTheWidth)
{
    LyricView view;
    view.resize(300, 120);
    EXPECT_EQ(view.labelHeightWithText(QString(), std::nullopt), 0);
    const double one = view.labelHeightWithText(QStringLiteral("word"), std::nullopt);
    EXPECT_GT(one, 0);
    const QString many = QStringLiteral("word ").repeated(40);
    EXPECT_GT(view.labelHeightWithText(many, std::nullopt), 2 * one); // wraps within the view's width

    // A width of 200 gives labels of 180. The view itself stays 300 wide, so a centred label
    // starts at (300 - 180) / 2 = 60.
    view.changeWidth(200);
    EXPECT_EQ(view.labelWidth(), 180);
    view.setLyric(line(0, 1, QStringLiteral("centred")));
    EXPECT_EQ(view.lbl01()->width(), 180);
    EXPECT_EQ(view.lbl01()->x(), 60);
    // The view is never shown, so isVisible() would be false for both labels. isVisibleTo() tells
    // whether a label would show along with the view.
    EXPECT_TRUE(view.lbl01()->isVisibleTo(&view));
    EXPECT_FALSE(view.lbl02()->isVisibleTo(&view)); // no second line
}

TEST(LyricViewTest, LinesSetFromAWorkerThreadAreShownOnTheMainThread)
{
    LyricView view;
    view.resize(300, 80);
    std::thread worker([&] {
        view.setLyrics({line(1.0, 3.0, QStringLiteral("from a worker"))});
        view.setCurrentTime(2.0);
    });
    worker.join();
    EXPECT_EQ(view.currentTime(), 2.0); // the choice ran on the worker
    // No event loop has run on this thread since the worker ended, so the queued change cannot
    // have reached the labels yet.
    EXPECT_TRUE(view.lbl01()->text().isEmpty()); // the labels wait for the main queue
    EXPECT_TRUE(QVTest::waitUntil([&] { return view.lbl01()->text() == QStringLiteral("from a worker"); }));

    // A view gone before its queued change runs is left alone.
    auto* doomed = new LyricView;
    std::thread late([doomed] { doomed->setLyric(line(0, 1, QStringLiteral("late"))); });
    late.join();
    delete doomed;
    // The join above makes sure the change is queued before the view is deleted. Running the loop
    // now gives that change its chance to run and to touch the deleted view, if it would.
    QVTest::pumpFor(20);
}

TEST(LyricViewTest, ScreenshotOverAPicture)
{
    Picture picture;
    picture.resize(480, 270);
    LyricView* view = LyricView::view(&picture);
    view->setGeometry(0, 0, 480, 80);
    // Moves the view from the top to y 270 - 80 = 190.
    view->setAlignmentType(LyricView::AlignmentBottom);
    view->setFont(IVFontDatabase::fontWithName(QStringLiteral("Arial-BoldMT"), 22));
    view->setSubFont(IVFontDatabase::fontWithName(QStringLiteral("ArialMT"), 16));
    view->setLyrics({line(0, 5, QStringLiteral("Over the hills and far away"), QStringLiteral("Second line, a translation"))});
    view->setCurrentTime(1);
    picture.show();
    const QImage shot = view->screenShotImage();
    // The image is measured in device pixels and the view in logical ones: at a ratio of 2 the 480
    // x 80 view gives 960 x 160.
    EXPECT_EQ(shot.size(), view->size() * shot.devicePixelRatio());
    const QVTest::WidgetGrab grab = QVTest::grabWidget(picture, QStringLiteral("player"), QStringLiteral("lyric_view"));
    EXPECT_TRUE(grab.ok());
}

} // namespace
