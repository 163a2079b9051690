/*
 * Decides when the rate window may show, from a record kept in memory and written to the user
 * defaults after each change. loadData has to run before checkAndShow, which otherwise starts a
 * new record over the stored one. Showings, feedback and ratings all pass through mark, which
 * updates the record and saves it.
 */
#include "shell/campaign/RateRecord.h"

#include <cmath>

#include <QCoreApplication>
#include <QStringList>

#include "controls/services/ControlClock.h"
#include "foundation/UserDefaults.h"

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

qint64 versionPart(const QStringList& parts, int index)
{
    // An index past the end gives an empty text, which reads 0 like any non-number: "2" has second
    // part 0.
    bool ok = false;
    const qint64 value = parts.value(index).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

qint64 wholeSeconds(const QVariant& value)
{
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

} // namespace

QString RateRecord::currentVersion()
{
    return QCoreApplication::applicationVersion();
}

bool RateRecord::isBigVersion(const QString& current, const QString& recorded)
{
    const QStringList now = current.split(QLatin1Char('.'));
    const QStringList old = recorded.split(QLatin1Char('.'));
    // From "1.9" to "2.0" the first numbers decide (1 < 2). From "1.2.3" to "1.2.9" both tests
    // fail, so the record stays.
    if (versionPart(old, 0) < versionPart(now, 0)) return true;
    return versionPart(old, 1) < versionPart(now, 1);
}

void RateRecord::loadData()
{
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(key(kInfoKey));
    // Anything but a map counts as no record, and checkAndShow then starts one.
    if (stored.typeId() == QMetaType::QVariantMap) info_ = stored.toMap();
    else info_.reset();
}

void RateRecord::saveData() const
{
    if (!info_) return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(*info_, key(kInfoKey));
    defaults.synchronize();
}

void RateRecord::startNewRecord()
{
    const double now = ControlClock::now();
    // Replaces the whole record: both counts, both flags and the two-day wait start afresh.
    info_ = QVariantMap{{key(kVersionKey), currentVersion()},
                        {key(kPopTimeKey), now},
                        {key(kInstallKey), now},
                        {key(kDidTapKey), false},
                        {key(kDidFeedbackKey), false},
                        {key(kVersionCountKey), qulonglong(0)},
                        {key(kCountKey), qulonglong(0)}};
    saveData();
}

bool RateRecord::checkAndShow()
{
    const QString version = currentVersion();
    if (!info_) startNewRecord();
    const QVariant recorded = info_->value(key(kVersionKey));
    if (!recorded.isValid() || recorded.toString().isEmpty() || isBigVersion(version, recorded.toString())) startNewRecord();

    const double now = ControlClock::now();
    // A record started just above ends here, as hardly any time has passed. Exactly 172800 seconds
    // still waits.
    if (now - double(wholeSeconds(info_->value(key(kInstallKey)))) <= kFirstWaitSeconds) return false;
    const qint64 shown = info_->value(key(kVersionCountKey)).toLongLong();
    if (info_->value(key(kDidTapKey)).toBool() || info_->value(key(kDidFeedbackKey)).toBool() ||
        shown >= kMaxShowingsPerVersion)
        return false;
    // startNewRecord also sets the pop time, so without the test for 0 the first showing would
    // wait seven days instead of two. Exactly 604800 seconds is enough.
    if (shown != 0 && now - double(wholeSeconds(info_->value(key(kPopTimeKey)))) < kRepeatWaitSeconds) return false;
    showPop();
    return true;
}

void RateRecord::mark(bool didTap, bool didFeedback, bool countShowing)
{
    // Works on a copy of the record, so the install time stays and the two-day wait does not
    // restart.
    QVariantMap record = info_.value_or(QVariantMap());
    record.insert(key(kVersionKey), currentVersion());
    record.insert(key(kPopTimeKey), ControlClock::now());
    record.insert(key(kDidTapKey), didTap);
    record.insert(key(kDidFeedbackKey), didFeedback);
    if (countShowing) {
        // The third showing raises the count from 2 to 3, which checkAndShow takes as the limit.
        record.insert(key(kVersionCountKey), qulonglong(record.value(key(kVersionCountKey)).toLongLong() + 1));
        record.insert(key(kCountKey), qulonglong(record.value(key(kCountKey)).toLongLong() + 1));
    }
    // Must precede saveData, which writes info_.
    info_ = record;
    saveData();
}

void RateRecord::showPop()
{
    mark(false, false, true);
}

void RateRecord::cancelForCurrentVersion()
{
    mark(false, true, false);
}

void RateRecord::setDidTapForCurrentVersion()
{
    mark(true, false, false);
}
