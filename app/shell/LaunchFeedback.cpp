/*
 * Works in two halves: one copies the launch's two environment variables into a static held for
 * the process, the other acts on a Launch given to it. Completing a launch first ends its X11
 * notification or puts its Wayland token in the environment, and only then raises the window,
 * because activation has to find the token already set.
 */
#include "shell/LaunchFeedback.h"

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QWidget>

#ifdef QUELLIX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

LaunchFeedback::Launch& captured()
{
    static LaunchFeedback::Launch launch;
    return launch;
}

QByteArray variable(const char* name)
{
    // The bytes are copied, so later changes to the environment don't reach them; an unset
    // variable reads the same as an empty one.
    const char* v = std::getenv(name);
    return v ? QByteArray(v) : QByteArray();
}

#ifdef QUELLIX_HAVE_XCB
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // Waits for the server's answer, creating the atom if it doesn't exist; the reply is malloc'd
    // memory that the caller must free.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return a;
}

// The startup-notification protocol: the message with its closing NUL, 20 bytes a client message on the root
// window, the first of type _NET_STARTUP_INFO_BEGIN and the rest _NET_STARTUP_INFO.
void sendStartupMessage(const QByteArray& message)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
    // "remove: ID=" is 11 bytes, so a 14-byte id makes 26 with the NUL and goes out as 20 and 6.
    const QByteArray data = message + '\0';
    for (qsizetype sent = 0; sent < data.size(); sent += 20) {
        xcb_client_message_event_t event;
        // The last piece is usually shorter than 20 bytes; clearing the event keeps stray memory
        // out of the remainder.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = screen->root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, data.constData() + sent, size_t(qMin<qsizetype>(20, data.size() - sent)));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    // Events are only queued until the flush.
    xcb_flush(connection);
}
#endif

} // namespace

void LaunchFeedback::captureFromEnvironment()
{
    captured() = {variable("DESKTOP_STARTUP_ID"), variable("XDG_ACTIVATION_TOKEN")};
}

LaunchFeedback::Launch LaunchFeedback::thisLaunch()
{
    return captured();
}

QByteArray LaunchFeedback::removeMessage(const QByteArray& startupId)
{
    QByteArray value = startupId;
    if (value.contains(' ') || value.contains('"') || value.contains('\\')) {
        // Backslashes go first, or those added before the quotes would be doubled as well: a"b
        // becomes "a\"b".
        value.replace('\\', "\\\\");
        value.replace('"', "\\\"");
        value = '"' + value + '"';
    }
    return QByteArrayLiteral("remove: ID=") + value;
}

void LaunchFeedback::complete(const Launch& launch, QWidget* window)
{
#ifdef QUELLIX_HAVE_XCB
    if (!launch.startupId.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb"))
        sendStartupMessage(removeMessage(launch.startupId));
#endif
    // The Wayland platform activates with the token it finds here, once (and takes it away again).
    if (!launch.activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", launch.activationToken);
    // Without a window the notification has still been ended and the token set.
    if (!window) return;
    // Clears the minimized bit alone, so a maximized window stays maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
