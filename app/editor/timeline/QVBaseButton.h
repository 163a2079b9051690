#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

// The editor's image button: shows its normal or selected named image with its selected state and the pressed
// image (when set) while pressed, over an optional rounded background, with an optional styled title. Setters
// return the button so set-up can be chained. Looks are painted (and dimmed with the clip cell that holds the
// button). Owned by its Qt parent; main thread.
class QVBaseButton : public QAbstractButton {
public:
    explicit QVBaseButton(QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    // Shows the selected or normal image when that image is set; otherwise the image stays.
    QVBaseButton& setIsSelected(bool selected);
    QString normalImage() const { return normalImage_; }
    QVBaseButton& setNormalImage(const QString& name);
    QString selectedImage() const { return selectedImage_; }
    QVBaseButton& setSelectedImage(const QString& name) {
        selectedImage_ = name;
        return *this;
    }
    QString heightImage() const { return heightImage_; }
    QVBaseButton& setHeightImage(const QString& name) {
        heightImage_ = name;
        return *this;
    }
    // The name of the image shown now (empty for none).
    QString shownImage() const { return shownImage_; }

    QVBaseButton& setBackgroundColor(const QColor& color);
    QVBaseButton& setCornerRadius(double radius);
    // The styled title: its text (falling back to the plain title), colour and font, built by apply().
    QVBaseButton& setATString(const QString& text);
    QVBaseButton& setATColor(const QColor& color);
    QVBaseButton& setATFont(const QFont& font);
    QVBaseButton& apply();
    // The plain title; clears the styled title's text.
    void setTitle(const QString& title);
    std::optional<QString> titleString() const { return titleString_; }
    QString appliedTitle() const { return appliedTitle_; }

    // Called on every click, after the button's own handling.
    std::function<void(QVBaseButton&)> onClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isSelected_ = false;
    QString normalImage_;
    QString selectedImage_;
    QString heightImage_;
    QString shownImage_;
    QColor background_;
    double cornerRadius_ = 0;
    std::optional<QString> titleString_;
    QColor titleColor_ = Qt::white;
    std::optional<QFont> titleFont_;
    QString appliedTitle_;
};
