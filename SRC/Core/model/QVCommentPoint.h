#pragma once

#include <memory>

#include <QList>
#include <QVariantMap>

#include "model/QVComment.h"

// The review comments attached to a clip at one trim time. Owned by its clip; main thread.
class QVCommentPoint {
public:
    static std::shared_ptr<QVCommentPoint> create() { return std::make_shared<QVCommentPoint>(); }
    static std::shared_ptr<QVCommentPoint> initWithParameterDictionary(const QVariant& dictionary);
    // "trimTime" and "comments"; the start time is not stored.
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVCommentPoint> copy() const;

    float startTime() const { return startTime_; }
    void setStartTime(float v) { startTime_ = v; }
    float trimTime() const { return trimTime_; }
    void setTrimTime(float v) { trimTime_ = v; }
    QList<std::shared_ptr<QVComment>>& comments() { return comments_; }
    const QList<std::shared_ptr<QVComment>>& comments() const { return comments_; }
    void setComments(const QList<std::shared_ptr<QVComment>>& v) { comments_ = v; }

private:
    float startTime_ = 0;
    float trimTime_ = 0;
    QList<std::shared_ptr<QVComment>> comments_;
};
