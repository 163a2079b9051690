#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

// A title row of a popover's choice list with a hover highlight. Its ground follows the last event:
// setIsSelected paints the selected or the normal colour, the pointer entering the hover colour and leaving the
// normal one (even on a selected row, until the host sets the state again). A click is passed to the delegate;
// the row never changes its own selected state. Owned by the host's list (its Qt parent); main thread.
class INPopItem : public QWidget {
public:
    static constexpr int kRowHeight = 30;

    explicit INPopItem(QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // A tag the host compares; no behaviour here.
    QString status() const { return status_; }
    void setStatus(const QString& status) { status_ = status; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    // Held weakly; told of clicks when it implements SelectItemDelegate.
    QObject* delegate() const { return delegate_; }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    QLabel* itemLbl() const { return itemLbl_; }

    // The ground as last painted.
    QColor backgroundColor() const { return background_; }
    // The row's click action.
    void selectAction();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBackground(const QColor& color);

    QString title_;
    QString status_;
    bool isSelected_ = false;
    bool pressed_ = false;
    QPointer<QObject> delegate_;
    QLabel* itemLbl_ = nullptr;
    QColor background_;
};
