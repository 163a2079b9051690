#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "controls/rules/PositionStepCounter.h"

class CutPostionCountingDelegate;
class QBaseTextField;
class QToolButton;

// A small numeric field with a minus and a plus button for one coordinate of a selection (`rect`: 0 the left
// edge, 1 the bottom edge, 2 the width, 3 the height). The buttons step a whole number by 1 within the minimum
// and maximum texts (PositionStepCounter); ending an edit of the text (Enter, or leaving the field) passes the
// typed text on unchanged. Every change goes to the delegate with the field. Owned by its Qt parent; main
// thread.
class QPostitionSetView : public QWidget {
public:
    explicit QPostitionSetView(QWidget* parent = nullptr);
    ~QPostitionSetView() override;

    int temp() const { return counter_.temp(); }
    QString position() const { return counter_.position(); }
    // Stores the text, takes its whole number as the one the buttons step, and shows the text unchanged.
    void setPosition(const QString& text);
    QString thresholdMin() const { return counter_.thresholdMin(); }
    QString thresholdMax() const { return counter_.thresholdMax(); }
    void setThresholdMin(const QString& text) { counter_.setThresholdMin(text); }
    void setThresholdMax(const QString& text) { counter_.setThresholdMax(text); }
    // The coordinate the field stands for (named apart from QWidget::rect, the field's own rectangle).
    quint64 rectIndex() const { return rect_; }
    void setRectIndex(quint64 rect) { rect_ = rect; }

    // Not owned; the owner clears it before the delegate goes away.
    CutPostionCountingDelegate* delegate() const { return delegate_; }
    void setDelegate(CutPostionCountingDelegate* delegate) { delegate_ = delegate; }

    // The field's content: its root view, the number text and the two buttons.
    QWidget* contentView() const;
    QBaseTextField* contentLabel() const;
    QToolButton* minusButton() const { return minusButton_; }
    QToolButton* plusButton() const { return plusButton_; }

    // Stored for hosts; nothing here reads them.
    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    QString currentTime() const { return currentTime_; }
    void setCurrentTime(const QString& text) { currentTime_ = text; }
    std::function<void()> completeHanlde() const { return completeHanlde_; }
    void setCompleteHanlde(std::function<void()> block) { completeHanlde_ = std::move(block); }

    // The buttons' actions.
    void addAction();
    void minusAction();
    // The end of an edit of the number text: its text to the delegate, exactly as typed.
    void controlTextDidEndEditing();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadViews();
    void report(const QString& value);

    PositionStepCounter counter_;
    quint64 rect_ = 0;
    CutPostionCountingDelegate* delegate_ = nullptr;
    QPointer<QWidget> contentView_;
    QPointer<QBaseTextField> contentLabel_;
    QToolButton* minusButton_ = nullptr;
    QToolButton* plusButton_ = nullptr;
    float maxWidth_ = 0;
    QString currentTime_;
    std::function<void()> completeHanlde_;
};
