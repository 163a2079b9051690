#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The content of a tip popover: one title label in white. Owned by its popover; main thread.
class QDownloadFunctionTipController : public QWidget {
public:
    explicit QDownloadFunctionTipController(QWidget* parent = nullptr);

    QString tipTitle() const { return tipTitle_; }
    void setTipTitle(const QString& title);
    QLabel* titleLabel() const { return titleLabel_; }
    // The popover size the title needs.
    QSize sizeForTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString tipTitle_;
    QLabel* titleLabel_ = nullptr;
};
