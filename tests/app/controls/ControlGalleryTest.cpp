// The control kit's gallery: theme colours, a scroll view, a segmented control, a table, a field and every
// named image, grabbed at 1x and 2x into build/screenshots/controls/ for a look.
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "WidgetGrab.h"
#include "controls/theme/ControlImageNames.h"
#include "controls/theme/ControlImages.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QBaseScroller.h"
#include "controls/widgets/QBaseSegmentedControl.h"
#include "controls/widgets/QCustomTableView.h"
#include "controls/widgets/QNamedImageView.h"

namespace {

// Stacks a coloured chip above its name. The colour passes through the theme's css() text, so the
// picture also shows that this conversion works.
QWidget* swatch(const char* name, const ThemeColor& color, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* chip = new QLabel(box);
    chip->setFixedSize(64, 28);
    chip->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid %2;")
                            .arg(color.css(), DarkTheme::kFrameLine.css()));
    auto* label = new QLabel(QString::fromLatin1(name), box);
    label->setStyleSheet(QStringLiteral("font-size: 10px;"));
    layout->addWidget(chip);
    layout->addWidget(label);
    return box;
}

// Builds a scroll area with more rows than fit, so that the custom scroller has something to
// scroll.
QWidget* scrollView(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    // The area takes ownership of the scroller and deletes the bar it had before.
    area->setVerticalScrollBar(new QBaseScroller(Qt::Vertical, area));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the bar in the picture whatever the style would decide about showing it.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Created without a parent because setWidget hands it to the area. Its layout is filled before
    // that call, since a layout added afterwards would leave the content unseen.
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    // The remainder keeps the minutes to one digit after the fixed zero: clip 12 reads 00:02:12.
    for (int i = 1; i <= 14; ++i) rows->addWidget(new QLabel(QStringLiteral("Clip %1.mp4  00:0%2:12").arg(i).arg(i % 10), content));
    area->setWidget(content);
    area->setFixedSize(200, 150);
    return area;
}

QWidget* segmented(QWidget* parent)
{
    auto* control = new QBaseSegmentedControl(parent);
    control->setSegmentCount(3);
    control->setSelectedSegment(1);
    control->setFixedSize(240, 26);
    // Callers lay their own titles over the segments.
    const QStringList titles{QStringLiteral("Video"), QStringLiteral("Audio"), QStringLiteral("Device")};
    // Reads the control's current size, so it must come after setFixedSize; otherwise the titles
    // would be placed for a different width.
    const QList<QRectF> frames = QBaseSegmentedControl::segmentFrames(QSizeF(control->size()), 3);
    for (int i = 0; i < 3; ++i) {
        control->setLabel(titles[i], i);
        auto* title = new QLabel(titles[i], control);
        title->setAlignment(Qt::AlignCenter);
        // The title lies over its segment, so without this it would take the clicks meant for the
        // control.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setGeometry(frames[i].toRect());
    }
    return control;
}

// Fills a table with sample rows whose three cells match the three columns given to the model.
QWidget* table(QWidget* parent)
{
    auto* view = new QCustomTableView(parent);
    // A view does not own the model it is given, so the view is made its parent to have both
    // deleted together.
    auto* model = new QStandardItemModel(0, 3, view);
    model->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Format"), QStringLiteral("State")});
    const char* rows[][3] = {{"holiday.mov", "MP4", "Finished"}, {"talk.mkv", "MP3", "Converting 42%"},
                             {"clip 1.mp4", "GIF", "Waiting"},   {"interview.avi", "MOV", "Ready"},
                             {"demo.webm", "MP4", "Failed"},     {"song.flac", "AAC", "Ready"}};
    for (const auto& row : rows) {
        QList<QStandardItem*> items;
        for (const char* cell : row) items.append(new QStandardItem(QString::fromLatin1(cell)));
        // The model takes ownership of the items in the row.
        model->appendRow(items);
    }
    view->setModel(model);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setColumnWidth(0, 120);
    // Must follow setModel, which gives the view a new selection model and would drop an earlier
    // selection. The selected row shows the theme's highlight.
    view->selectRow(1);
    view->setFixedSize(360, 170);
    return view;
}

// Lays out the whole table of named images, so a new entry there appears in the gallery with no
// change here.
QWidget* imageGrid(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(4);
    int i = 0;
    for (const ControlImageName& entry : kControlImageNames) {
        auto* cell = new QWidget(grid);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(2, 2, 2, 2);
        cellLayout->setSpacing(1);
        auto* image = new QNamedImageView(QString::fromLatin1(entry.name), cell);
        // Gives small images a cell of at least 20 by 20, while larger ones keep their own size.
        image->setFixedSize(std::max(entry.width, 20), std::max(entry.height, 20));
        cellLayout->addWidget(image, 0, Qt::AlignHCenter);
        auto* label = new QLabel(QString::fromLatin1(entry.name), cell);
        label->setStyleSheet(QStringLiteral("font-size: 9px; color: %1;").arg(DarkTheme::kSecondaryText.css()));
        label->setAlignment(Qt::AlignHCenter);
        cellLayout->addWidget(label);
        // Five cells to a row: entry 7 lands in row 1, column 2.
        layout->addWidget(cell, i / 5, i % 5);
        ++i;
    }
    return grid;
}

// The gallery window: every part of the kit on the theme's window ground.
class ControlGallery : public QWidget {
public:
    // Stacks the colours, the controls and the image grid in one column. The widgets get this
    // window as their parent and are deleted with it.
    ControlGallery()
    {
        setWindowTitle(QStringLiteral("Controls"));
        setAutoFillBackground(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(14);

        // Created without a parent; addLayout below hands it to the column.
        auto* colours = new QHBoxLayout;
        const std::pair<const char*, ThemeColor> named[] = {
            {"window", DarkTheme::kWindowBackground}, {"accent", DarkTheme::kAccent},
            {"popover", DarkTheme::kPopoverBackground}, {"row hover", DarkTheme::kRowHover},
            {"row selected", DarkTheme::kRowSelected}, {"progress", DarkTheme::kProgressPanel},
            {"secondary", DarkTheme::kSecondaryArea}, {"drop-down", DarkTheme::kDropDownBox},
            {"close", DarkTheme::kCloseButton}, {"corner", DarkTheme::kOverlayCorner}};
        for (const auto& [name, color] : named) colours->addWidget(swatch(name, color, this));
        // Takes up the spare width, so the swatches stay together at the left.
        colours->addStretch();
        column->addLayout(colours);

        auto* middle = new QHBoxLayout;
        middle->setSpacing(16);
        // Top alignment keeps the fixed height of the area instead of centring it against taller
        // neighbours.
        middle->addWidget(scrollView(this), 0, Qt::AlignTop);
        auto* controls = new QVBoxLayout;
        controls->setSpacing(10);
        controls->addWidget(segmented(this));
        auto* field = new QLineEdit(this);
        field->setPlaceholderText(QStringLiteral("Paste a video link"));
        controls->addWidget(field);
        // One field with text next to an empty one shows both the text and the placeholder colours
        // of the theme.
        auto* filled = new QLineEdit(QStringLiteral("1920"), this);
        controls->addWidget(filled);
        auto* button = new QPushButton(QStringLiteral("Convert All"), this);
        controls->addWidget(button, 0, Qt::AlignLeft);
        controls->addStretch();
        middle->addLayout(controls);
        middle->addWidget(table(this), 0, Qt::AlignTop);
        middle->addStretch();
        column->addLayout(middle);

        column->addWidget(imageGrid(this));
        // Spare height collects at the bottom, so the parts above are not spread out when the
        // window is taller than they need.
        column->addStretch();
    }
};

// The whole gallery grabbed with the theme installed.
TEST(ControlGallery, GrabbedAtBothScalesInTheDarkTheme)
{
    // Installed before the gallery is built, so the size hint read below already includes the
    // theme's fonts and paddings. The cast relies on the test program running a QApplication.
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    ControlGallery gallery;
    // Takes the size the contents ask for, but no less than 900 by 520.
    gallery.resize(gallery.sizeHint().expandedTo(QSize(900, 520)));
    const QVTest::WidgetGrab grab = QVTest::grabWidget(gallery, QStringLiteral("controls"), QStringLiteral("gallery"));
    ASSERT_TRUE(grab.ok());
    EXPECT_TRUE(QFileInfo::exists(grab.path1x));
    EXPECT_TRUE(QFileInfo::exists(grab.path2x));
    EXPECT_TRUE(grab.path2x.endsWith(QLatin1String("screenshots/controls/gallery@2x.png")));
    EXPECT_EQ(grab.at1x.size(), gallery.size());
    // The second picture is drawn at double density, so it has twice the pixels each way for the
    // same layout.
    EXPECT_EQ(grab.at2x.size(), gallery.size() * 2);
    // The window ground in the corner at both scales.
    const QRgb ground = DarkTheme::kWindowBackground.color().rgba();
    // The column's margins are 16, so a point 3 in from the corner is never covered by a child. At
    // 2x the same spot is pixel (6, 6).
    EXPECT_EQ(grab.at1x.pixel(3, 3), ground);
    EXPECT_EQ(grab.at2x.pixel(6, 6), ground);
    EXPECT_EQ(grab.at2x.pixel(grab.at2x.width() - 3, grab.at2x.height() - 3), ground);
}

// Each named image drawn by its view is its own file's pixels: the 1x file at 1x, the @2x file at 2x.
TEST(ControlGallery, ImageViewsDrawTheirScalesFile)
{
    QWidget window;
    auto* strip = new QWidget(&window);
    int x = 0, height = 0;
    QList<std::pair<QNamedImageView*, QString>> views;
    for (const ControlImageName& entry : kControlImageNames) {
        auto* view = new QNamedImageView(QString::fromLatin1(entry.name), strip);
        view->setGeometry(x, 0, entry.width, entry.height);
        views.append({view, QString::fromLatin1(entry.name)});
        // The gap of 4 keeps neighbours from touching, so a view that draws outside its frame does
        // not at once spoil the next one.
        x += entry.width + 4;
        height = std::max(height, entry.height);
    }
    // Sized only after the loop, when the total width and the tallest image are known.
    strip->setGeometry(0, 0, x, height);
    window.resize(x, height);
    window.show();
    // The strip is grabbed, not the window, so a view's pos() is also its place in the picture.
    const QVTest::WidgetGrab grab = QVTest::grabWidget(*strip, QStringLiteral("controls"), QStringLiteral("named_images"));
    ASSERT_TRUE(grab.ok());
    for (const auto& [view, name] : views) {
        for (int scale : {1, 2}) {
            SCOPED_TRACE(qPrintable(name + QStringLiteral(" at ") + QString::number(scale)));
            const QImage& shot = scale == 1 ? grab.at1x : grab.at2x;
            // File and shot are brought to the same format, so rounding of half-transparent pixels
            // is the same on both sides.
            const QImage file = ControlImages::image(name, scale).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // The position is in layout points and the file's size in pixels, so only the position
            // is scaled: a view at x 20 starts at pixel 40 in the 2x shot.
            const QRect where(view->pos() * scale, file.size());
            const QImage region = shot.copy(where).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // If the file did not load, its size is 0 by 0 and copy() returns the whole shot for
            // such a rectangle. The sizes then differ and the test stops here, instead of
            // comparing no pixels and passing.
            ASSERT_EQ(region.size(), file.size());
            // Counts the differences so that a bad image gives one message with its extent, not
            // one for each pixel.
            int differing = 0;
            for (int py = 0; py < file.height(); ++py)
                for (int px = 0; px < file.width(); ++px) differing += region.pixel(px, py) != file.pixel(px, py);
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
