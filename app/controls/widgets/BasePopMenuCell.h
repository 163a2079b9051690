#pragma once

#include <functional>

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "controls/rules/PopMenuKeys.h"

class QLabel;
class QNamedImageView;

// One row of a pop-up menu: the check image at the left, an optional mark image, the title and an optional
// second line. It lights up under the pointer while editEnable holds and reports a click through its handler.
// Owned by its menu's row area (its Qt parent); main thread.
class BasePopMenuCell : public QWidget {
public:
    using Handler = std::function<void(BasePopMenuCell*)>;

    static BasePopMenuCell* cell(QWidget* parent = nullptr);
    explicit BasePopMenuCell(QWidget* parent = nullptr);

    // The size a row needs (the budget defaults to 400).
    static QSizeF sizeForTitle(const QString& title, const QString& subTitle, bool needImage, double maxWidth);
    static QSizeF sizeForTitle(const QString& title);
    static QSizeF sizeForTitle(const QString& title, bool needImage);
    static QSizeF sizeForTitle(const QString& title, const QString& subTitle, bool needImage);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString subTitle() const { return subTitle_; }
    // Shows the second line (hidden when empty) and gives the row its height, keeping its top, left and width.
    void setSubTitle(const QString& subTitle);
    QString markImage() const { return markImage_; }
    // Shows or hides the mark image; the labels start at x 50 with one, 28 without.
    void setMarkImage(const QString& name);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool editEnable() const { return editEnable_; }
    // Alpha 1.0 when true, 0.6 when false; a disabled row neither lights up nor takes clicks.
    void setEditEnable(bool enable);
    double alphaValue() const { return editEnable_ ? 1.0 : 0.6; }
    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    MenuDictionary data() const { return data_; }
    void setData(const MenuDictionary& data) { data_ = data; }
    qint64 groupIndex() const { return groupIndex_; }
    void setGroupIndex(qint64 index) { groupIndex_ = index; }
    void setHander(Handler handler) { hander_ = std::move(handler); }
    // The check image's picture (the menu sets it each time it configures the row).
    void setToggleImage(const QString& name);

    // The click: with editEnable, selects the row and calls the handler; otherwise nothing.
    void toggleAction();
    bool highlighted() const { return highlighted_; }
    // The colour a lit row is filled with (the theme's row hover colour until set).
    QColor hoverColor() const { return hoverColor_; }
    void setHoverColor(const QColor& color);

    QLabel* titleLbl() const { return titleLbl_; }
    QLabel* subTitleLbl() const { return subTitleLbl_; }
    QNamedImageView* toggleIV() const { return toggleIV_; }
    QNamedImageView* markIV() const { return markIV_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeLabels();
    void setHighlighted(bool on);

    QString title_;
    QString subTitle_;
    QString markImage_;
    MenuDictionary data_;
    qint64 groupIndex_ = -1;
    bool selected_ = false;
    bool editEnable_ = true;
    bool highlighted_ = false;
    QColor hoverColor_;
    float maxWidth_ = 400;
    Handler hander_;
    QLabel* titleLbl_;
    QLabel* subTitleLbl_;
    QNamedImageView* toggleIV_;
    QNamedImageView* markIV_;
};
