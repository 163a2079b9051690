#pragma once

#include <memory>

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// The models of the edit tool strip's controls: which kind of control an item wants (`type`), where its view
// sits inside the strip (`frame`, points, Qt coordinates of the strip), what it shows (named images, titles, an
// initial value) and a free `tag` by which the strip's owner tells the items apart. The strip and its views read
// neither `select` nor `enable`: they are kept for the owner. Shared by the strip's owner and the item views
// (identity matters: reports hand the model back); main thread.
class QVEditToolItem {
public:
    enum Type : qint64 {
        kTypeButton = 1,
        kTypePopButton = 2,
        kTypeVolume = 3,
        kTypeSlider = 4,
    };

    virtual ~QVEditToolItem() = default;

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }
    qint64 type() const { return type_; }
    // Any other number gives the item no view in a strip.
    void setType(qint64 type) { type_ = type; }
    QString image() const { return image_; }
    void setImage(const QString& name) { image_ = name; }
    QString selectImage() const { return selectImage_; }
    void setSelectImage(const QString& name) { selectImage_ = name; }
    qint64 tag() const { return tag_; }
    void setTag(qint64 tag) { tag_ = tag; }
    bool isSelect() const { return select_; }
    void setSelect(bool select) { select_ = select; }
    bool isEnable() const { return enable_; }
    void setEnable(bool enable) { enable_ = enable; }
    // What the item does, as a screen reader names its control.
    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

protected:
    explicit QVEditToolItem(qint64 type) : type_(type) {}

private:
    QRectF frame_;
    qint64 type_ = 0;
    QString image_;
    QString selectImage_;
    qint64 tag_ = 0;
    bool select_ = false;
    bool enable_ = true;
    QString name_;
};

using QVEditToolItemList = QList<std::shared_ptr<QVEditToolItem>>;

// A toggle button: `image` when unselected, `selectImage` when selected.
class QVEditToolButtonItem : public QVEditToolItem {
public:
    QVEditToolButtonItem() : QVEditToolItem(kTypeButton) {}
    static std::shared_ptr<QVEditToolButtonItem> create() { return std::make_shared<QVEditToolButtonItem>(); }
};

// A pop-up list of titles with the entry at `selectIndex` chosen when the view is made (a pick does not change
// it).
class QVEditToolPopButtonItem : public QVEditToolItem {
public:
    QVEditToolPopButtonItem() : QVEditToolItem(kTypePopButton) {}
    static std::shared_ptr<QVEditToolPopButtonItem> create() { return std::make_shared<QVEditToolPopButtonItem>(); }

    QStringList items() const { return items_; }
    void setItems(const QStringList& items) { items_ = items; }
    qint64 selectIndex() const { return selectIndex_; }
    void setSelectIndex(qint64 index) { selectIndex_ = index; }

private:
    QStringList items_;
    qint64 selectIndex_ = 0;
};

// The volume button: `image` while audible, `muteImage` when muted, starting at `volume` (0 to 1).
class QVEditToolVolumeItem : public QVEditToolItem {
public:
    QVEditToolVolumeItem() : QVEditToolItem(kTypeVolume) {}
    static std::shared_ptr<QVEditToolVolumeItem> create() { return std::make_shared<QVEditToolVolumeItem>(); }

    QString muteImage() const { return muteImage_; }
    void setMuteImage(const QString& name) { muteImage_ = name; }
    float volume() const { return volume_; }
    void setVolume(float volume) { volume_ = volume; }

private:
    QString muteImage_;
    float volume_ = 0;
};

// A horizontal slider starting at `value` (0 to 1; the pointer does not change it): the knob is
// `pointCornerRadius` points wide and high, the track `height` points thick.
class QVEditToolSliderItem : public QVEditToolItem {
public:
    QVEditToolSliderItem() : QVEditToolItem(kTypeSlider) {}
    static std::shared_ptr<QVEditToolSliderItem> create() { return std::make_shared<QVEditToolSliderItem>(); }

    double value() const { return value_; }
    void setValue(double value) { value_ = value; }
    double pointCornerRadius() const { return pointCornerRadius_; }
    void setPointCornerRadius(double radius) { pointCornerRadius_ = radius; }
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }

private:
    double value_ = 1.0;
    double pointCornerRadius_ = 8;
    double height_ = 2;
};
