#pragma once

// Precompiled once for quellix_platform and included first in each of its files: the standard library and the
// Qt Core headers that most of its files use. Only headers from outside the project, so an edit to our own
// headers does not rebuild it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QLoggingCategory>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
