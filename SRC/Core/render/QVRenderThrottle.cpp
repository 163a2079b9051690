/*
 * Decides whether a display or preview request may run now by comparing the clock with the time of
 * the last admitted request. limitFor() gives the interval that admit() takes, and
 * canUseNormalRefreshRate() the flag that limitFor() takes. A refusal leaves the mark alone, so it
 * does not delay the next admission.
 */
#include "render/QVRenderThrottle.h"

#include "foundation/HostTime.h"
#include "model/QVMachineInfo.h"
#include "model/QVTimeMarker.h"

const std::shared_ptr<QVRenderThrottle>& QVRenderThrottle::shared()
{
    // Never destroyed: render threads may still ask it at exit.
    static auto* instance = new std::shared_ptr<QVRenderThrottle>(std::make_shared<QVRenderThrottle>());
    return *instance;
}

QVRenderThrottle::QVRenderThrottle(Clock clock) : clock_(std::move(clock))
{
    if (!clock_) {
        clock_ = hostTimeSeconds;
    }
}

double QVRenderThrottle::limitFor(qint64 playState, bool useNormalRefreshRate)
{
    if (playState == 1) return useNormalRefreshRate ? kNormalPlayInterval : kSlowPlayInterval;
    return kNormalInterval;
}

bool QVRenderThrottle::admit(double limit)
{
    const double now = clock_();
    std::scoped_lock lock(lock_);
    // With a limit of 0.05 and a mark at 10.00, 10.04 is refused and 10.06 admitted. A thread that
    // waited for the lock may hold a time before the mark; the negative difference refuses it too.
    if (marked_ && now - mark_ < limit) return false;
    marked_ = true;
    mark_ = now;
    return true;
}

double QVRenderThrottle::timeIntervalSinceLastMark() const
{
    const double now = clock_();
    std::scoped_lock lock(lock_);
    return marked_ ? now - mark_ : QVTimeMarker::kNeverMarked;
}

bool QVRenderThrottle::canUseNormalRefreshRate(const QString& modelText)
{
    // "MacBookPro18,3" is cut to "18,3", giving 18 and true; "MacBookPro14,1" gives 14 and false.
    // MacBookPro must be removed before MacBook, or "PRO" would stay in front of the digits.
    QString m = modelText.toUpper();
    const bool family = m.contains(QStringLiteral("MACBOOKPRO"));
    for (const char* name : {"Macmini", "MacBookPro", "MacBookAir", "MacPro", "iMac", "MacBook"})
        m.remove(QString::fromLatin1(name).toUpper());
    qsizetype digits = 0;
    while (digits < m.size() && m.at(digits).isDigit() && m.at(digits).unicode() < 128) ++digits;
    // Nine digits at most keep the number within an int.
    const int number = digits > 0 ? m.left(std::min<qsizetype>(digits, 9)).toInt() : 0;
    return family && number > 14;
}

bool QVRenderThrottle::canUseNormalRefreshRate()
{
    return canUseNormalRefreshRate(copy_platform_property(QStringLiteral("model")));
}
