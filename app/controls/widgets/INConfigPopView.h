#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QNamedImageView;

// An icon-and-title row of a configuration popover's list. setIsSelected paints the selected or the normal
// ground; there is no hover colour. A click is passed to the delegate; the row never changes its own selected
// state. Owned by the host's list (its Qt parent); main thread.
class INConfigPopView : public QWidget {
public:
    static constexpr int kRowHeight = 32;

    explicit INConfigPopView(QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // The icon's image name (ControlImages); a name without an image shows an empty icon.
    QString image() const { return image_; }
    void setImage(const QString& name);
    QString status() const { return status_; }
    void setStatus(const QString& status) { status_ = status; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    // Held weakly; told of clicks when it implements ConfigItemDelegate.
    QObject* delegate() const { return delegate_; }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    QNamedImageView* iconImageView() const { return iconImageView_; }
    QLabel* configTitleLbl() const { return configTitleLbl_; }

    QColor backgroundColor() const { return background_; }
    void selectAction();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString title_;
    QString image_;
    QString status_;
    bool isSelected_ = false;
    bool pressed_ = false;
    QPointer<QObject> delegate_;
    QNamedImageView* iconImageView_ = nullptr;
    QLabel* configTitleLbl_ = nullptr;
    QColor background_;
};
