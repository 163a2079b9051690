#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QLabel;
class QNamedImageView;
class QPushButton;
class QVPopMenu;

// The editor's drop-down field: a rounded box with the title of the current choice (or a placeholder while
// there are no choices) and a button image; a click opens a QVPopMenu of the choices under it, the current one
// checked. A pick closes the menu, makes the picked entry current and calls `hander` with its index, also for
// the same entry. `disapperHandle` hears 0 when the menu opens and 1 whenever it closes. At most one field in
// the process has its menu open: opening one closes the other's. Owned by its Qt parent; main thread.
class QVBasePopView : public QWidget {
public:
    using Handler = std::function<void(quint64 index)>;
    using DisappearHandler = std::function<void(qint64 state)>;

    explicit QVBasePopView(QWidget* parent = nullptr);
    ~QVBasePopView() override;

    // The field whose menu is open, if any.
    static QVBasePopView* openField();

    const QStringList& items() const { return items_; }
    // Stores the titles and selects index 0; the button works only with titles and while enabled.
    void setItems(const QStringList& items);
    // Second lines and image names by index (shorter lists leave the rest without).
    const QStringList& subItems() const { return subItems_; }
    void setSubItems(const QStringList& subItems);
    const QStringList& images() const { return images_; }
    void setImages(const QStringList& images);
    quint64 indexOfSelected() const { return indexOfSelected_; }
    // Selects the index (at most the last), shows its title and rebuilds the menu; never calls `hander`.
    void setIndexOfSelected(quint64 index);
    QString placeHoldString() const { return placeHoldString_; }
    void setPlaceHoldString(const QString& text) { placeHoldString_ = text; }

    // The button's action: opens the menu, or closes it when it is open or there is nothing to choose.
    void itemAction();
    // Makes the menu invisible (its hide step runs, so `disapperHandle` hears 1 when there is a menu).
    void reset();
    // Shows a text in the title label (the choice stays) and lays the label out.
    void setTitle(const QString& title);
    QString title() const;
    // The title label's frame, y-up in the field: (3, (H - h) / 2 + 1, W - 15, h) for a label h high.
    QRectF titleFrame() const { return titleFrame_; }

    bool enabled() const { return enabled_; }
    // The field opens only while enabled; a disabled field is drawn at alpha 0.5.
    void setEnabled(bool enabled);
    bool editEnable() const { return editEnable_; }
    void setEditEnable(bool enable);
    bool needCover() const { return needCover_; }
    void setNeedCover(bool cover) { needCover_ = cover; }
    float maxWidth() const { return maxWidth_; }
    void setMaxWidth(float width) { maxWidth_ = width; }
    float maxHeight() const { return maxHeight_; }
    void setMaxHeight(float height) { maxHeight_ = height; }
    qint64 alignment() const { return alignment_; }
    // The platform's numbering: 0 left, 1 right, 2 centre, 3 justified, 4 natural.
    void setAlignment(qint64 alignment);
    void setFont(const QFont& font);
    void setTextColor(const QColor& color);
    void setBoardColor(const QColor& color);
    void setBorderWidth(qint8 width);
    void setBorderColor(const QColor& color);
    void setLayerBoardColor(const QColor& color) { setBorderColor(color); }
    void setBtnImage(const QString& name);
    quint64 lengthOfTitle() const { return lengthOfTitle_; }
    void setLengthOfTitle(quint64 length) { lengthOfTitle_ = length; }
    void setHander(Handler handler) { hander_ = std::move(handler); }
    void setDisapperHandle(DisappearHandler handler) { disapperHandle_ = std::move(handler); }

    QVPopMenu* popMenu() const;
    QWidget* contentView() const { return contentView_; }
    QNamedImageView* selectIV() const { return selectIV_; }
    double selectIVAlpha() const { return selectIVAlpha_; }
    QLabel* titleLbl() const { return titleLbl_; }
    QPushButton* btn() const { return btn_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLabelStyle();
    void updateButton();
    void setSelectIVAlpha(double alpha);
    void picked();
    void menuHidden();

    QStringList items_;
    QStringList subItems_;
    QStringList images_;
    quint64 indexOfSelected_ = 0;
    QString placeHoldString_;
    float maxWidth_ = 400;
    float maxHeight_ = 400;
    bool needCover_ = false;
    bool editEnable_ = true;
    bool enabled_ = true;
    qint64 alignment_ = 2;
    std::optional<QFont> font_;
    std::optional<QColor> textColor_;
    quint64 lengthOfTitle_ = 0;
    double selectIVAlpha_ = 1.0;
    QRectF titleFrame_;
    Handler hander_;
    DisappearHandler disapperHandle_;
    QPointer<QVPopMenu> popMenu_;
    QWidget* contentView_;
    QNamedImageView* selectIV_;
    QLabel* titleLbl_;
    QPushButton* btn_;
};
