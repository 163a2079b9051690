#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>

#include "model/detail/QVGuarded.h"

// The style of a text clip: font (kept by name and point size, so a font that is not installed keeps its
// name), alignment, spacing, colours and outline. Shared by a text clip and its copies; any thread.
class QVTextParameter {
public:
    static inline const QString kDefaultFontName = QStringLiteral("Helvetica");
    static constexpr double kDefaultFontSize = 18;

    QVTextParameter(); // the defaults: "Helvetica" 18, white text, clear field and outline, thickness 0.5
    static std::shared_ptr<QVTextParameter> create() { return std::make_shared<QVTextParameter>(); }
    // The defaults overwritten from the dictionary, missing keys giving none, 0 or NO; none for no dictionary.
    static std::shared_ptr<QVTextParameter> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVTextParameter> copy() const;
    void replaceParameterInfo(const QVTextParameter& other);

    // The font name (none when the style has no font) and point size (0 then).
    std::optional<QString> textFontName() const { return fontName_.get(); }
    double textFontSize() const { return fontSize_.get(); }
    void setTextFont(std::optional<QString> name, double pointSize);
    // The font to draw with at a scale: the named family (or the default family when none) at size x scale.
    QFont textFontWithScale(double scale) const;

    qint64 textAligment() const { return textAligment_.get(); }
    void setTextAligment(qint64 v) { textAligment_.set(v); }
    double lineSpacing() const { return lineSpacing_.get(); }
    void setLineSpacing(double v) { lineSpacing_.set(v); }
    double kern() const { return kern_.get(); }
    void setKern(double v) { kern_.set(v); }
    // An invalid colour is "none".
    QColor textColor() const { return textColor_.get(); }
    void setTextColor(const QColor& v) { textColor_.set(v); }
    QColor fieldColor() const { return fieldColor_.get(); }
    void setFieldColor(const QColor& v) { fieldColor_.set(v); }
    QColor outlineColor() const { return outlineColor_.get(); }
    void setOutlineColor(const QColor& v) { outlineColor_.set(v); }
    double thickness() const { return thickness_.get(); }
    void setThickness(double v) { thickness_.set(v); }
    double textOpacity() const { return textOpacity_.get(); }
    void setTextOpacity(double v) { textOpacity_.set(v); }
    // 2 means underlined.
    qint64 textAttributed() const { return textAttributed_.get(); }
    void setTextAttributed(qint64 v) { textAttributed_.set(v); }
    bool isUnderlined() const { return textAttributed() == 2; }
    bool textAttributeEnabled() const { return textAttributeEnabled_.get(); }
    void setTextAttributeEnabled(bool v) { textAttributeEnabled_.set(v); }
    bool textStrokeEnabled() const { return textStrokeEnabled_.get(); }
    void setTextStrokeEnabled(bool v) { textStrokeEnabled_.set(v); }
    bool textBackgroundEnabled() const { return textBackgroundEnabled_.get(); }
    void setTextBackgroundEnabled(bool v) { textBackgroundEnabled_.set(v); }

private:
    QVGuarded<std::optional<QString>> fontName_;
    QVGuarded<double> fontSize_;
    QVGuarded<qint64> textAligment_;
    QVGuarded<double> lineSpacing_;
    QVGuarded<double> kern_;
    QVGuarded<QColor> textColor_;
    QVGuarded<QColor> fieldColor_;
    QVGuarded<QColor> outlineColor_;
    QVGuarded<double> thickness_;
    QVGuarded<double> textOpacity_;
    QVGuarded<qint64> textAttributed_;
    QVGuarded<bool> textAttributeEnabled_;
    QVGuarded<bool> textStrokeEnabled_;
    QVGuarded<bool> textBackgroundEnabled_;
};
