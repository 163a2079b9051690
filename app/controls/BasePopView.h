#pragma once

#include <functional>

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

class PopMenu;
class QLabel;
class QNamedImageView;
class QPushButton;

// The drop-down field: a rounded dark box showing the current choice among `items`, with an arrow at its
// right (shown from two choices on). A click opens a PopMenu of the choices with the current one checked;
// a pick closes it, shows the choice and calls `hander` with its position. Across the application at most
// one field has its menu open: opening one closes the other's. `disapperHanlde` hears 0 when the menu opens
// and 1 whenever it closes (before `hander` on a pick). Owned by its Qt parent; main thread.
class BasePopView : public QWidget {
public:
    using Handler = std::function<void(quint64 index)>;
    using DisappearHandler = std::function<void(qint64 state)>;

    explicit BasePopView(QWidget* parent = nullptr);
    ~BasePopView() override;

    // The title label's frame in a field of the given size (y-up, symmetric): (5, (H - 25) / 2, W - 10, 25)
    // for fewer than two choices, W - 19 wide otherwise.
    static QRectF titleFrame(const QSizeF& size, qsizetype count);
    // The label's alignment: `alignment` as the platform numbers it (0 left, 1 right, 2 centre, 3 justified,
    // 4 natural); -1 centres fewer than two choices and left-aligns more.
    static Qt::Alignment titleAlignment(qint64 alignment, qsizetype count);

    const QStringList& items() const { return items_; }
    // Stores the choices, lays out the title and selects position 0 (without calling `hander`).
    void setItems(const QStringList& items);
    quint64 indexOfSelected() const { return indexOfSelected_; }
    // Shows the choice (the placeholder while there are none) and rebuilds the menu; never calls `hander`.
    void setIndexOfSelected(quint64 index);
    const QStringList& subItems() const { return subItems_; }
    void setSubItems(const QStringList& subItems);
    const QStringList& images() const { return images_; }
    void setImages(const QStringList& images);
    QString placeHoldString() const { return placeHoldString_; }
    void setPlaceHoldString(const QString& text) { placeHoldString_ = text; }
    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    bool needCover() const { return needCover_; }
    void setNeedCover(bool cover) { needCover_ = cover; }
    bool editEnable() const { return editEnable_; }
    void setEditEnable(bool enable);
    // The field opens only while enabled (QWidget::setEnabled, through any pointer) and not empty.
    bool enabled() const { return isEnabled(); }
    qint64 alignment() const { return alignment_; }
    void setAlignment(qint64 alignment) { alignment_ = alignment; }
    void setHander(Handler handler) { hander_ = std::move(handler); }
    void setDisapperHanlde(DisappearHandler handler) { disapperHanlde_ = std::move(handler); }
    QColor boardColor() const { return boardColor_; }
    void setBoardColor(const QColor& color);
    QColor layerBoardColor() const { return layerBoardColor_; }
    void setLayerBoardColor(const QColor& color);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    qint8 borderWidth() const { return borderWidth_; }
    void setBorderWidth(qint8 width);
    // The arrow's image name (a drawn arrow until set).
    QString btnImage() const { return btnImage_; }
    void setBtnImage(const QString& name);
    quint64 lengthOfTitle() const { return lengthOfTitle_; }
    void setLengthOfTitle(quint64 length) { lengthOfTitle_ = length; }

    // Shows a text in the title label; nothing else changes.
    void reloadWithTitle(const QString& title);
    // Closes the menu (calling `disapperHanlde` with 1 when there is a menu) and clears the open field.
    void reset();
    // The button's action: opens the menu, or closes it when it is open.
    void itemAction();

    // The field whose menu is open, if any.
    static BasePopView* openField();

    // The arrow's alpha: 0.5 while the menu is open.
    double arrowAlpha() const { return arrowAlpha_; }
    PopMenu* popMenu() const { return popMenu_; }
    QWidget* contentView() const { return contentView_; }
    QNamedImageView* selectIV() const { return selectIV_; }
    QLabel* titleLbl() const { return titleLbl_; }
    QPushButton* btn() const { return btn_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadViews();
    void layoutTitle();
    void menuPicked();
    void menuClosed();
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
    qint64 alignment_ = -1;
    Handler hander_;
    DisappearHandler disapperHanlde_;
    QColor boardColor_;
    QColor layerBoardColor_;
    QColor borderColor_;
    qint8 borderWidth_ = 0;
    QString btnImage_;
    quint64 lengthOfTitle_ = 0;
    double arrowAlpha_ = 1.0;
    QPointer<PopMenu> popMenu_;
    QWidget* contentView_ = nullptr;
    QNamedImageView* selectIV_ = nullptr;
    QLabel* titleLbl_ = nullptr;
    QPushButton* btn_ = nullptr;
};
