/*
 * Keeps one volume in a guarded value; key-frame points hold the object through a shared pointer,
 * so a new volume shows in every point sharing it, while copy() gives an independent one.
 */
#pragma once

#include <memory>

#include <QVariantMap>

#include "model/detail/QVGuarded.h"

// The sound snapshot of an editor key-frame point (zero on creation).
class QVKeyFramesAudio {
public:
    static std::shared_ptr<QVKeyFramesAudio> create() { return std::make_shared<QVKeyFramesAudio>(); }
    static std::shared_ptr<QVKeyFramesAudio> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVKeyFramesAudio> copy() const;

    double volume() const { return volume_.get(); }
    void setVolume(double v) { volume_.set(v); }

private:
    QVGuarded<double> volume_;
};
