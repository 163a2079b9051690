/*
 * Gives the base keys of a source dictionary one spelling that writers and readers can share. As
 * inline variables they exist once in the program, however many files include them.
 */
#pragma once

#include <QString>

// Keys of the source dictionary (base part).
namespace qvkeys {
// Lookup is by exact text, case included, so changing a string makes dictionaries saved with the
// old one read as if the value were missing. A derived class such as QVVideoSource inserts its own
// keys into the same map, where a repeated name would replace the base value.
inline const QString kPath = QStringLiteral("path");
inline const QString kSourceID = QStringLiteral("sourceID");
inline const QString kType = QStringLiteral("type");
inline const QString kSubType = QStringLiteral("subType");
inline const QString kStartTime = QStringLiteral("startTime");
inline const QString kDuration = QStringLiteral("duration");
inline const QString kTrimLocation = QStringLiteral("trimLocation");
inline const QString kBaseFrame = QStringLiteral("baseFrame");
inline const QString kOriginalSize = QStringLiteral("originalSize");
inline const QString kLayerIndex = QStringLiteral("layerIndex");
inline const QString kTrackIndex = QStringLiteral("trackIndex");
inline const QString kHidden = QStringLiteral("hidden");
inline const QString kParameterFileName = QStringLiteral("parameterFileName");
inline const QString kContainer = QStringLiteral("container");
inline const QString kAnimation = QStringLiteral("animation");
inline const QString kInfo = QStringLiteral("info");
inline const QString kComments = QStringLiteral("comments");
inline const QString kRenderParameter = QStringLiteral("renderParameter");
inline const QString kKeyFramesParameter = QStringLiteral("keyFramesParameter");
inline const QString kTransformParameter = QStringLiteral("transformParameter");
inline const QString kTransitionParameter = QStringLiteral("transitionParameter");
inline const QString kCustomParameter = QStringLiteral("customParameter");
} // namespace qvkeys
