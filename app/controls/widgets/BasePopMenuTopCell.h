#pragma once

#include <QString>
#include <QWidget>

#include "controls/rules/PopMenuKeys.h"

class QLabel;

// A group's header row in a pop-up menu: its title and a separator line above it (hidden for the first group).
// Owned by its menu's row area; main thread.
class BasePopMenuTopCell : public QWidget {
public:
    static BasePopMenuTopCell* cell(QWidget* parent = nullptr);
    explicit BasePopMenuTopCell(QWidget* parent = nullptr);

    // 35 + the title measured in "Helvetica Neue" 12 within the budget less 35 (the budget defaults to 400).
    static float widthForTitle(const QString& title, float maxWidth);
    static float widthForTitle(const QString& title);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    bool disableSepLine() const { return disableSepLine_; }
    void setDisableSepLine(bool disable);
    bool editEnable() const { return editEnable_; }
    void setEditEnable(bool enable);
    double alphaValue() const { return editEnable_ ? 1.0 : 0.6; }
    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    MenuDictionary data() const { return data_; }
    void setData(const MenuDictionary& data) { data_ = data; }

    QLabel* titleLbl() const { return titleLbl_; }
    QWidget* singleLine() const { return singleLine_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString title_;
    MenuDictionary data_;
    float maxWidth_ = 400;
    bool disableSepLine_ = false;
    bool editEnable_ = true;
    QLabel* titleLbl_;
    QWidget* singleLine_;
};
