#pragma once

#include <memory>

#include <QString>

class QVMetalImageInput;
class QVVideoSource;

namespace RenderTest {

// A video clip of a fixture file: trim start, play length and media length in seconds, constant speed 1.
std::shared_ptr<QVVideoSource> videoClip(const QString& path, double trim, double duration, double mediaDuration);
// The number the test pattern draws into the input node's luma plane; -1 without one.
int drawnNumber(const QVMetalImageInput* input);

} // namespace RenderTest
