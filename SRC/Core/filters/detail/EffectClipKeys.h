/*
 * Holds the effect clips' key strings as shared constants, so that code writing a value and code
 * reading it can use the same text. Each is an inline variable, which gives the program one object
 * per key however many sources include the header.
 */
#pragma once

#include <QString>

// Dictionary keys of the effect-clip kinds, which are also the names of the node values they push.
namespace effect_keys {

// Keys match by exact text, including case, so changing a string here also changes which
// dictionary entries and node values it reaches.
inline const QString kCenter = QStringLiteral("center");
inline const QString kAngle = QStringLiteral("angle");
inline const QString kWidth = QStringLiteral("width");
inline const QString kHeight = QStringLiteral("height");
inline const QString kStrength = QStringLiteral("strength");
inline const QString kRadius = QStringLiteral("radius");
inline const QString kX = QStringLiteral("x");
inline const QString kY = QStringLiteral("y");
inline const QString kScaleX = QStringLiteral("scaleX");
inline const QString kScaleY = QStringLiteral("scaleY");
inline const QString kBlurStrength = QStringLiteral("blurStrength");
inline const QString kInvertMask = QStringLiteral("invertMask");
inline const QString kMaskImage = QStringLiteral("maskImage");
inline const QString kMaskStoredImagePath = QStringLiteral("maskStoredImagePath");
inline const QString kAlpha = QStringLiteral("alpha");
inline const QString kStartX = QStringLiteral("startX");
inline const QString kStartY = QStringLiteral("startY");
inline const QString kRotation = QStringLiteral("rotation");
inline const QString kMosaicType = QStringLiteral("mosaicType");
inline const QString kBaseFrame = QStringLiteral("baseFrame");
inline const QString kScalePoint = QStringLiteral("scalePoint");
inline const QString kIntensity = QStringLiteral("intensity");
inline const QString kWannaLookUpPath = QStringLiteral("wannaLookUpPath");
// The spelling "loogup" is part of the key; an entry stored under "lookupImagePath" would not be
// found with it.
inline const QString kLoogupImagePath = QStringLiteral("loogupImagePath");
inline const QString kAspectRatio = QStringLiteral("aspectRatio");
inline const QString kReset = QStringLiteral("reset");
inline const QString kAdjustBrightness = QStringLiteral("adjustBrightness");

} // namespace effect_keys
