/*
 * Moves the listed variables from the process environment into a mutex-guarded hash. Lookups try
 * that hash before the environment, and child environments are filtered copies of environ.
 */
#include "foundation/SecretEnvironment.h"

#include <cstring>
#include <mutex>

#include <QHash>

extern char** environ;

namespace {

std::mutex secretsMutex;
QHash<QByteArray, QByteArray> takenSecrets; // guarded by secretsMutex

bool isSecretEntry(const char* entry)
{
    // The '=' test demands the whole name: "QUELLIX_ANALYTICS_SECRET2=x" matches the prefix but
    // has '2' there, so it is not a secret entry.
    for (const QByteArray& name : SecretEnvironment::names())
        if (std::strncmp(entry, name.constData(), size_t(name.size())) == 0 && entry[name.size()] == '=') return true;
    return false;
}

} // namespace

const QList<QByteArray>& SecretEnvironment::names()
{
    static const QList<QByteArray> list{QByteArrayLiteral("QUELLIX_ANALYTICS_SECRET")};
    return list;
}

void SecretEnvironment::takeFromEnvironment()
{
    std::scoped_lock guard(secretsMutex);
    for (const QByteArray& name : names()) {
        // On a second call the variable is normally gone, and the value taken earlier stays.
        if (qEnvironmentVariableIsSet(name.constData())) {
            takenSecrets.insert(name, qgetenv(name.constData()));
            qunsetenv(name.constData());
        }
    }
}

QByteArray SecretEnvironment::value(const QByteArray& name)
{
    {
        std::scoped_lock guard(secretsMutex);
        const auto found = takenSecrets.constFind(name);
        if (found != takenSecrets.constEnd()) return *found;
    }
    return qgetenv(name.constData());
}

std::vector<QByteArray> SecretEnvironment::childEnvironment()
{
    std::vector<QByteArray> out;
    // environ itself can be null after clearenv.
    for (char** entry = environ; entry && *entry; ++entry)
        if (!isSecretEntry(*entry)) out.emplace_back(*entry);
    return out;
}
