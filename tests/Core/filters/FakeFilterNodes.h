#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "filters/QVFilterNodeClasses.h"
#include "filters/QVFilterTypeTable.h"
#include "metal/QVMetalImageOutput.h"

// Nodes that stand in for the filter node classes in tests: each records the values pushed into it, in order,
// and knows its class name and the names of the classes it derives from.
class FakeFilterNode : public QVMetalImageOutput {
public:
    FakeFilterNode(Token token, QString className, QStringList bases)
        : QVMetalImageOutput(token), className_(std::move(className)), bases_(std::move(bases))
    {
    }
    static std::shared_ptr<FakeFilterNode> create(const QString& className, const QStringList& bases = {})
    {
        return make<FakeFilterNode>(className, bases);
    }
    bool isA(const QString& name) const { return name == className_ || bases_.contains(name); }
    const QString& fakeClassName() const { return className_; }

    std::vector<std::pair<QString, QVariant>> calls;
    QString lookupPath;
    // What reset and adjustBrightness leave: the brightness steps since the last reset.
    std::vector<float> brightnessSteps;

private:
    QString className_;
    QStringList bases_;
};

// Registers a fake for every node class of the filter-type table for the life of the object, and puts the
// classes registered before (the real nodes) back afterwards.
class FakeFilterNodeClasses {
public:
    FakeFilterNodeClasses()
    {
        for (qint32 type = 0; type <= 51; ++type) {
            const QString name = QVFilterTypeTable::kindNodeClassName(type);
            if (!name.isEmpty() && !names_.contains(name)) names_ << name;
        }
        for (const QString& name : names_) {
            previous_.push_back(QVFilterNodeClasses::nodeClass(name).value_or(QVFilterNodeClass{}));
            wire(name);
        }
    }
    ~FakeFilterNodeClasses()
    {
        for (qsizetype i = 0; i < names_.size(); ++i)
            QVFilterNodeClasses::registerNodeClass(names_[i], previous_[size_t(i)]);
    }
    FakeFilterNodeClasses(const FakeFilterNodeClasses&) = delete;
    FakeFilterNodeClasses& operator=(const FakeFilterNodeClasses&) = delete;

    static void wire(const QString& name)
    {
        QVFilterNodeClass c;
        c.make = [name] { return std::shared_ptr<QVMetalImageOutput>(FakeFilterNode::create(name)); };
        c.isInstance = [name](const QVMetalImageOutput& node) {
            const auto* fake = dynamic_cast<const FakeFilterNode*>(&node);
            return fake && fake->isA(name);
        };
        c.setValue = [](QVMetalImageOutput& node, const QString& key, const QVariant& v) {
            auto& fake = static_cast<FakeFilterNode&>(node);
            fake.calls.emplace_back(key, v);
            if (key == QLatin1String("loogupImagePath")) fake.lookupPath = v.toString();
            if (key == QLatin1String("reset")) fake.brightnessSteps.clear();
            if (key == QLatin1String("adjustBrightness")) fake.brightnessSteps.push_back(v.toFloat());
        };
        c.value = [](const QVMetalImageOutput& node, const QString& key) {
            const auto& fake = static_cast<const FakeFilterNode&>(node);
            return key == QLatin1String("loogupImagePath") ? QVariant(fake.lookupPath) : QVariant();
        };
        QVFilterNodeClasses::registerNodeClass(name, std::move(c));
    }

private:
    QStringList names_;
    std::vector<QVFilterNodeClass> previous_;
};

inline FakeFilterNode* fake(const std::shared_ptr<QVMetalImageOutput>& node)
{
    return dynamic_cast<FakeFilterNode*>(node.get());
}

// The names of the values pushed, in order.
inline QStringList callNames(const FakeFilterNode& node)
{
    QStringList names;
    for (const auto& call : node.calls) names << call.first;
    return names;
}
