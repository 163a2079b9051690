#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A plain part of a control drawn as a layer would be: its background colour over its whole rectangle,
// rounded by a corner radius (half its side makes a circle), optionally inside a border. Its children receive
// the pointer as anywhere else; the layer's own area takes none of it: presses, releases, moves (it tracks, so
// plain moves reach a tracking parent), wheel turns and context menus on it go on to its parent. Owned by its
// Qt parent; main thread.
class LayerBackedView : public QWidget {
public:
    explicit LayerBackedView(QWidget* parent = nullptr, const QColor& background = Qt::transparent);

    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    // Drawn inside the rectangle's edge.
    void setBorder(double width, const QColor& color);

protected:
    // Background, then paintContents, then the border, as a layer composes them.
    void paintEvent(QPaintEvent* event) override;
    virtual void paintContents(QPainter& painter) { (void)painter; }

private:
    QColor background_;
    QColor borderColor_{Qt::black};
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
};
