#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QVSource;

// The rules of the decorations on a clip's body, as plain functions over the clip: the bottom bar's title, kind
// icon, speed badge and left offsets, and the effect buttons (one per animation and per picture filter) with their
// places. Stateless; main thread (titles are localised through the application's string table).
class QVSourceCellDecorationRules {
public:
    static constexpr int kTitleLimit = 50;  // longer titles keep 22 characters at each end around "..."
    static constexpr int kTitleKeep = 22;
    static constexpr QSizeF kEffectButtonSize{24, 18};

    struct Offsets {
        double link = 8;
        double icon = 8;
        double title = 28;
    };

    struct EffectButton {
        int tag = 0;  // 3 entrance, 4 exit, 5 cycle, 6 text animation, 1 filter
        QString normalImage;
        QString selectedImage;
        QRectF frame;  // x, y, width, height in the view, points
    };

    // The title; empty when the clip has none (the label then keeps what it shows).
    static QString title(const QVSource& source);
    // The first 22 and last 22 characters around "..." when longer than 50 characters.
    static QString shortenedTitle(const QString& title);
    // The name of the kind icon, empty for none.
    static QString iconName(const QVSource& source);
    // Whether the speed badge shows (video and audio clips not at speed 1) and its text.
    static bool speedBadgeShown(const QVSource& source);
    static QString speedText(double speed);
    static Offsets offsets(const QVSource& source);
    // The localised name of an entrance animation kind for text clips of sub-type 7; empty for none.
    static QString textAnimationTitle(qint64 inAnimationType);
    // The effect buttons in the order made, placed for a view of width `viewWidth`.
    static QList<EffectButton> effectButtons(const QVSource& source, double viewWidth);
};
