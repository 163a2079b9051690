#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QVBaseButton;
class QVSource;

// One small button per animation and per picture filter of a clip, placed by the decoration rules (the exit
// animation's against the right edge). A click flips the button's selected state and is reported with the
// button's tag. Owned by its clip cell; main thread.
class QVSourceCellEffectButtonView : public QWidget {
public:
    static constexpr double kHeight = 18;

    explicit QVSourceCellEffectButtonView(QWidget* parent = nullptr);

    std::shared_ptr<QVSource> source() const { return source_; }
    void setSource(std::shared_ptr<QVSource> source);
    // Rebuilds the buttons and places them.
    void resetButtonView();
    // Places the buttons for the current width.
    void updateButtonViewFrame();
    // Places them on a later turn of the main queue, when the width has settled.
    void updateFrame();
    const QList<QVBaseButton*>& dataArray() const { return dataArray_; }

    std::function<void(QVBaseButton&, const std::shared_ptr<QVSource>&, int tag)> didSelected;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<QVSource> source_;
    QList<QVBaseButton*> dataArray_;
};
