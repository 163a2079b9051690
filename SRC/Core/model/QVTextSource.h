#pragma once

#include <QSizeF>

#include "model/QVSource.h"
#include "model/QVTextAttributes.h"

class QVTextParameter;

// A text overlay (source type 4): its text, its style (shared with its copies) and an animation number.
// Shared like every clip; changed on the main thread.
class QVTextSource : public QVSource {
public:
    qint32 sourceType() const override { return kSourceTypeText; }

    std::optional<QString> text() const { return text_.get(); }
    void setText(std::optional<QString> v) { text_.set(std::move(v)); }
    std::shared_ptr<QVTextParameter> textParameter() const;
    void setTextParameter(std::shared_ptr<QVTextParameter> v) { textParameter_.set(std::move(v)); }
    qint32 animationTextType() const { return animationTextType_.get(); }
    void setAnimationTextType(qint32 v) { animationTextType_.set(v); }

    QVariantMap dictionaryOfParameter() override;

    // The drawing attributes of the style at a scale (font size x scale; no style font: the default family at
    // 18 x scale).
    QVTextAttributes fetchAtttributeWithScale(double scale) const;
    // The same for a style record (a clip snapshot's copy).
    static QVTextAttributes attributesOf(const QVTextParameter& style, double scale);
    QVTextAttributes fetchAtttribute() const { return fetchAtttributeWithScale(1.0); }
    // The size of the text (a single space when there is none) drawn with the attributes at the scale, wrapped
    // inside `size` (points); see calculateRowHeight.
    QSizeF textSize(const QSizeF& size, double scale) const;
    QSizeF textSize(const QSizeF& size) const { return textSize(size, 1.0); }
    // Unwrapped: inside the largest single-precision size.
    QSizeF textSizeWithScale(double scale) const;
    QSizeF textSize() const { return textSizeWithScale(1.0); }
    // The bounding size of the text laid out in lines inside `size` (breaking between characters, the font's
    // leading and the line spacing included), as (ceil(width) + 1, ceil(height) + 1); 1 x 1 for none.
    static QSizeF calculateRowHeight(const std::optional<QString>& text, const QVTextAttributes& attribute,
                                     const QSizeF& size);
    // The text with the attributes at scale 1; a typewriter animation shows only its prefix at time x.
    std::optional<QVAttributedString> attributedStringForTime(double x) const override;

protected:
    void setup() override;
    void readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData) override;
    std::shared_ptr<QVSource> makeInstance() const override { return create<QVTextSource>(); }
    void copyFieldsTo(QVSource& copy) const override;

private:
    QVGuarded<std::optional<QString>> text_;
    mutable QVGuarded<std::shared_ptr<QVTextParameter>> textParameter_;
    QVGuarded<qint32> animationTextType_;
};
