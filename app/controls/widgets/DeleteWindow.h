#pragma once

#include <functional>

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The confirm-delete window: a question, a cancel area and a confirm area. Confirming runs the delete block,
// then closes; cancelling only closes. The title bar keeps only its close button unless asked otherwise.
// A new window per create() call; it deletes itself when closed. Main thread.
class DeleteWindow : public QDialog {
public:
    static DeleteWindow* create(QWidget* parent = nullptr);

    QString titleString() const { return titleString_; }
    void setTitleString(const QString& text);
    QString cancelString() const { return cancelString_; }
    void setCancelString(const QString& text);
    QString confirmString() const { return confirmString_; }
    void setConfirmString(const QString& text);
    void setDeleteBlcok(std::function<void()> block) { deleteBlcok_ = std::move(block); }

    void cancelAction();
    void confirmAction();
    // Hides (true) or shows the title bar's minimise and zoom buttons; the close button stays.
    void setSystemCloseMiniaturiazeAndZoomButtonsHide(bool hide);

    QWidget* mainView() const { return mainView_; }
    QPushButton* cancelView() const { return cancelView_; }
    QPushButton* certainView() const { return certainView_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* okLabel() const { return okLabel_; }
    QLabel* cancelLabel() const { return cancelLabel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit DeleteWindow(QWidget* parent);

    QString titleString_;
    QString cancelString_;
    QString confirmString_;
    std::function<void()> deleteBlcok_;
    QWidget* mainView_ = nullptr;
    QPushButton* cancelView_ = nullptr;
    QPushButton* certainView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* okLabel_ = nullptr;
    QLabel* cancelLabel_ = nullptr;
};
