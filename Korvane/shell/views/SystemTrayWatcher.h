#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <cstdint>
#include <vector>

namespace korvane {

// Tells when a system tray may have appeared on the desktop, so that an icon that found none
// at start can dock then: a StatusNotifier tray announces itself by taking the session bus
// name org.kde.StatusNotifierWatcher, an X11 (XEmbed) tray by the MANAGER message for the
// selection _NET_SYSTEM_TRAY_S<screen> on the root window. Qt checks for a tray only when an
// icon is shown, and never again for an icon that found none.
class SystemTrayWatcher : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT

  public:
    static constexpr const char* statusNotifierService = "org.kde.StatusNotifierWatcher";

    explicit SystemTrayWatcher(const QDBusConnection& sessionBus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

  signals:
    // A tray may be there now; emitted from the event loop, never inside the event that told.
    void appeared();

  private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void announce();

    QDBusServiceWatcher statusNotifier_;
    // The X11 atoms of the announcement, when the application runs on X11.
    std::uint32_t managerAtom_ = 0;
    std::vector<std::uint32_t> traySelections_;
};

}  // namespace korvane
