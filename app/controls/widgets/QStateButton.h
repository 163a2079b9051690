#pragma once

#include <QAbstractButton>
#include <QString>

// An image button with four named images (normal, highlighted, selected, disabled): while active, the pointer
// over it shows the highlighted one; inactive, it shows the disabled one and ignores the pointer. The selected
// image shows while it is pressed. It takes no keyboard focus. Owned by its Qt parent; main thread.
class QStateButton : public QAbstractButton {
public:
    explicit QStateButton(QWidget* parent = nullptr);

    // Image names from ControlImages; an empty or missing name gives no image for that state.
    void setButtonImageForNormal(const QString& normal, const QString& highlighted, const QString& selected,
                                 const QString& disabled);

    bool hover() const { return hover_; }
    void setHover(bool hover);
    bool active() const { return active_; }
    void setActive(bool active);

    QString imgNormal() const { return imgNormal_; }
    QString imgHighlighted() const { return imgHighlighted_; }
    QString imgSelected() const { return imgSelected_; }
    QString imgDisabled() const { return imgDisabled_; }
    // The image shown at rest, and the one shown while pressed.
    QString image() const { return image_; }
    QString alternateImage() const { return alternateImage_; }
    // What is drawn now.
    QString shownImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static QString existing(const QString& name);

    bool hover_ = false;
    bool active_ = false;
    QString imgNormal_;
    QString imgHighlighted_;
    QString imgSelected_;
    QString imgDisabled_;
    QString image_;
    QString alternateImage_;
};
