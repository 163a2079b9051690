#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

// The rate window's per-version record in the user defaults ("kAppStoreRateInfoKey") and its showing policy:
// nothing in the first two days of a version, then a first showing, then at most two more, each at least
// seven days after the one before, and never again in that version once the user rated or gave feedback.
// Times come from ControlClock (seconds since 1970). A plain object of the rate window; main thread.
class RateRecord {
public:
    static constexpr const char* kInfoKey = "kAppStoreRateInfoKey";
    static constexpr const char* kVersionKey = "kAppStoreRateVersionKey";
    static constexpr const char* kPopTimeKey = "kAppStoreRatePopTimeIntervalKey";
    static constexpr const char* kInstallKey = "kAppInstallCountKey";
    static constexpr const char* kDidTapKey = "kAppStoreRatePopDidTapKey";
    static constexpr const char* kDidFeedbackKey = "kAppStoreRatePopDidFeedbackKey";
    static constexpr const char* kVersionCountKey = "kAppStoreRatePopVersionCountKey";
    static constexpr const char* kCountKey = "kAppStoreRatePopCountKey";
    static constexpr double kFirstWaitSeconds = 172800; // two days
    static constexpr double kRepeatWaitSeconds = 604800; // seven days
    static constexpr qint64 kMaxShowingsPerVersion = 3;

    // The application's version (QCoreApplication::applicationVersion).
    static QString currentVersion();
    // Whether `current` is a new version against the record's: a smaller first number in the record, else a
    // smaller second number. Missing or non-numeric parts read 0; later parts are not compared.
    static bool isBigVersion(const QString& current, const QString& recorded);

    void loadData();
    void saveData() const;
    const std::optional<QVariantMap>& info() const { return info_; }

    // The policy; true when the window is to show (the showing is then already counted and saved).
    bool checkAndShow();
    // Counts a showing for the current version.
    void showPop();
    // The user gave feedback (also cancelPop).
    void cancelForCurrentVersion();
    // The user chose to rate.
    void setDidTapForCurrentVersion();

private:
    void startNewRecord();
    void mark(bool didTap, bool didFeedback, bool countShowing);

    std::optional<QVariantMap> info_;
};
