#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

struct DecodeFrame;
class MediaPlayer;
class PixelBuffer;
class QImage;
class PlayerVideoOutput;

namespace DecodeTest {

// The number that the testsrc pattern draws into its pictures (seven-segment digits, right of the centre),
// read from the luma plane; -1 when no digit can be read.
int drawnNumber(const uint8_t* luma, int bytesPerRow, int width, int height);
int drawnNumber(const DecodeFrame& frame);
int drawnNumber(const PixelBuffer& picture);
// From an RGB picture, through video-range luma as the decoder had it.
int drawnNumber(const QImage& image);

// A muted player on `path`, waited for (bounded) until it knows the file's status.
std::shared_ptr<MediaPlayer> openPlayer(const QString& path);
// A player video output that hands out 8-bit 4:2:0 planes (the luma plane carries the drawn number).
std::shared_ptr<PlayerVideoOutput> lumaOutput();
// Seeks the player to `t` with the tolerances before and after it (0: accurate) and waits for the answer
// (bounded); whether the seek finished.
bool seekAndWait(MediaPlayer& player, double t, double before = 0, double after = 0);

// A copy of `fixturePath` in a fresh temporary folder under `name` (the fixture's own name when empty).
QString copyToTemp(const QString& fixturePath, const QString& name = QString());
// A file of `bytes` in a fresh temporary folder.
QString writeTemp(const QString& name, const QByteArray& bytes);
QByteArray readAll(const QString& path);

// The media times of a fixture's pictures in display order, as ffprobe gives them (the .times file beside
// it: the stream's start time, then one picture time per line); empty without the file.
std::vector<double> probedTimes(const QString& fixturePath);

// How far a decoded time may be from ffprobe's, which prints six decimals.
inline constexpr double kProbeTolerance = 2e-6;

} // namespace DecodeTest
