/*
 * Places the crop selection's handle images and move mark, and turns a typed coordinate into a new
 * selection frame. positionEdit checks bounds on the text's whole number and rewrites the text
 * wherever a bound replaces it, then builds the frame from what is held. Nothing is kept between
 * calls.
 */
#include "controls/rules/CropSelectionRules.h"

#include <algorithm>

#include <QVariant>

#include "model/QVDictionaryValues.h"

CropHandleFrames CropSelectionRules::handleFrames(const QSizeF& selection)
{
    const double w = selection.width(), h = selection.height();
    CropHandleFrames f;
    // A frame's y is its lower edge here, so h - 17.5 lies at the top: in a 100 x 80 selection
    // leftTop spans y 62.5 to 80.5.
    f.leftTop = {0, h - 17.5, 18, 18};
    f.rightTop = {w - 17.5, h - 17.5, 18, 18};
    f.topCenter = {w / 2 - 10, h - 12, 20, 20};
    f.left = {-7, h / 2 - 8.5, 18, 18};
    f.right = {w - 10, h / 2 - 9.5, 18, 18};
    f.bottomLeft = {0, 0, 18, 18};
    f.bottomRight = {w - 17.5, 0, 18, 18};
    f.bottomCenter = {w / 2 - 10, -8, 18, 18};
    return f;
}

QRectF CropSelectionRules::moveMarkFrame(const QSizeF& selection)
{
    return {selection.width() / 2 - kMoveMarkSide / 2, selection.height() / 2 - kMoveMarkSide / 2, kMoveMarkSide,
            kMoveMarkSide};
}

int CropSelectionRules::wholeNumber(const QString& text)
{
    return qvdict::toInt(QVariant(text));
}

float CropSelectionRules::number(const QString& text)
{
    return static_cast<float>(qvdict::leadingDouble(text));
}

CropPositionEdit CropSelectionRules::positionEdit(quint64 field, const QString& text, const QRectF& frame,
                                                  const QSizeF& bounds)
{
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    QString held = text;
    // These checks share `held`, so each sees what the one before left. The overlay's limit runs
    // last and wins: a width of "5" at x 390 in a 400-wide overlay becomes "20", then "10.000000".
    const auto replaceBelow = [&held](int floor) {
        if (wholeNumber(held) < floor) held = QString::number(floor);
    };
    const auto replaceAbove = [&held](double extra, double limit) {
        if (wholeNumber(held) + extra > limit) held = QString::asprintf("%f", limit - extra);
    };
    const auto replaceBeyond = [&held](double from, double limit) {
        if (from + wholeNumber(held) > limit) held = QString::asprintf("%f", limit - from);
    };

    QRectF result = frame;
    switch (field) {
    case kFieldX: {
        replaceBelow(0);
        replaceAbove(kMinimumSide, bounds.width());
        // The right edge limits x: from x 100 and width 200, "150" gives x 150 and width 150. In a
        // 400-wide overlay "390" is held as "360.000000", past the edge at 300, so x stops at 300
        // with width 0.
        const double right = x + w;
        result = QRectF(std::min<double>(number(held), right), y, std::max(0.0, w + x - wholeNumber(held)), h);
        break;
    }
    case kFieldY: {
        replaceBelow(0);
        replaceAbove(kMinimumSide, bounds.height());
        const double top = y + h;
        result = QRectF(x, std::min<double>(number(held), top), w, std::max(0.0, h + y - wholeNumber(held)));
        break;
    }
    case kFieldWidth:
        replaceBelow(static_cast<int>(kMinimumEditedSide));
        replaceBeyond(x, bounds.width());
        result = QRectF(x, y, std::max(0.0, double(number(held))), h);
        break;
    case kFieldHeight:
        replaceBelow(static_cast<int>(kMinimumEditedSide));
        replaceBeyond(y, bounds.height());
        result = QRectF(x, y, w, std::max(0.0, double(number(held))));
        break;
    default:
        break;
    }
    return {result, held};
}
