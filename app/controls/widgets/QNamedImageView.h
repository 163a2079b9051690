#pragma once

#include <QString>
#include <QWidget>

// Shows one named image (ControlImages) in its rectangle, drawn from the @2x file wherever it paints at a
// device pixel ratio above 1, so it stays sharp at both scales. The image keeps its size in points, centred;
// with scalesToFit it fills the rectangle instead. Shows nothing for a missing name. Owned by its Qt parent;
// main thread.
class QNamedImageView : public QWidget {
public:
    explicit QNamedImageView(QWidget* parent = nullptr);
    QNamedImageView(const QString& name, QWidget* parent = nullptr);

    QString imageName() const { return name_; }
    void setImageName(const QString& name, const QString& type = QString());
    bool scalesToFit() const { return scalesToFit_; }
    void setScalesToFit(bool fit);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QString type_;
    QSize points_;
    bool scalesToFit_ = false;
};
