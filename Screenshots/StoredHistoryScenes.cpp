#include "Screenshots/StoredHistoryScenes.h"

#include <chrono>
#include <thread>

#include "Korvane/preferences/views/DeletionConfirmation.h"
#include "Korvane/preferences/views/FindSecretsSheet.h"
#include "Korvane/preferences/views/ReviewStoredDataSheet.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// Made-up credentials, each hidden by redaction.
std::vector<SceneRow> secretRows() {
    return {
        {"git status", 60},
        {"curl -u deploy:correct-horse-battery https://ci.example.org/api/builds", 3600},
        {"export GITHUB_TOKEN=ghp_0123456789abcdefghijABCDEFGHIJ012345", 7200},
        {"mysql -u root -pPlumTree42 inventory", 2 * 86400},
        {"docker login -u ada -p sunflower-7 registry.example.org", 3 * 86400},
        {"psql postgres://report:Quokka%21@db.internal:5432/sales -c 'select 1'", 9 * 86400},
        {"curl -u deploy:correct-horse-battery https://ci.example.org/api/builds", 12 * 86400},
        {"sshpass -p wintergreen ssh backup@nas.local 'df -h'", 40 * 86400},
        {"ls -la ~/Projects", 41 * 86400},
    };
}

std::vector<SceneRow> reviewRows(int count, int every) {
    const std::vector<std::string> others = {"git pull --rebase", "make -j8", "ls -la",
                                             "cargo test", "kubectl get pods -n web"};
    const std::vector<std::string> sudo = {"sudo apt update", "sudo systemctl restart nginx",
                                           "sudo journalctl -u korvane -f", "sudo reboot"};
    std::vector<SceneRow> rows;
    for (int n = 0; n < count; ++n) {
        const std::string command = n % every == 0
                                        ? sudo[static_cast<size_t>(n / every) % sudo.size()]
                                        : others[static_cast<size_t>(n) % others.size()];
        rows.push_back({command, static_cast<int64_t>(count - n) * 600});
    }
    return rows;
}

std::unique_ptr<FindSecretsSheet> finder(SceneContext& context, const std::vector<SceneRow>& rows,
                                         FindSecretsViewModel::Scanner scanner = {}) {
    auto* database = new SceneDatabase(rows, {}, context.clock.wallNow());
    auto sheet =
        std::make_unique<FindSecretsSheet>(database->thread(), nullptr, std::move(scanner));
    database->setParent(sheet.get());
    return sheet;
}

std::unique_ptr<ReviewStoredDataSheet> review(SceneContext& context,
                                              const std::vector<SceneRow>& rows,
                                              ReviewStoredDataViewModel::Matcher matcher = {}) {
    auto* database = new SceneDatabase(rows, "^sudo ", context.clock.wallNow());
    auto sheet =
        std::make_unique<ReviewStoredDataSheet>(database->thread(), nullptr, std::move(matcher));
    database->setParent(sheet.get());
    return sheet;
}

void waitForScan(QWidget& widget) {
    auto& sheet = static_cast<FindSecretsSheet&>(widget);
    settle([&] { return !sheet.model().isScanning(); });
}

void waitForReview(QWidget& widget) {
    auto& sheet = static_cast<ReviewStoredDataSheet&>(widget);
    settle([&] { return sheet.model().isFinished(); });
}

}  // namespace

std::vector<Scene> storedHistoryScenes() {
    const QSize sheetSize = FindSecretsSheet::minimumSheetSize;
    return {
        {"secrets-scanning", sheetSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             // Held at two fifths of the commands until the sheet closes.
             return finder(context, secretRows(),
                           [](const std::vector<CommandSummary>& summaries, std::stop_token stop,
                              const std::function<void(size_t)>& examined) {
                               // Progress reaches the sheet at most every 100 ms.
                               std::this_thread::sleep_for(std::chrono::milliseconds(150));
                               examined(summaries.size() * 2 / 5);
                               while (!stop.stop_requested()) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                               }
                               return std::vector<SecretMatch>{};
                           });
         },
         [](QWidget& widget, SceneContext&) {
             auto& sheet = static_cast<FindSecretsSheet&>(widget);
             settle([&] { return sheet.model().examined() > 0; });
         }},
        {"secrets-list-selected", sheetSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             return finder(context, secretRows());
         },
         [](QWidget& widget, SceneContext&) {
             waitForScan(widget);
             static_cast<FindSecretsSheet&>(widget).model().setSelectedRows({1, 3});
         }},
        {"secrets-confirm",
         QSize(460, 170),
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             auto sheet = finder(context, secretRows());
             sheet->show();
             waitForScan(*sheet);
             sheet->model().setSelectedRows({1, 3});
             sheet->model().requestDeletion();
             return dialogPage(deletionConfirmation(sheet->model().confirmationTitle(),
                                                    sheet->model().confirmationMessage(), nullptr));
         },
         {}},
        {"secrets-none", sheetSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             return finder(context, {{"git status", 60}, {"make test", 120}});
         },
         [](QWidget& widget, SceneContext&) { waitForScan(widget); }},
        {"review-scanning", sheetSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             // The second page is held until the sheet closes.
             auto pages = std::make_shared<int>(0);
             return review(
                 context, reviewRows(3000, 7),
                 [pages](const std::vector<HistoryItem>& page,
                         const HistoryExcludeExpression& expression, std::stop_token stop) {
                     if (++*pages == 2) {
                         while (!stop.stop_requested()) {
                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                         }
                     }
                     return ReviewStoredDataViewModel::matchPage(page, expression, stop);
                 });
         },
         [](QWidget& widget, SceneContext&) {
             auto& sheet = static_cast<ReviewStoredDataSheet&>(widget);
             settle([&] { return sheet.model().examined() >= 1000; });
         }},
        {"review-list", sheetSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             return review(context, reviewRows(120, 6));
         },
         [](QWidget& widget, SceneContext&) {
             waitForReview(widget);
             static_cast<ReviewStoredDataSheet&>(widget).model().setSelectedRows({1, 2});
         }},
        // Hebrew and Arabic words in commands and directories, each in its written place.
        {"review-rtl", sheetSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             return review(
                 context,
                 {{"sudo echo 'שלום עולם'| grep ' مرحبا'", 600, "/home/ada/פרויקטים/שלום"},
                  {"sudo cp /srv/אחד/שתיים /srv/backup", 1200, "/srv/אחד"},
                  {"ls -la", 1800},
                  {"sudo cat 'تقرير شهري.txt'", 2400, "/home/ada/مستندات/تقارير"},
                  {"sudo journalctl -u korvane -f", 3000,
                   "/home/ada/a/very/long/path/that/is/shortened/in/the/middle/פרויקטים/שלום"}});
         },
         [](QWidget& widget, SceneContext&) { waitForReview(widget); }},
        {"review-too-many", sheetSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             return review(context, reviewRows(2500, 2));
         },
         [](QWidget& widget, SceneContext&) {
             waitForReview(widget);
             auto& sheet = static_cast<ReviewStoredDataSheet&>(widget);
             settle([&] { return sheet.alert() != nullptr; });
             // The alert is a window of its own: pictured inside the sheet, over its list.
             QMessageBox* alert = sheet.alert();
             alert->setWindowFlags(Qt::Widget);
             alert->setAutoFillBackground(true);
             alert->adjustSize();
             alert->move((sheet.width() - alert->width()) / 2, 90);
             alert->show();
             alert->raise();
         }},
    };
}

}  // namespace korvane::screenshots
