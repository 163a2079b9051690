#pragma once

#include <memory>

#include <QString>
#include <QStringList>

namespace gpu {

class Function;

// A kernel library: the named view of the function registry that a device hands out ("default.metallib"
// names it). Immutable; shared; any thread.
class Library {
public:
    explicit Library(QString label) : label_(std::move(label)) {}
    const QString& label() const { return label_; }
    // The function of that exact name, or null when the registry has none.
    std::shared_ptr<Function> newFunctionWithName(const QString& name) const;
    QStringList functionNames() const;

private:
    QString label_;
};

} // namespace gpu
