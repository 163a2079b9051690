#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QPushButton;

// The tip shown before merging files whose target formats differ: the tip text, a cancel area and a "Format"
// area that runs the block, then closes. Runs window-modally over its parent (the caller shows it and ends the
// loop). The title bar keeps only its close button. A new window per create() call; it deletes itself when
// closed. Main thread.
class CombineTipWindow : public QDialog {
public:
    static constexpr QSize kSize{512, 163};

    static CombineTipWindow* create(QWidget* parent = nullptr);
    // The tip's text as shown (localised).
    static QString tipText();

    void setSelectParamaBlock(std::function<void()> block) { selectParamaBlock_ = std::move(block); }
    void cancelAction();
    void changeFormatAction();
    void setSystemCloseMiniaturiazeAndZoomButtonsHide(bool hide);

    QLabel* tipLabel() const { return tipLabel_; }
    QLabel* cancelLabel() const { return cancelLabel_; }
    QLabel* changeFormatLabel() const { return changeFormatLabel_; }
    QPushButton* changeFormatView() const { return changeFormatView_; }
    QPushButton* cancelView() const { return cancelView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit CombineTipWindow(QWidget* parent);

    std::function<void()> selectParamaBlock_;
    QLabel* tipLabel_ = nullptr;
    QLabel* cancelLabel_ = nullptr;
    QLabel* changeFormatLabel_ = nullptr;
    QPushButton* changeFormatView_ = nullptr;
    QPushButton* cancelView_ = nullptr;
};
