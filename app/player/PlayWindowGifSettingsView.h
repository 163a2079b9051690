#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "controls/widgets/QNumberField.h"
#include "foundation/DispatchLifetime.h"

class QComboBox;
class QLabel;
class QLineEdit;

// The GIF save panel's settings: the size pop-up ("Origin Size", the sizes under the video's, "Custom" with
// two digit-only fields that keep the video's aspect and stay within it), the frame rate 1 to 12 (11 chosen)
// and the size estimate "About …", which stands at x 381, or at 504 while the custom fields show. With the
// played file known (setSourcePath) the estimate comes from its content (GifSizeEstimate), computed on a worker
// for each choice and shown when it is ready, the label empty meanwhile; without it, or when the file gives no
// estimate, from the frame count and picture size (PlayWindowRules::gifSizeEstimate). Owned by the save panel;
// main thread.
class PlayWindowGifSettingsView : public QWidget {
public:
    static constexpr int kEstimateX = 381;
    static constexpr int kEstimateCustomX = 504;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 44;

    PlayWindowGifSettingsView(QSizeF videoSize, double duration, QWidget* parent = nullptr);
    // With the size items given (the system-player window's when empty).
    PlayWindowGifSettingsView(QSizeF videoSize, double duration, const QStringList& items, QWidget* parent = nullptr);

    QComboBox* qualityPop() const { return qualityPop_; }
    QComboBox* fpsPop() const { return fpsPop_; }
    QWidget* customCV() const { return customCV_; }
    QLineEdit* qualityWidthLbl() const { return widthField_; }
    QLineEdit* qualityHeightLbl() const { return heightField_; }
    QLabel* sizeAlertLbl() const { return sizeAlertLbl_; }

    // The file the estimate samples; starts its estimate.
    void setSourcePath(const QString& path);
    // Estimates started and not yet shown (or dropped for a newer choice).
    bool estimating() const { return estimating_; }

    int fps() const;
    // The chosen size: the video's for "Origin Size", the fields for "Custom", else the item's.
    QSizeF chosenSize() const;
    void updateGIFSize();

private:
    void widthEdited();
    void heightEdited();
    void editingEnded();

    void startEstimate();

    QSizeF videoSize_;
    double duration_ = 0;
    QString sourcePath_;
    // One estimate runs at a time; a choice made meanwhile is estimated when it ends.
    bool estimating_ = false;
    bool estimateAgain_ = false;
    bool updating_ = false;
    QComboBox* qualityPop_ = nullptr;
    QComboBox* fpsPop_ = nullptr;
    QWidget* customCV_ = nullptr;
    QNumberField* widthField_ = nullptr;
    QNumberField* heightField_ = nullptr;
    QLabel* sizeAlertLbl_ = nullptr;
    DispatchLifetime lifetime_;
};
