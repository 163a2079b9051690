#pragma once

#include <functional>

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "controls/rules/PopMenuKeys.h"

class PopMenuBase;
class QLabel;
class QNamedImageView;
class QPushButton;

// What the kit's and the editor's drop-down fields share: a rounded box with a title label, an arrow image and a
// button over it; the choices (`items`, second lines, images) and the current one; a click opens a menu of the
// choices with the current one checked, and a pick closes it, makes the picked choice current and calls
// `hander` with its position (also for the same choice). The disappear handler hears 0 when the menu opens and 1
// whenever it closes. At most one field has its menu open: it is the field of the one shown menu
// (PopMenuBase::shownMenu), so opening one closes the other's. The field opens only while enabled
// (QWidget::setEnabled) and not empty. Subclasses make the menu and its items and lay out the title. Owned by
// its Qt parent; main thread.
class PopViewBase : public QWidget {
public:
    using Handler = std::function<void(quint64 index)>;
    using DisappearHandler = std::function<void(qint64 state)>;

    ~PopViewBase() override;

    // The field whose menu is open, if any.
    static PopViewBase* openField();

    const QStringList& items() const { return items_; }
    // Stores the choices and selects position 0 (without calling `hander`).
    void setItems(const QStringList& items);
    // Second lines and image names by position (shorter lists leave the rest without).
    const QStringList& subItems() const { return subItems_; }
    void setSubItems(const QStringList& subItems);
    const QStringList& images() const { return images_; }
    void setImages(const QStringList& images);
    quint64 indexOfSelected() const { return indexOfSelected_; }
    // Shows the choice (the placeholder while there are none) and rebuilds the menu; never calls `hander`.
    void setIndexOfSelected(quint64 index);
    QString placeHoldString() const { return placeHoldString_; }
    void setPlaceHoldString(const QString& text) { placeHoldString_ = text; }

    // The button's action: opens the menu, or closes it when it is open or there is nothing to choose.
    void itemAction();
    // Closes the menu (its hide step runs, so the disappear handler hears 1 when there is a menu).
    void reset();

    bool enabled() const { return isEnabled(); }
    bool editEnable() const { return editEnable_; }
    void setEditEnable(bool enable);
    bool needCover() const { return needCover_; }
    void setNeedCover(bool cover) { needCover_ = cover; }
    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    qint64 alignment() const { return alignment_; }
    quint64 lengthOfTitle() const { return lengthOfTitle_; }
    void setLengthOfTitle(quint64 length) { lengthOfTitle_ = length; }
    void setHander(Handler handler) { hander_ = std::move(handler); }

    QColor boardColor() const { return boardColor_; }
    void setBoardColor(const QColor& color);
    QColor layerBoardColor() const { return layerBoardColor_; }
    void setLayerBoardColor(const QColor& color);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    qint8 borderWidth() const { return borderWidth_; }
    void setBorderWidth(qint8 width);
    // The arrow's image name.
    QString btnImage() const { return btnImage_; }
    void setBtnImage(const QString& name);

    PopMenuBase* menu() const;
    QWidget* contentView() const { return contentView_; }
    QNamedImageView* selectIV() const { return selectIV_; }
    QLabel* titleLbl() const { return titleLbl_; }
    QPushButton* btn() const { return btn_; }

protected:
    // The box in `fill` with a `border` line (none while invalid or 0 wide).
    PopViewBase(QWidget* parent, const QColor& fill, const QColor& border);

    // A new hidden menu owned by the field, whose pick calls menuPicked() and whose hide calls menuClosed().
    virtual PopMenuBase* makeMenu() = 0;
    // The item dictionary of one choice.
    virtual MenuDictionary itemFor(const QString& title, const QString& subTitle, bool check, const QString& image) const = 0;
    // Settings the menu takes before each refill (the field's maximum width is already set).
    virtual void prepareMenu(PopMenuBase&) {}
    // The position that `index` selects (the kit keeps it, the editor stops at the last choice).
    virtual quint64 selectableIndex(quint64 index) const { return index; }
    // Shows a text in the title label.
    virtual void showTitle(const QString& title);
    // Lays out the label and the arrow; called on resizes and when the choices change.
    virtual void layoutTitle() = 0;
    // The field's enabled state changed (QWidget::setEnabled on it or an ancestor).
    virtual void enabledChanged() {}

    void menuPicked();
    void menuClosed();
    // `menu` with its pick and hide wired to `field`'s menuPicked() and menuClosed() (while the field lives).
    template <class Menu, class Field>
    static Menu* wireMenu(Menu* menu, Field* field)
    {
        QPointer<Field> self(field);
        menu->setComplention([self](Menu*, qint64, const QString&) {
            if (self) self->menuPicked();
        });
        menu->setHiddenHander([self](Menu*) {
            if (self) self->menuClosed();
        });
        return menu;
    }
    void setDisappearHandler(DisappearHandler handler) { disappearHandler_ = std::move(handler); }
    double arrowAlpha() const { return arrowAlpha_; }

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    qint64 alignment_ = -1;

private:
    void updateButton();
    void setArrowAlpha(double alpha);

    QStringList items_;
    QStringList subItems_;
    QStringList images_;
    quint64 indexOfSelected_ = 0;
    QString placeHoldString_;
    float maxWidth_ = 400;
    bool needCover_ = false;
    bool editEnable_ = true;
    quint64 lengthOfTitle_ = 0;
    double arrowAlpha_ = 1.0;
    Handler hander_;
    DisappearHandler disappearHandler_;
    QColor boardColor_;
    QColor layerBoardColor_;
    QColor borderColor_;
    qint8 borderWidth_ = 0;
    QString btnImage_;
    QPointer<PopMenuBase> menu_;
    QWidget* contentView_;
    QNamedImageView* selectIV_;
    QLabel* titleLbl_;
    QPushButton* btn_;
};
