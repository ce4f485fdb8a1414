/*
 * Emits appeared when a StatusNotifier watcher registers on the session bus or, on X11, when a
 * MANAGER client message names one of the screens' tray selections. The D-Bus watcher is set up in
 * every case. The X11 atoms are interned only when an X11 connection exists, and the native event
 * filter is installed only if MANAGER resolved. Both sources go through announce, which queues the
 * signal.
 */
#include "Korvane/shell/views/SystemTrayWatcher.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace korvane {

SystemTrayWatcher::SystemTrayWatcher(const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent),
      statusNotifier_(QString::fromLatin1(statusNotifierService), sessionBus,
                      QDBusServiceWatcher::WatchForRegistration) {
    connect(&statusNotifier_, &QDBusServiceWatcher::serviceRegistered, this,
            &SystemTrayWatcher::announce);

    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto intern = [connection](const std::string& name) {
        return xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str());
    };
    // Every screen's tray: the one Qt docks in is that of its primary screen.
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    // Every intern request is sent before any reply is awaited, so the round trips overlap.
    const xcb_intern_atom_cookie_t manager = intern("MANAGER");
    std::vector<xcb_intern_atom_cookie_t> selections;
    for (int screen = 0; screen < screens; ++screen) {
        selections.push_back(intern("_NET_SYSTEM_TRAY_S" + std::to_string(screen)));
    }
    // A failed request yields XCB_ATOM_NONE; the reply xcb allocated is released with free.
    const auto reply = [connection](xcb_intern_atom_cookie_t cookie) -> std::uint32_t {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> answer(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        return answer ? answer->atom : std::uint32_t{XCB_ATOM_NONE};
    };
    managerAtom_ = reply(manager);
    for (const xcb_intern_atom_cookie_t cookie : selections) {
        traySelections_.push_back(reply(cookie));
    }
    // Without the MANAGER atom no message could match, so the filter is not installed.
    if (managerAtom_ != XCB_ATOM_NONE) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

bool SystemTrayWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events sent with SendEvent, which is how a tray broadcasts MANAGER, so it
    // is masked off before comparing.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // By the MANAGER convention, 32-bit data word 1 holds the selection the new owner took.
    if (client->type == managerAtom_ && client->format == 32 &&
        std::ranges::find(traySelections_, client->data.data32[1]) != traySelections_.end()) {
        announce();
    }
    // Qt still needs the message: it moves icons it docked to a tray that replaces another.
    return false;
}

void SystemTrayWatcher::announce() {
    // Queued: the check for a tray runs after Qt has taken in the news itself.
    QMetaObject::invokeMethod(this, &SystemTrayWatcher::appeared, Qt::QueuedConnection);
}

}  // namespace korvane
