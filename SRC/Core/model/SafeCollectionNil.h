#pragma once

#include <memory>

#include <QImage>
#include <QString>
#include <QVariant>

// What counts as nil for the thread-safe collections: a null pointer, an invalid QVariant, a null image or
// string. Values of other types are never nil.
namespace safecollection {

template <class T>
bool isNil(const T&)
{
    return false;
}
template <class T>
bool isNil(const std::shared_ptr<T>& p)
{
    return !p;
}
template <class T>
bool isNil(T* p)
{
    return p == nullptr;
}
inline bool isNil(const QVariant& v)
{
    return !v.isValid();
}
inline bool isNil(const QImage& i)
{
    return i.isNull();
}
inline bool isNil(const QString& s)
{
    return s.isNull();
}

} // namespace safecollection
