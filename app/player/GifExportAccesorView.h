#pragma once

#include <cstdint>
#include <functional>

#include <QList>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QNumberField;

// A GIF save panel's settings view: a frame-rate pop-up (1 to 12), a size pop-up ("Same As Origional", the
// sizes of heights 80 to 640 under the video's smaller side, "Cutom Size" with two digit-only fields that keep
// the aspect) and an estimate of the file size. Every change of the choice goes to `completeHandle`. Its
// owner calls view(), then setOrigionSize and sets the duration and the handler. Owned by its Qt parent;
// main thread.
class GifExportAccesorView : public QWidget {
public:
    using CompleteHandle = std::function<void(int64_t selectedFrame, QSizeF selectedSize)>;
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 44;
    // Where the estimate stands: its base x plus ledingConstant (10 beside the custom fields, -120 without).
    static constexpr int kEstimateBaseX = 390;
    static constexpr int kLeadingCustom = 10;
    static constexpr int kLeadingPlain = -120;

    static GifExportAccesorView* view(QWidget* parent = nullptr);

    QSizeF origionSize() const { return origionSize_; }
    // Resets the choice to the full size (1 frame a second) and rebuilds the size list.
    void setOrigionSize(QSizeF size);
    float duration() const { return duration_; }
    void setDuration(float seconds) { duration_ = seconds; }
    int64_t selectedFrame() const { return selectedFrame_; }
    QSizeF selectedSize() const { return selectedSize_; }
    void setCompleteHandle(CompleteHandle handle) { completeHandle_ = std::move(handle); }
    const QStringList& titlesArray();
    const QStringList& sizeArray();
    const QList<QSizeF>& valueArray() const { return valueArray_; }

    void frameSelectAction(QComboBox* pop);
    void qualitySelectAction(QComboBox* pop);
    void controlTextDidChange(QObject* field);
    void controlTextDidEndEditing(QObject* field);
    void caculatSize();
    // The estimate text of a choice: frames a second x width x height x 4 bytes x seconds.
    static QString estimateText(int64_t frames, QSizeF size, float duration);

    QComboBox* framePopItem() const { return framePopItem_; }
    QComboBox* qualityPopItem() const { return qualityPopItem_; }
    QLabel* sizeLbl() const { return sizeLbl_; }
    QNumberField* widthTextField() const { return widthTextField_; }
    QNumberField* heightTextField() const { return heightTextField_; }
    QLabel* multiLabel() const { return multiLabel_; }
    int ledingConstant() const { return ledingConstant_; }

private:
    explicit GifExportAccesorView(QWidget* parent);
    void awakeFromNib();
    void setLedingConstant(int value);
    void resetToOrigion();
    void callHandle();
    static QString customTitle();

    QSizeF origionSize_;
    float duration_ = 0;
    int64_t selectedFrame_ = 0;
    QSizeF selectedSize_;
    CompleteHandle completeHandle_;
    QStringList titlesArray_;
    QStringList sizeArray_;
    QList<QSizeF> valueArray_;
    int ledingConstant_ = 0;

    QComboBox* framePopItem_ = nullptr;
    QComboBox* qualityPopItem_ = nullptr;
    QLabel* sizeLbl_ = nullptr;
    QNumberField* widthTextField_ = nullptr;
    QNumberField* heightTextField_ = nullptr;
    QLabel* multiLabel_ = nullptr;
};
