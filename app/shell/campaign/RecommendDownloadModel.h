#pragma once

#include <QString>

// One recommended-app card: the maker's app that card type 0 to 3 stands for (editor, screen recorder, player,
// Android converter), its icon name, localised texts and page. Any other type has only its type. A plain value;
// main thread.
class RecommendDownloadModel {
public:
    static RecommendDownloadModel modelWithType(quint64 type);
    RecommendDownloadModel() = default;
    explicit RecommendDownloadModel(quint64 type) { setType(type); }

    void setType(quint64 type);
    quint64 type() const { return type_; }
    const QString& iconName() const { return iconName_; }
    const QString& title() const { return title_; }
    const QString& desc() const { return desc_; }
    const QString& tip() const { return tip_; }
    // The page address as set up (a setting; the Mac apps' ones through the string table); empty when unset.
    const QString& url() const { return url_; }
    // The "App" value of the "AddOn" event; "" for a type without a card.
    QString productKey() const;

private:
    quint64 type_ = 0;
    QString iconName_;
    QString title_;
    QString desc_;
    QString tip_;
    QString url_;
};
