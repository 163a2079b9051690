#pragma once

#include <QWidget>

#include "shell/campaign/RateRecord.h"

class QLabel;
class QPushButton;
class LayerBackedView;
class QNamedImageView;

// The window that asks the user to rate the application or to send feedback, with its per-version record
// (RateRecord). The menus' rate and support-mail actions mark the record through the shared window. One
// shared window, made on first use and kept for the life of the process (closing only hides it); main thread.
class RateWindow : public QWidget {
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 300;

    static RateWindow* window();

    // Shows the window when the record's policy allows.
    void checkAndShow();
    void showPop();
    void cancelForCurrentVersion();
    void cancelPop() { cancelForCurrentVersion(); }
    void setDidTapForCurrentVersion();
    bool isBigVersion() const;
    void loadData() { record_.loadData(); }
    void saveData() const { record_.saveData(); }
    const RateRecord& record() const { return record_; }

    // Opens the store page (an https setting), marks rating and hides.
    void rateAction();
    // Opens a support mail with the suggestion subject, marks feedback and hides.
    void feedbackAction();
    void closeAction() { hide(); }
    // "mailto:<address>?subject=<encoded title>"; nothing without an address.
    static void mailTo(const QString& address, const QString& title);
    static QString feedbackSubject();

    QPushButton* rateusBtn() const { return rateusBtn_; }
    QPushButton* feedBtn() const { return feedBtn_; }
    QLabel* descTF() const { return descTF_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RateWindow();

    RateRecord record_;
    LayerBackedView* view_ = nullptr;
    QNamedImageView* headIV_ = nullptr;
    QLabel* descTF_ = nullptr;
    QPushButton* rateusBtn_ = nullptr;
    QPushButton* feedBtn_ = nullptr;
};
