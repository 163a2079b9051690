/*
 * Holds the texts and start time of one comment behind plain accessors. Nothing here locks, so an
 * instance must stay on one thread while it is being changed.
 */
#pragma once

#include <memory>

#include <QString>
#include <QVariantMap>

// One review comment of a clip. Owned by its comment point; main thread.
class QVComment {
public:
    static std::shared_ptr<QVComment> create() { return std::make_shared<QVComment>(); }
    // Returns an empty comment, not null, when the value is not a dictionary.
    static std::shared_ptr<QVComment> initWithParameterDictionary(const QVariant& dictionary);
    // Empty texts are left out, while "startTime" is written even when it is 0.
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVComment> copy() const;

    QString userID() const { return userID_; }
    void setUserID(const QString& v) { userID_ = v; }
    QString userName() const { return userName_; }
    void setUserName(const QString& v) { userName_ = v; }
    QString imageString() const { return imageString_; }
    void setImageString(const QString& v) { imageString_ = v; }
    QString describe() const { return describe_; }
    void setDescribe(const QString& v) { describe_ = v; }
    // Single-precision seconds.
    float startTime() const { return startTime_; }
    void setStartTime(float v) { startTime_ = v; }

private:
    QString userID_, userName_, imageString_, describe_;
    // Starts at the same 0 that a dictionary without "startTime" gives.
    float startTime_ = 0;
};
