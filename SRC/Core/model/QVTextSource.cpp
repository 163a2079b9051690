#include "model/QVTextSource.h"

#include "model/QVTextParameter.h"

void QVTextSource::setup()
{
    QVSource::setup();
    setDuration(4.0);
}

std::shared_ptr<QVTextParameter> QVTextSource::textParameter() const
{
    return textParameter_.with([](std::shared_ptr<QVTextParameter>& p) {
        if (!p) p = QVTextParameter::create();
        return p;
    });
}

QVariantMap QVTextSource::dictionaryOfParameter()
{
    QVariantMap d = QVSource::dictionaryOfParameter();
    d.insert(QStringLiteral("animationTextType"), static_cast<quint32>(animationTextType()));
    if (const auto t = text()) d.insert(QStringLiteral("text"), *t);
    d.insert(QStringLiteral("textParameter"), textParameter()->dictionaryOfParameter());
    return d;
}

void QVTextSource::readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData)
{
    QVSource::readParameterDictionary(d, projectPath, fetchData);
    if (const auto legacy = legacyParameterDictionary())
        setTextParameter(QVTextParameter::initWithParameterDictionary(*legacy));
    else
        setTextParameter(QVTextParameter::initWithParameterDictionary(d.value(QStringLiteral("textParameter"))));
    setAnimationTextType(d.value(QStringLiteral("animationTextType")).toInt());
    const auto t = d.value(QStringLiteral("text"));
    setText(t.isValid() ? std::optional<QString>(t.toString()) : std::nullopt);
}

void QVTextSource::copyFieldsTo(QVSource& copy) const
{
    QVSource::copyFieldsTo(copy);
    auto& c = static_cast<QVTextSource&>(copy);
    c.setAnimationTextType(animationTextType());
    c.setText(text());
    c.setTextParameter(textParameter()); // shared, not duplicated
}
