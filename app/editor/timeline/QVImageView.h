#pragma once

#include <QImage>
#include <QWidget>

// One thumbnail slot of a strip: shows its picture scaled down proportionally to fit, and remembers the media
// time (seconds) of that picture, −1 while it shows none. Painted with the alpha of the cell that holds it.
// Owned by its strip; main thread.
class QVImageView : public QWidget {
public:
    explicit QVImageView(QWidget* parent = nullptr);

    double time() const { return time_; }
    void setTime(double t) { time_ = t; }
    QImage image() const { return image_; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double time_ = -1;
    QImage image_;
};
