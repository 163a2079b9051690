#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;

// Content margins in points: top, left, bottom, right (top measured from the bottom edge in y-up layouts).
struct QXEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// A styled title: its text in a font and a colour.
struct QXAttributedTitle {
    QString text;
    QFont font;
    QColor color;
};

// A plain view that behaves as a button: a background view, an image and a title placed by a fixed rule
// (image left or right of the title, above or below it, or none), within content insets, with an image size
// and a spacing. It ignores presses and runs its click block on the left button's release that follows,
// wherever the pointer then is; other buttons do nothing. Owners fill imageView and style the title. Owned by its Qt parent; main thread.
class QXCustomButton : public QWidget {
public:
    using ItemClick = std::function<void(QObject* sender)>;

    explicit QXCustomButton(QWidget* parent = nullptr);

    // The image and title frames (y-up, in a button of `size`) for an arrangement; combinations outside the
    // rule keep the current frames.
    struct Frames {
        QRectF image;
        QRectF title;
    };
    static Frames layoutFrames(quint64 direction, quint64 imagePostion, const QSizeF& size, const QXEdgeInsets& insets,
                               const QSizeF& imageSize, double vSpace, const QSizeF& titleSize, const Frames& current);

    quint64 direction() const { return direction_; }
    void setDirection(quint64 direction);
    quint64 imagePostion() const { return imagePostion_; }
    void setImagePostion(quint64 position);
    QXEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const QXEdgeInsets& insets);
    QSizeF imageSize() const { return imageSize_; }
    void setImageSize(const QSizeF& size);
    double vSpace() const { return vSpace_; }
    void setVSpace(double space);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    QXAttributedTitle attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(const QXAttributedTitle& title);
    void setItemClick(ItemClick click) { itemClick_ = std::move(click); }

    // Made on first use.
    QWidget* backgroundView();
    QWidget* imageView();
    QLabel* titleLabel();

    // Runs the layout rule now (Qt runs it at the next layout pass).
    void layoutNow();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setNeedsLayout();

    quint64 direction_ = 0;
    quint64 imagePostion_ = 0;
    double vSpace_ = 0;
    QString title_;
    QXAttributedTitle attributedTitle_;
    ItemClick itemClick_;
    QWidget* backgroundView_ = nullptr;
    QWidget* imageView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QSizeF imageSize_;
    QXEdgeInsets contentInset_;
    bool layoutPending_ = false;
};
