#pragma once

#include <functional>
#include <memory>

#include <QDBusConnection>

// Whether the desktop asks for a dark look: the settings portal's "color-scheme" of
// "org.freedesktop.appearance" on the session bus (1 means dark), followed through its change signal; while
// the portal has not answered, or where there is none, the user default "AppleInterfaceStyle" ("Dark").
// Owned by the application delegate; main thread.
class DarkModeSource {
public:
    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kPortalInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kAppearanceGroup = "org.freedesktop.appearance";
    static constexpr const char* kColorSchemeKey = "color-scheme";
    static constexpr const char* kInterfaceStyleKey = "AppleInterfaceStyle";

    explicit DarkModeSource(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DarkModeSource();

    bool isDark() const;
    // Called after every change of the portal's value (whether or not the look changed).
    void setChangeHandler(std::function<void()> handler);

    // The portal's colour-scheme value as a number; the portal wraps it in one or two variants.
    static int colorSchemeFromReply(const QVariant& value);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
