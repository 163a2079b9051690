#pragma once

// Precompiled once for quellix_core and its kernel objects, included first in each of their files: the
// platform layer's set and the Qt Core and Gui headers that most engine files use. Only headers from outside
// the project, so an edit to our own headers does not rebuild it.
#include "PlatformPrecompiled.h"

#include <array>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <QVariant>
#include <QVariantList>
