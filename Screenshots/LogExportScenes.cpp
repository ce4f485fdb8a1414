#include "Screenshots/LogExportScenes.h"

#include <sys/resource.h>

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <csignal>
#include <future>

#include "Korvane/preferences/views/LogExportSheet.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/LogStore.h"
#include "Screenshots/RealUseScene.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

constexpr QSize sheetSize(480, LogExportSheet::fixedHeight);

// A sheet whose exports never reach the clipboard or the user's files: its log writer is
// `writeLogs`, its temporary files go to a folder of the scenes.
std::unique_ptr<LogExportSheet> sceneSheet(
    SceneContext& context, std::function<void(int, std::optional<Date>, bool)> writeLogs =
                               [](int, std::optional<Date>, bool) {}) {
    static QTemporaryDir folder;
    LogExportOptions options = LogExportOptions::standard();
    options.folder = [] { return std::filesystem::path(folder.path().toStdString()); };
    options.writeLogs = std::move(writeLogs);
    auto sheet = std::make_unique<LogExportSheet>(
        LogExportSheetModel::Services{.clock = context.clock,
                                      .putOnClipboard = [](const QString&) {},
                                      .options = std::move(options),
                                      .applicationName = "Korvane"},
        LogExportSheet::Options{});
    // The scene owns the sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    return sheet;
}

// An export that runs until its sheet goes.
std::unique_ptr<QWidget> runningSheet(SceneContext& context) {
    auto gate = std::make_shared<std::promise<void>>();
    auto sheet = sceneSheet(context, [opened = gate->get_future().share()](
                                         int, std::optional<Date>, bool) { opened.wait(); });
    QObject::connect(sheet.get(), &QObject::destroyed, [gate] { gate->set_value(); });
    return sheet;
}

// The sheet with the alert of a failed export below it, as one picture.
std::unique_ptr<QWidget> failedSheet(SceneContext& context) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto sheet = sceneSheet(context, [](int, std::optional<Date>, bool) {
        throw LogStoreError("Cannot read the log file “korvane.log”: Permission denied.");
    });
    sheet->setWindowFlags(Qt::Widget);
    sheet->setWindowModality(Qt::NonModal);
    layout->addWidget(sheet.release());
    return page;
}

// The scene's sheet: the scene's widget itself or the sheet laid into it.
LogExportSheet& sheetOf(QWidget& scene) {
    if (auto* sheet = qobject_cast<LogExportSheet*>(&scene)) {
        return *sheet;
    }
    return *scene.findChild<LogExportSheet*>();
}

void pressCopy(QWidget& scene, SceneContext&) {
    sheetOf(scene).copyButton()->click();
}

// Lays the sheet's alert into the picture under the sheet, once the failure has arrived.
void showAlert(QWidget& page, SceneContext& context) {
    pressCopy(page, context);
    LogExportSheet& sheet = sheetOf(page);
    settle([&sheet] { return sheet.alert() != nullptr; });
    QMessageBox* alert = sheet.alert();
    alert->setWindowFlags(Qt::Widget);
    alert->setWindowModality(Qt::NonModal);
    alert->setParent(&page);
    page.layout()->addWidget(alert);
    alert->show();
}

// The sheet, with Qt's own save dialog, laid into a page as failedSheet() does.
std::unique_ptr<QWidget> savingSheet(SceneContext& context) {
    static QTemporaryDir folder;
    LogExportOptions options = LogExportOptions::standard();
    options.folder = [] { return std::filesystem::path(folder.path().toStdString()); };
    options.writeLogs = [](int descriptor, std::optional<Date>, bool) {
        writeFully(descriptor,
                   "2023-11-14T22:13:20Z - [notice] - org.korvane.Korvane - "
                   "Application - korvane 1.0 started\n",
                   "the export");
    };
    auto sheet = std::make_unique<LogExportSheet>(
        LogExportSheetModel::Services{.clock = context.clock,
                                      .putOnClipboard = [](const QString&) {},
                                      .options = std::move(options),
                                      .applicationName = "Korvane"},
        // A file of that name left by something else is never asked about (nor written: the
        // save is refused).
        LogExportSheet::Options{.fileDialogOptions = QFileDialog::DontUseNativeDialog |
                                                     QFileDialog::DontConfirmOverwrite});
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    sheet->setWindowFlags(Qt::Widget);
    sheet->setWindowModality(Qt::NonModal);
    layout->addWidget(sheet.release());
    return page;
}

// Saves the export where the disk refuses every byte, and lays the alert into the picture. A
// file-size limit of nothing stands for the full disk, the same in every run.
void showRefusedSave(QWidget& page, SceneContext&) {
    LogExportSheet& sheet = sheetOf(page);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    auto* answer = new QTimer(&page);
    QObject::connect(answer, &QTimer::timeout, [answer, saved] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        answer->stop();
        rlimit none = saved;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        // Qt's dialog leaves its name field alone while the field has the keyboard focus, which
        // it gets only once the window system has made the dialog active: without the focus,
        // the name is the one chosen here however soon the dialog became active.
        if (QWidget* focused = dialog->focusWidget()) {
            focused->clearFocus();
        }
        dialog->selectFile(QStringLiteral("/tmp/Korvane-1700000000.log"));
        static_cast<QDialog*>(dialog)->accept();
    });
    answer->start(20);
    sheet.exportButton()->click();
    settle([&sheet] { return sheet.alert() != nullptr; });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QMessageBox* alert = sheet.alert();
    if (alert == nullptr) {
        return;
    }
    alert->setWindowFlags(Qt::Widget);
    alert->setWindowModality(Qt::NonModal);
    alert->setParent(&page);
    page.layout()->addWidget(alert);
    alert->show();
}

}  // namespace

std::vector<Scene> logExportScenes() {
    return {
        {"log-export",
         sheetSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> { return sceneSheet(context); },
         {}},
        {"log-export-running", sheetSize, runningSheet, pressCopy},
        {"log-export-error", QSize(480, 330), failedSheet, showAlert},
        {"log-export-failed", QSize(480, 330), savingSheet, showRefusedSave},
        realLogExportScene(),
    };
}

}  // namespace korvane::screenshots
