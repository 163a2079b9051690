#pragma once

#include <QWidget>
#include <memory>

#include "Core/editor/timeline/QVSourceCellDecorationRules.h"

class QVSource;

// The bar along the bottom of a clip's body: speed badge, link mark, kind icon and title, placed by the
// decoration rules' offsets and painted in the theme's colours and fonts. Owned by its clip cell; main thread.
class QVSourceCellBottomView : public QWidget {
public:
    static constexpr double kHeight = 20;
    static constexpr double kSpeedBadgeWidth = 50;

    explicit QVSourceCellBottomView(QWidget* parent = nullptr);

    std::shared_ptr<QVSource> source() const { return source_; }
    void setSource(std::shared_ptr<QVSource> source);
    void reloadData();

    // What the bar shows now.
    QString title() const { return title_; }
    QString speedText() const { return speedText_; }
    bool isSpeedShown() const { return speedShown_; }
    bool isLinkShown() const { return linkShown_; }
    QString iconName() const { return iconName_; }
    QVSourceCellDecorationRules::Offsets offsets() const { return offsets_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<QVSource> source_;
    QString title_;
    QString speedText_;
    bool speedShown_ = false;
    bool linkShown_ = false;
    QString iconName_;
    QVSourceCellDecorationRules::Offsets offsets_;
};
