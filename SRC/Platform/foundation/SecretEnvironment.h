#pragma once

#include <vector>

#include <QByteArray>
#include <QList>

// The program's own secret environment variables (the analytics secret). Start-up takes them into memory and
// out of the process environment before any thread starts, so no child program (ffmpeg, the downloaders, the
// desktop's opener) inherits them; the environment given to child programs leaves them out as well, should one
// be set again later. Thread-safe.
class SecretEnvironment {
public:
    static const QList<QByteArray>& names();
    // Moves the secrets from the environment into memory. Call first thing in main (setenv and unsetenv are
    // not safe while other threads read the environment).
    static void takeFromEnvironment();
    // The secret taken at start-up, else the environment's value.
    static QByteArray value(const QByteArray& name);
    // "NAME=value" of every environment variable except the secrets, for a child program.
    static std::vector<QByteArray> childEnvironment();
};
