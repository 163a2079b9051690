#pragma once

#include <memory>

#include <QString>
#include <QVariantMap>

#include "model/QVDictionaryValues.h"

// The settings of one drawing tool. Owned by its brush; main thread.
class QVBrushItem {
public:
    QVBrushItem() = default; // type 0, colour "ffffff", size 10, opacity 1.0
    explicit QVBrushItem(qvdict::Bare) : colorHexString_(), size_(0), opacity_(0) {}
    static std::shared_ptr<QVBrushItem> create() { return std::make_shared<QVBrushItem>(); }
    // Starts from the bare record (size 0, opacity 0, no colour text). Numbers are stored as texts
    // ("%ld", "%.1f").
    static std::shared_ptr<QVBrushItem> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVBrushItem> copy() const;

    qint64 brushType() const { return brushType_; }
    void setBrushType(qint64 v) { brushType_ = v; }
    QString colorHexString() const { return colorHexString_; }
    void setColorHexString(const QString& v) { colorHexString_ = v; }
    double size() const { return size_; }
    void setSize(double v) { size_ = v; }
    double opacity() const { return opacity_; }
    void setOpacity(double v) { opacity_ = v; }
    QString brushImageName() const { return brushImageName_; }
    void setBrushImageName(const QString& v) { brushImageName_ = v; }

private:
    qint64 brushType_ = 0;
    QString colorHexString_ = QStringLiteral("ffffff");
    double size_ = 10;
    double opacity_ = 1.0;
    QString brushImageName_;
};
