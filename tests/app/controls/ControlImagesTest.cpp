// Named images at 1x and 2x, and the image helpers: resize, nine- and three-part stretches, paths.
#include <QPainter>

#include "controls/rules/QJBezierPath.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/theme/ControlImageNames.h"
#include "controls/theme/ControlImages.h"
#include "controls/theme/NSImageMac.h"

namespace {

// Counts the warnings of the image lookup while alive.
class WarningCounter {
public:
    // Qt takes a plain function as handler, which is why the count is static. It is not reset
    // here, so a test sets it to 0 itself. The handler does not pass messages on, so other output
    // is silent while an object of this class lives.
    WarningCounter() { previous_ = qInstallMessageHandler(&WarningCounter::handler); }
    // Putting the former handler back in the destructor also covers a test that leaves early
    // through a failed ASSERT.
    ~WarningCounter() { qInstallMessageHandler(previous_); }
    static inline int warnings = 0;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The category may be null and is tested first. Wrapping it in a QByteArray compares the
        // characters; a bare == would compare two pointers.
        if (type == QtWarningMsg && context.category && QByteArray(context.category) == "quellix.controls.images")
            ++warnings;
        (void)message;
    }
    QtMessageHandler previous_;
};

// Walks the table of names and holds the picture files against it: the 1x picture has the listed
// size, the 2x one has twice the pixels and a ratio of 2, so both cover the same area in points.
// An entry added to the table needs both files to pass.
TEST(ControlImages, EveryNamedImageHasBothScalesAndIsFoundWithOrWithoutAnExtension)
{
    for (const ControlImageName& entry : kControlImageNames) {
        const QString name = QString::fromLatin1(entry.name);
        SCOPED_TRACE(entry.name);
        const QImage one = ControlImages::image(name, 1);
        const QImage two = ControlImages::image(name, 2);
        ASSERT_FALSE(one.isNull());
        ASSERT_FALSE(two.isNull());
        EXPECT_EQ(one.size(), QSize(entry.width, entry.height));
        EXPECT_EQ(two.size(), QSize(entry.width * 2, entry.height * 2));
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        EXPECT_EQ(two.deviceIndependentSize(), one.deviceIndependentSize());
        // Something is drawn: not every pixel transparent.
        const QImage argb = two.convertToFormat(QImage::Format_ARGB32);
        // The flag stands in both loop conditions, so the scan ends at the first pixel that is not
        // fully transparent.
        bool drawn = false;
        for (int y = 0; y < argb.height() && !drawn; ++y)
            for (int x = 0; x < argb.width() && !drawn; ++x) drawn = qAlpha(argb.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(ControlImages::pathForName(name, 2).endsWith(QLatin1String("@2x.png")));
    }
    const QString plain = ControlImages::pathForName(QStringLiteral("edit_ic_right_white"));
    EXPECT_FALSE(plain.isEmpty());
    // The extension asked for does not choose the file: "pdf" as an argument, ".pdf" or ".png" in
    // the name and no extension at all lead to the same path.
    EXPECT_EQ(ControlImages::pathForName(QStringLiteral("edit_ic_right_white"), 1, QStringLiteral("pdf")), plain);
    EXPECT_EQ(ControlImages::pathForName(QStringLiteral("edit_ic_right_white.pdf")), plain);
    EXPECT_EQ(ControlImages::pathForName(QStringLiteral("edit_ic_right_white.png")), plain);
    EXPECT_EQ(ControlImages::pixmap(QStringLiteral("btn_close_hover"), 2.0).devicePixelRatio(), 2.0);
    EXPECT_EQ(ControlImages::pixmap(QStringLiteral("btn_close_hover"), 1.0).devicePixelRatio(), 1.0);
    EXPECT_FALSE(ControlImages::icon(QStringLiteral("app_icon")).isNull());
}

// A missing picture is no hard failure: callers get an empty image, pixmap or icon. Four calls ask
// for the same name, one of them with ".pdf" added, and together they may log one warning.
TEST(ControlImages, AMissingNameGivesAnEmptyImageAndOneWarning)
{
    WarningCounter counter;
    // The count is shared by all objects of the class and could still hold an earlier test's
    // warnings.
    WarningCounter::warnings = 0;
    EXPECT_TRUE(ControlImages::image(QStringLiteral("no_such_picture")).isNull());
    EXPECT_TRUE(ControlImages::pixmap(QStringLiteral("no_such_picture"), 2.0).isNull());
    EXPECT_TRUE(ControlImages::icon(QStringLiteral("no_such_picture.pdf")).isNull());
    EXPECT_FALSE(ControlImages::exists(QStringLiteral("no_such_picture")));
    EXPECT_EQ(WarningCounter::warnings, 1);
    // Names never reach outside the images folder.
    EXPECT_TRUE(ControlImages::image(QStringLiteral("../DeviceParamsConfig")).isNull());
    // This path would lead back to a picture that exists, as the icon test above shows, so an
    // empty result means the name itself was refused and not that a file was lacking.
    EXPECT_TRUE(ControlImages::image(QStringLiteral("../images/app_icon")).isNull());
}

// Width and height are pixels, not points. The ratio is a label set afterwards and does not change
// the pixel count. The fill is needed because a new QImage starts with undefined contents.
QImage solid(int w, int h, qreal ratio, const QColor& color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The region is the largest part of the source with the target's aspect, centred. For 400 x 200
// and a square target the side is 200, and x is (400 - 200) / 2 = 100. A source that already has
// the aspect is used whole.
TEST(NSImageMac, ResizeTakesTheCentreAtTheTargetsAspect)
{
    EXPECT_EQ(NSImageMac::resizeRegion({400, 200}, {100, 100}), QRectF(100, 0, 200, 200));
    EXPECT_EQ(NSImageMac::resizeRegion({200, 400}, {100, 100}), QRectF(0, 100, 200, 200));
    EXPECT_EQ(NSImageMac::resizeRegion({300, 100}, {300, 100}), QRectF(0, 0, 300, 100));

    // A 400 x 200 picture: red left quarter, green middle half, blue right quarter. The square centre is green.
    QImage source(400, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&source);
    p.fillRect(0, 0, 100, 200, Qt::red);
    p.fillRect(100, 0, 200, 200, Qt::green);
    p.fillRect(300, 0, 100, 200, Qt::blue);
    // The painter has to finish before the picture is read or copied.
    p.end();
    const QImage out = NSImageMac::resizeImage(source, {100, 100});
    ASSERT_EQ(out.size(), QSize(100, 100));
    // The points lie close to the edges, where a crop shifted to one side would let red or blue
    // show.
    for (QPoint at : {QPoint(1, 1), QPoint(98, 50), QPoint(50, 98)}) EXPECT_EQ(out.pixelColor(at), QColor(Qt::green));

    // At 2x the result keeps the ratio and twice the pixels.
    QImage two = source.scaled(800, 400);
    // The picture is now 800 x 400 pixels but still 400 x 200 points. The target size is in
    // points, so 100 x 100 has to give 200 x 200 pixels.
    two.setDevicePixelRatio(2);
    const QImage out2 = NSImageMac::resizeImage(two, {100, 100});
    EXPECT_EQ(out2.size(), QSize(200, 200));
    EXPECT_EQ(out2.devicePixelRatio(), 2.0);
    EXPECT_EQ(out2.pixelColor(2, 2), QColor(Qt::green));
    // An empty source, or a target with no width, gives an empty image.
    EXPECT_TRUE(NSImageMac::resizeImage(QImage(), {10, 10}).isNull());
    EXPECT_TRUE(NSImageMac::resizeImage(source, {0, 10}).isNull());
}

// A 12 x 12 point picture whose 3-point corners are red, green, blue and yellow (top left, top right,
// bottom left, bottom right) around a grey cross.
QImage cornered(qreal ratio)
{
    // Both lengths are in pixels: 12 and 3 at 1x, 24 and 6 at 2x.
    const int n = static_cast<int>(12 * ratio), c = static_cast<int>(3 * ratio);
    // The ratio stays 1 while painting, so that the painter's coordinates are pixels. With the
    // real ratio set this early the painter would scale the rectangles a second time; it is set
    // once painting has ended.
    QImage image = solid(n, n, 1, Qt::gray);
    QPainter p(&image);
    p.fillRect(0, 0, c, c, Qt::red);
    p.fillRect(n - c, 0, c, c, Qt::green);
    p.fillRect(0, n - c, c, c, Qt::blue);
    p.fillRect(n - c, n - c, c, c, Qt::yellow);
    p.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// Size and margins are given in points and the result is probed in pixels. At 2x the output is 80
// x 60 pixels and a corner takes 6. Probing the last pixel inside a corner and the first one
// beyond it shows that the corner was neither scaled nor shifted.
TEST(NSImageMac, NinePartStretchKeepsCornersUnscaledAtBothScales)
{
    for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage out = NSImageMac::stretchableImageWithSize(cornered(ratio), {40, 30}, QMarginsF(3, 3, 3, 3));
        ASSERT_EQ(out.size(), QSize(40 * ratio, 30 * ratio));
        EXPECT_EQ(out.devicePixelRatio(), ratio);
        const int c = static_cast<int>(3 * ratio), W = out.width(), H = out.height();
        struct Probe {
            QPoint at;
            QColor color;
        };
        const Probe probes[] = {
            {{0, 0}, Qt::red}, {{c - 1, c - 1}, Qt::red}, {{W - c, 0}, Qt::green}, {{W - 1, c - 1}, Qt::green},
            {{0, H - c}, Qt::blue}, {{c - 1, H - 1}, Qt::blue}, {{W - c, H - c}, Qt::yellow}, {{W - 1, H - 1}, Qt::yellow},
            // Just outside each corner: the stretched edges and centre are grey.
            {{c, 0}, Qt::gray}, {{0, c}, Qt::gray}, {{W - c - 1, H - 1}, Qt::gray}, {{W / 2, H / 2}, Qt::gray},
        };
        // The position is printed because the probes share this line.
        for (const Probe& probe : probes) EXPECT_EQ(out.pixelColor(probe.at), probe.color) << probe.at.x() << "," << probe.at.y();
    }
}

// The picture is cut into a left cap, a middle and a right cap. The 20 is the width of the middle
// and not of the result, which is 2 + 20 + 3 = 25 wide. The 5 grey columns of the source are
// stretched over it.
TEST(NSImageMac, ThreePartStretchAndItsEmptyMiddle)
{
    QImage source = solid(10, 4, 1, Qt::gray);
    QPainter p(&source);
    p.fillRect(0, 0, 2, 4, Qt::red);
    p.fillRect(7, 0, 3, 4, Qt::blue);
    p.end();
    const QImage wide = NSImageMac::stretchableImageWithLeftCapWidth(source, 2, 20, 3);
    ASSERT_EQ(wide.size(), QSize(25, 4));
    EXPECT_EQ(wide.pixelColor(1, 2), QColor(Qt::red));
    EXPECT_EQ(wide.pixelColor(12, 2), QColor(Qt::gray));
    // Column 22 is the first one of the right cap, straight after 2 + 20 columns.
    EXPECT_EQ(wide.pixelColor(22, 2), QColor(Qt::blue));
    // With no middle the caps touch: columns 0 and 1 are red, and blue starts at column 2.
    const QImage capsOnly = NSImageMac::stretchableImageWithLeftCapWidth(source, 2, 0, 3);
    ASSERT_EQ(capsOnly.size(), QSize(5, 4));
    EXPECT_EQ(capsOnly.pixelColor(1, 0), QColor(Qt::red));
    EXPECT_EQ(capsOnly.pixelColor(2, 0), QColor(Qt::blue));
    // Three zero widths add up to nothing, which gives an empty image.
    EXPECT_TRUE(NSImageMac::stretchableImageWithLeftCapWidth(source, 0, 0, 0).isNull());
}

TEST(NSImageMac, ColourImagesEncodingAndPaths)
{
    // The fixed measurer keeps the fonts installed on the machine from influencing the result.
    ScopedTextMeasurer fixed(std::make_unique<FixedTextMeasurer>());
    // An empty size or an invalid colour gives an empty image.
    EXPECT_TRUE(NSImageMac::qx_imageWithColor(Qt::red, {0, 20}, QString(), QFont(), Qt::white, false).isNull());
    EXPECT_TRUE(NSImageMac::qx_imageWithColor(QColor(), {20, 20}, QString(), QFont(), Qt::white, false).isNull());
    // The size is in points, so 20 x 20 at a ratio of 2.0 makes 40 x 40 pixels, with the centre at
    // pixel 20.
    const QImage disc = NSImageMac::qx_imageWithColor(Qt::red, {20, 20}, QString(), QFont(), Qt::white, true, 2.0);
    ASSERT_EQ(disc.size(), QSize(40, 40));
    EXPECT_EQ(disc.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(disc.pixelColor(0, 0).alpha(), 0); // outside the ellipse

    const QByteArray png = NSImageMac::dataOfPNGFile(disc);
    // The start of the data tells the formats apart: a PNG begins with byte 89 and the letters
    // PNG, a JPEG with FF D8.
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(NSImageMac::imageWithData(png).size(), QSize(40, 40));
    EXPECT_TRUE(NSImageMac::dataOfJPEGFile(disc).startsWith("\xFF\xD8"));
    EXPECT_TRUE(NSImageMac::imageWithData(QByteArray("not a picture")).isNull());

    QJBezierPath empty;
    // A path with no elements gives no painter path at all. A single move gives one with that one
    // element, and closing adds nothing to it.
    EXPECT_FALSE(empty.quartzPath());
    QJBezierPath single;
    single.moveToPoint({1, 2});
    ASSERT_TRUE(single.quartzPath());
    EXPECT_EQ(single.quartzPath()->elementCount(), 1);
    QJBezierPath open;
    open.moveToPoint({0, 0});
    open.lineToPoint({10, 0});
    open.curveToPoint({10, 10}, {12, 3}, {12, 7});
    // The last curve ends at (10, 10), so getting back to the origin takes a closing line that was
    // not drawn by the calls above.
    const QPainterPath closed = *open.quartzPath();
    // The open subpath is closed: its last point is back at its start.
    EXPECT_EQ(closed.currentPosition(), QPointF(0, 0));
}

} // namespace
