#pragma once

#include <memory>

#include <QColor>
#include <QVariantMap>

// The drawing settings of an image clip. Owned by its clip (a clip and its copy share one); main thread.
class QVSketchParameter {
public:
    QVSketchParameter() = default; // type 0, size 32, opacity 1.0, black
    static std::shared_ptr<QVSketchParameter> create() { return std::make_shared<QVSketchParameter>(); }
    // Starts from the defaults; a present dictionary sets all four fields (a missing key gives 0 or no colour).
    static std::shared_ptr<QVSketchParameter> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVSketchParameter> copy() const;

    qint64 brushType() const { return brushType_; }
    void setBrushType(qint64 v) { brushType_ = v; }
    double brushSize() const { return brushSize_; }
    void setBrushSize(double v) { brushSize_ = v; }
    double brushOpacity() const { return brushOpacity_; }
    void setBrushOpacity(double v) { brushOpacity_ = v; }
    QColor brushColor() const { return brushColor_; }
    void setBrushColor(const QColor& v) { brushColor_ = v; }

private:
    qint64 brushType_ = 0;
    double brushSize_ = 32;
    double brushOpacity_ = 1.0;
    QColor brushColor_ = Qt::black;
};
