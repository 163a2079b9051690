#pragma once

#include <memory>

#include <QString>
#include <QVariantMap>

#include "model/detail/QVGuarded.h"

// A clip's small titled record; `index` is the clip's position in its track or overlay list, renumbered by
// the project. Owned by its clip; written on the main thread, readable from any thread.
class QVContainer {
public:
    static std::shared_ptr<QVContainer> create() { return std::make_shared<QVContainer>(); }
    // No dictionary gives the same as `create`.
    static std::shared_ptr<QVContainer> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVContainer> copy() const;

    qint64 index() const { return index_.get(); }
    void setIndex(qint64 v) { index_.set(v); }
    QString title() const { return title_.get(); }
    void setTitle(const QString& v) { title_.set(v); }
    QString describe() const { return describe_.get(); }
    void setDescribe(const QString& v) { describe_.set(v); }

private:
    QVGuarded<qint64> index_;
    QVGuarded<QString> title_;
    QVGuarded<QString> describe_;
};
