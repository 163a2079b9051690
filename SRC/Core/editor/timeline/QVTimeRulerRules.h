#pragma once

#include <QList>
#include <QString>

// The time ruler's arithmetic: tick step codes, the zoom -> points-per-second scale, the labels of big steps and
// the zoom at which a whole project fits. A step code names a big tick step: 2 to 59 are that many frames, 60 to
// 72 are 1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1200, 1800 and 3600 seconds (72 and any unknown code: an hour).
// Zoom runs from 0 (hours visible) to 1 (a few frames visible). Plain functions of doubles; any thread.
namespace QVTimeRulerRules {

// The frame rate the timeline counts with: 30 for 0, negative or non-finite rates.
double timelineFps(double fps);
// `t` rounded to a whole frame: t * fps in single precision rounded to the nearest integer (ties to even),
// divided by fps (timelineFps).
double roundToFrame(double t, double fps);

// Seconds of one big step.
double durationOfBigStepForTSType(qint64 code, double fps);
// The eleven codes the ruler uses, zoomed out to zoomed in: nine second steps and two frame steps by rate.
QList<qint64> validTimeStepTypes(double fps);
// The code of a zoom: band i of the list holds i/n < z <= (i + 1)/n; z <= 0 gives the first code.
qint64 timeStepFormZoom(double zoom, double fps);
double stepOfSecondWithZoom(double zoom, double fps);
// How fast a band's scale grows from its lower end (points per second per unit of band position).
double offsetStepValueFromeStepType(qint64 code, double fps);
// Small steps per big step (12 outside the codes 2 to 72).
qint64 numbersOfSmallStepsForTSType(qint64 code);
// Points per second at a zoom (clamped to 0..1): 80 pt per big step at a band's lower end, widening with the
// position inside the band (0.1 at zoom 1).
double widthOfSecondForZoom(double zoom, double fps);
// The label of big step `k` of a code: "HH:MM:SS:FF" with the frame at the rate rounded to a whole number; a
// frame count that rounds up to a whole second carries into the seconds. Printed in the C locale.
QString labelText(qint64 code, qint64 k, double fps);
// The zoom (0.00 to 1, in steps of 0.01) at which `duration` seconds fit `visibleWidth` points: the largest step
// below the first one too wide, never below 0; 1 when every zoom fits; 0.5 for a duration of 0 or less.
double trackAutoFitWithDuration(double duration, double visibleWidth, double fps);
// The time at a ruler x (points / points per second, in single precision); 0 for a scale of 0.
double clickTime(double x, double widthOfSecond);

} // namespace QVTimeRulerRules
