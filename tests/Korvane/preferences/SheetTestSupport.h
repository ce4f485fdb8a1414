#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Korvane/shell/ApplicationNotifications.h"
#include "Korvane/support/ServiceThread.h"
#include "KorvaneQtSupport/Translations.h"
#include "main/GuiTestSupport.h"
#include "support/HistoryRow.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {

// A temporary container with its data service on a worker, the English catalog (for plurals)
// and a watch on "history.deleted".
class SheetFixture {
  public:
    DataService& service() { return thread_.service(); }

    // Inserts `rows` in one transaction.
    void insert(const std::vector<StoredRow>& rows) {
        service().execute("BEGIN");
        for (const auto& row : rows) {
            insertRow(service(), row);
        }
        service().execute("COMMIT");
    }

    // How many runs are marked deleted.
    int64_t deletedCount() {
        return service()
            .execute("SELECT count(*) FROM history WHERE deleted = 1")
            .rows[0][0]
            .number()
            .value_or(-1);
    }

    // Every update of the history table fails from now on.
    void refuseUpdates() {
        service().execute(
            "CREATE TRIGGER refuse BEFORE UPDATE ON history BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
    }

    // Holds the data service's worker until the returned flag is set.
    std::shared_ptr<std::atomic<bool>> holdWorker() {
        auto release = std::make_shared<std::atomic<bool>>(false);
        thread_.run<bool>(
            &receiver_, {},
            [release](DataService&, std::stop_token) {
                while (!*release) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return true;
            },
            [](JobResult<bool>) {});
        return release;
    }

    static void click(QListWidget& list, int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers,
                          list.visualItemRect(list.item(row)).center());
    }

    static QAbstractButton* buttonTitled(QMessageBox& box, const QString& title) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == title) {
                return button;
            }
        }
        return nullptr;
    }

    // Presses the sheet's delete button and answers its confirmation with `answer`.
    template <typename Sheet>
    static void deleteAnswering(Sheet& sheet, const QString& answer) {
        QTest::mouseClick(sheet.deleteButton(), Qt::LeftButton);
        ASSERT_NE(sheet.confirmation(), nullptr);
        QAbstractButton* button = buttonTitled(*sheet.confirmation(), answer);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    TemporaryContainer container_;
    std::unique_ptr<QTranslator> english_ = installTranslations(
        QLocale("en_US"), QStringLiteral(KORVANE_BIN_DIR) + QStringLiteral("/translations"));
    ServiceThread thread_{std::make_unique<DataService>()};
    QObject receiver_;
    QSignalSpy historyDeleted_{&ApplicationNotifications::instance(),
                               &ApplicationNotifications::historyDeleted};
};

}  // namespace korvane::testing
