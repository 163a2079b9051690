#pragma once

#include <QPointer>
#include <QWidget>

// A small stepper panel: a content view filling it with a thin slide strip painted white at 0.3. The content
// is made once, by whichever constructor runs. Owned by its Qt parent; main thread.
class QStepperView : public QWidget {
public:
    explicit QStepperView(QWidget* parent = nullptr);

    QWidget* contentView() const { return contentView_; }
    QWidget* slideView() const { return slideView_; }
    // Makes the content once; later calls do nothing.
    void loadViews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* contentView_ = nullptr;
    QPointer<QWidget> slideView_;
};
