#pragma once

#include <QRect>
#include <QWidget>

#include "shell/campaign/RecommendDownloadModel.h"

class QLabel;
class LayerBackedView;
class QNamedImageView;

// One recommended-app tile of the Toolbox tab: at rest a face with the app's icon, name and description; while
// the pointer is inside the tile's bounds as first laid out, a face with a download button, whose press opens the
// app's page (https only) and sends the usage event "AddOn". Owned by its Qt parent; main thread.
class RecommendDownloadView : public QWidget {
public:
    static constexpr int kWidth = 210;
    static constexpr int kHeight = 150;

    explicit RecommendDownloadView(QWidget* parent = nullptr);

    // Makes the Toolbox tab build its tiles from these cards (types 0 to 3). Call once before the tab exists.
    static void installToolBoxTiles();

    void setModel(const RecommendDownloadModel& model);
    const RecommendDownloadModel& model() const { return model_; }
    void pushToAppstoreAction();

    bool isHovered() const { return hovered_; }
    QWidget* showView() const;
    QWidget* downloadBgView() const;
    QWidget* downloadBtnView() const;
    QLabel* recommendTitleLabel() const { return recommendTitleLabel_; }
    QLabel* recommendTipLabel() const { return recommendTipLabel_; }
    QLabel* downloadLabel() const { return downloadLabel_; }
    QNamedImageView* appIcon() const { return appIcon_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    void setTip(const QString& text);

    RecommendDownloadModel model_;
    LayerBackedView* showView_ = nullptr;
    LayerBackedView* downloadBgView_ = nullptr;
    LayerBackedView* downloadBtnView_ = nullptr;
    QLabel* recommendTitleLabel_ = nullptr;
    QLabel* recommendTipLabel_ = nullptr;
    QLabel* downloadLabel_ = nullptr;
    QNamedImageView* appIcon_ = nullptr;
    QNamedImageView* hoverIcon_ = nullptr;
    QRect area_; // the tracking area: the bounds at set-up, not following later resizes
    bool hovered_ = false;
};
