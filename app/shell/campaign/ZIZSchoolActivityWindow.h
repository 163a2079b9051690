#pragma once

#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "shell/campaign/ActivityModel.h"

class QLabel;
class QPushButton;
class LayerBackedView;

// The campaign pop-up: one campaign's picture, title, description, date line and button. It shows a campaign
// once per identifier (a mark in the user defaults) and only while now (ControlClock) lies strictly inside the
// campaign's dates. Its button opens the campaign's link when that is an https address of an allowed host
// (CampaignSettings), then the pop-up closes for good. One shared window, made on first use, owned by itself
// (deleted once its button was pressed); main thread.
class ZIZSchoolActivityWindow : public QWidget {
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 560;

    static ZIZSchoolActivityWindow* window();
    // The shared window without making one (null before the first window() and after the button).
    static ZIZSchoolActivityWindow* currentWindow();

    // Keeps the record and, when it names a picture address, fetches the picture.
    void setActivityModel(const ActivityModel& model);
    const ActivityModel& activityModel() const { return model_; }
    // Shows the campaign when it is live and was never shown; otherwise hides and closes the window.
    void checkAndShow();
    // Fills the views from the record.
    void showActivity();
    void buybtnClicked();

    // YES when the locale's name holds "zh_", "HK", "CN" or "TW".
    static bool isLocationInChina();

    QLabel* thumbImg() const { return thumbImg_; }
    QLabel* titleLbl() const { return titleLbl_; }
    QLabel* desInfoLbl() const { return desInfoLbl_; }
    QLabel* dateInfoLbl() const { return dateInfoLbl_; }
    QPushButton* buyBtn() const { return buyBtn_; }

private:
    ZIZSchoolActivityWindow();

    ActivityModel model_;
    LayerBackedView* contendView_ = nullptr;
    QLabel* thumbImg_ = nullptr;
    QLabel* titleLbl_ = nullptr;
    QLabel* desInfoLbl_ = nullptr;
    QLabel* dateInfoLbl_ = nullptr;
    QPushButton* buyBtn_ = nullptr;
    DispatchLifetime lifetime_;
};
