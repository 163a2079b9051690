#pragma once

#include <functional>
#include <optional>

#include <QString>

class QNetworkAccessManager;

// The user-initiated check for a newer version: asks the update feed (an https address read from the setting
// "UpdateFeedURL", no built-in value) for its JSON answer {"version": "<x.y.z>"} and compares it with the
// running version. It downloads and installs nothing. Without a feed address, or with one that is not https,
// nothing is sent. Main thread.
class UpdateChecker {
public:
    enum class Result { NotConfigured, UpToDate, NewerAvailable, Failed };
    // `version` is the feed's version when one is newer.
    using Completion = std::function<void(Result result, const QString& version)>;
    static constexpr const char* kFeedSettingKey = "UpdateFeedURL";
    static constexpr int kTimeoutMs = 15000;
    // The feed's answer is small; a longer one is refused.
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;

    static UpdateChecker& shared();

    // Starts a check for `currentVersion`; `done` gets the result on the main thread, once.
    void checkForUpdates(const QString& currentVersion, Completion done);
    int checksRequested() const { return checks_; }

    // Whether `candidate` is a later dotted version than `current` (missing parts count as 0).
    static bool isNewer(const QString& candidate, const QString& current);

private:
    QNetworkAccessManager* network();
    QNetworkAccessManager* network_ = nullptr;
    int checks_ = 0;
};
