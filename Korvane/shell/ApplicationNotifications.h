#pragma once

#include <QObject>
#include <QString>

namespace korvane {

// The application's own announcements between its windows: pages that change data others show
// emit them on the one object of the process, on the GUI thread. They never leave the process;
// what other processes must see goes through the database and ProcessNotification.
class ApplicationNotifications : public QObject {
    Q_OBJECT

  public:
    // The names under which the announcements are known (for logs and tests).
    static constexpr const char* notebookDeletedName = "notebook.deleted";
    static constexpr const char* historyDeletedName = "history.deleted";

    // The object of this process, created on first use.
    static ApplicationNotifications& instance();

  signals:
    // A notebook was moved to Recently Deleted or removed for good; `notebookId` is its id.
    void notebookDeleted(const QString& notebookId);
    // History rows were deleted: every window searches again and refreshes its counts.
    void historyDeleted();
    // The sync setting was stored (the wizard's choice, the settings' switch): every window
    // reads its sync indicator again, since a save through the application's own connection
    // leaves the database's change counter as it was.
    void syncConfigurationStored();

  private:
    ApplicationNotifications() = default;
};

}  // namespace korvane
