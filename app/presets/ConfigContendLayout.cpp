/*
 * Computes the frames of the settings pop-over from the sizes passed in, with no state between
 * calls. Results are y-up, so a larger y is higher on screen and callers flip them for Qt. Widths
 * and heights that depend on the container are held at 0 or more where a small container could
 * make them negative.
 */
#include "presets/ConfigContendLayout.h"

#include <algorithm>

namespace {

constexpr double kMaxPanelWidth = 720;
constexpr double kMaxPanelHeight = 480;
constexpr double kOverlayMargin = 20;
constexpr double kTitleWidth = 84;
constexpr double kTitleHeight = 24;
constexpr double kStripInset = 16;
constexpr double kRowInset = 16;
constexpr double kButton = 16;

} // namespace

ConfigContendLayout::Overlay ConfigContendLayout::overlay(double width, double height)
{
    // A width of 1000 gives the full 720 with x 140; a width of 700 gives 660 with x 20.
    const double w = std::max(0.0, std::min(kMaxPanelWidth, width - 2 * kOverlayMargin));
    const double h = std::max(0.0, std::min(kMaxPanelHeight, height - 2 * kOverlayMargin));
    return {QRectF((width - w) / 2, (height - h) / 2, w, h)};
}

ConfigContendLayout::Panel ConfigContendLayout::panel(double width, double height)
{
    Panel p;
    // A panel lower than the strip gives the strip its whole height and leaves the list area none.
    const double strip = std::min(kStripHeight, height);
    p.typeInfoView = QRectF(0, height - strip, width, strip);
    const double titleY = (strip - kTitleHeight) / 2 + 2;
    // Titles stand side by side without gaps: the first spans 16 to 100, the fifth 352 to 436.
    for (int i = 0; i < kTitleCount; ++i) p.titles[i] = QRectF(kStripInset + i * kTitleWidth, titleY, kTitleWidth, kTitleHeight);
    p.typeSeplineView = QRectF(0, 0, width, 1);
    // The first title's centre is 58, so the mark starts at 58 - 14 = 44, just above the 1 point
    // line.
    p.markView = QRectF(markX(p.titles[0], kMarkWidth), 1, kMarkWidth, kMarkHeight);
    p.listContendView = QRectF(0, 0, width, std::max(0.0, height - strip));
    return p;
}

double ConfigContendLayout::markX(const QRectF& titleInStrip, double markWidth)
{
    return titleInStrip.center().x() - markWidth / 2;
}

ConfigContendLayout::Page ConfigContendLayout::page(double width, double height)
{
    Page p;
    const double column = std::min(kGroupColumnWidth, width);
    const double create = std::min(kCreateHeight, height);
    // The Create control takes its height first and the group list gets what is left above it.
    p.typeTableView = QRectF(0, create, column, std::max(0.0, height - create));
    p.createBGView = QRectF(0, 0, column, create);
    p.createLbl = QRectF(0, 0, column, create);
    p.configTableView = QRectF(column, 0, std::max(0.0, width - column), height);
    return p;
}

QRectF ConfigContendLayout::groupRowLabel(double width, double height)
{
    return {20, 0, std::max(0.0, width - 30), height};
}

ConfigContendLayout::PresetRow ConfigContendLayout::presetRow(double width, double height, double sizeWidth, double gap)
{
    PresetRow r;
    const double textX = kRowInset + 24 + 12;
    const double buttonsX = width - 2 * kButton - 2 * kRowInset;
    // In a row 540 wide the text starts at 52, the buttons at 476, and the text gets 476 - 52 - 8
    // = 416.
    const double textWidth = std::max(0.0, buttonsX - textX - 8);
    r.typeBtn = QRectF(kRowInset, (height - 24) / 2, 24, 24);
    r.typeField = QRectF(textX, height / 2 + 2, textWidth, 22);
    // The text's measured width gets 1 point more, but never more than the text column.
    r.sizeField = QRectF(textX, height / 2 - 24, std::min(sizeWidth + 1, textWidth), 18);
    const double encodeX = textX + r.sizeField.width() + gap;
    // The format text takes the rest of the column: with a size width of 100 and a gap of 10 it
    // starts at 52 + 101 + 10 = 163 and is 305 wide.
    r.encodeField = QRectF(encodeX, height / 2 - 24, std::max(0.0, textX + textWidth - encodeX), 18);
    r.editBtn = QRectF(buttonsX, (height - kButton) / 2, kButton, kButton);
    r.closeBtn = QRectF(width - kRowInset - kButton, (height - kButton) / 2, kButton, kButton);
    return r;
}

ConfigContendLayout::RecentRow ConfigContendLayout::recentRow(double width, double height)
{
    RecentRow r;
    // A row 540 wide leaves 480, so the three lower fields are 160 each and end at 500, 8 before
    // the remove button.
    const double inner = std::max(0.0, width - 2 * kRowInset - kButton - 12);
    r.nameField = QRectF(kRowInset + 4, height / 2 + 2, inner, 22);
    const double column = inner / 3;
    r.qualityField = QRectF(kRowInset + 4, height / 2 - 24, column, 18);
    r.kbpsField = QRectF(kRowInset + 4 + column, height / 2 - 24, column, 18);
    r.StereoField = QRectF(kRowInset + 4 + 2 * column, height / 2 - 24, column, 18);
    r.removeBtn = QRectF(width - kRowInset - kButton, (height - kButton) / 2, kButton, kButton);
    return r;
}

QRectF ConfigContendLayout::emptyView(double width, double height)
{
    return {0, height / 2 - 15, width, 30};
}
