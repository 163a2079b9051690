#pragma once

#include "model/QVSource.h"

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
