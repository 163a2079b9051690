#pragma once

#include <optional>
#include <utility>
#include <variant>

#include <QString>
#include <QVariantMap>

// An error value: a domain, a code and a user-info map. Plain value, any thread.
struct QVError {
    QString domain;
    qint64 code = 0;
    QVariantMap userInfo;

    static QVError make(const QString& domain, qint64 code, const QString& description);

    // The first non-empty userInfo text of "NSLocalizedDescription", "message" and "info"; "<domain> <code>"
    // when none is set.
    QString localizedDescription() const;
};

inline constexpr char kQVLocalizedDescriptionKey[] = "NSLocalizedDescription";

// A value or an error. Used inside the engine where an operation can fail.
template <class T>
class QVResult {
public:
    QVResult(T value) : v_(std::move(value)) {}
    QVResult(QVError error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const QVError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, QVError> v_;
};

template <>
class QVResult<void> {
public:
    QVResult() = default;
    QVResult(QVError error) : e_(std::move(error)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    const QVError& error() const { return *e_; }

private:
    std::optional<QVError> e_;
};
