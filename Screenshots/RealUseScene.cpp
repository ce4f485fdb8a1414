/*
 * Builds the log-export scene from a short real run of the built programs. RealUse makes a
 * temporary folder with container, configuration and runtime subfolders and points child processes
 * at them through their environment. Its run starts the background agent, records three commands
 * with kovo, then starts and ends the application, and each step waits on text in the programs'
 * log files rather than on time. realExportPage runs this through one RealUse shared by every
 * build of the page, then wires a LogExportSheet: its write callback streams those log files, and
 * its clipboard callback fills a read-only text view below it. copyAndShow presses copy and waits
 * for that text.
 */
#include "Screenshots/RealUseScene.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "Korvane/preferences/views/LogExportSheet.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/LogStore.h"
#include "KorvaneKit/sync/HelperLogs.h"
#include "KorvaneKit/sync/LogWriter.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// The programs of the build, beside this one, in the scene's container, configuration and
// runtime folders: nothing of them reaches the fixture of the other scenes.
class RealUse {
  public:
    // Creates the three subfolders and writes a cloud.json naming a SQLite file in the same
    // temporary folder as the backend. It then edits the copy of the system environment: the
    // container, XDG config and XDG runtime variables point into the folder, QT_QPA_PLATFORM is
    // set to offscreen, and the inherited KORVANE_LOG_STDERR is dropped.
    RealUse() {
        for (const char* name : {"container", "config/korvane", "runtime"}) {
            QDir().mkpath(folder_.filePath(name));
        }
        // Owner-only read, write and execute, the access XDG_RUNTIME_DIR expects of a runtime
        // folder.
        QFile::setPermissions(folder_.filePath("runtime"), QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
        // When the open fails, nothing is written and construction goes on.
        QFile cloud(folder_.filePath("config/korvane/cloud.json"));
        if (cloud.open(QIODevice::WriteOnly)) {
            cloud.write(
                ("{\"backend\": \"sqlite:" + folder_.filePath("store.sqlite") + "\"}").toUtf8());
        }
        environment_.insert("KORVANE_CONTAINER", folder_.filePath("container"));
        environment_.insert("XDG_CONFIG_HOME", folder_.filePath("config"));
        environment_.insert("XDG_RUNTIME_DIR", folder_.filePath("runtime"));
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        environment_.remove("KORVANE_LOG_STDERR");
    }

    // The agent syncs three commands that kovo records; the application starts and ends; the
    // agent ends.
    void run() {
        // The agent starts first, and the run waits for its sign-in line, so the commands below
        // are recorded while it is signed in.
        QProcess agent;
        start(agent, "korvane-background");
        waitForLine("korvane-background.log", "signed in to the cloud store");
        const char* commands[] = {"git status", "make test", "ssh deploy@web-1 uptime"};
        // Three records in session S1, numbered 1 to 3, with start times 60 seconds apart. Each
        // takes its command on standard input, and closing the write channel ends that input. Each
        // record is awaited before the next starts, so they are made in the order of i.
        for (int i = 0; i < 3; ++i) {
            QProcess kovo;
            start(kovo, "kovo",
                  {"record", "--shell", "zsh", "--session", "S1", "--number",
                   QString::number(i + 1), "--start", QString::number(1'700'000'000 + i * 60),
                   "--exit-code", "0", "--pwd", "/home/ann/src"});
            kovo.write(commands[i]);
            kovo.closeWriteChannel();
            kovo.waitForFinished(30'000);
        }
        // Each command goes up as soon as kovo signals it, alone or with others.
        waitForLog("korvane-background.log", [](const QString& log) {
            // Sums the counts of every "sent N command(s) and" line, so sends of 1, 1 and 1, or 2
            // then 1, or one send of 3 all reach 3. Fewer than three sent keeps the wait going.
            static const QRegularExpression sent(R"( sent (\d+) commands? and )");
            int total = 0;
            for (const auto& match : sent.globalMatch(log)) {
                total += match.captured(1).toInt();
            }
            return total == 3;
        });
        // The application starts only after all three commands have gone up. It is asked to
        // terminate as soon as its start line appears, and each wait is bounded to 30 seconds.
        QProcess application;
        start(application, "korvane");
        waitForLine("korvane.log", ") started");
        application.terminate();
        application.waitForFinished(30'000);
        // The agent is ended last, after the application has finished.
        agent.terminate();
        agent.waitForFinished(30'000);
    }

    // The export's text as the application writes it: its own lines, then the agent's under
    // their separator, both read from the programs' log files.
    void writeExport(int descriptor, std::optional<Date> since, bool includeSystemLogs) const {
        LogWriter::write(descriptor, logs("korvane"), since, includeSystemLogs);
        // The separator names the helper's bundle identifier between blank lines, and the last
        // argument is the text writeFully uses to name what it writes.
        writeFully(descriptor, "\n=== " + HelperLogs::helperBundleIdentifier() + " ===\n",
                   "the exported logs");
        LogWriter::write(descriptor, logs("korvane-background"), since, includeSystemLogs);
    }

  private:
    // Every child gets the scene's environment and the program of that name from this executable's
    // folder. Its output and error streams are discarded, and the call blocks until the process
    // has started or failed to.
    void start(QProcess& process, const QString& program, const QStringList& arguments = {}) {
        process.setProcessEnvironment(environment_);
        process.setProgram(QCoreApplication::applicationDirPath() + "/" + program);
        process.setArguments(arguments);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        process.waitForStarted();
    }

    LogStore logs(const QString& program) const {
        const QDir folder(folder_.filePath("container/Logs"));
        // Lists the rotated .log.1 file ahead of the current .log.
        return LogStore({folder.filePath(program + ".log.1").toStdString(),
                         folder.filePath(program + ".log").toStdString()});
    }

    void waitForLine(const QString& file, const QString& text) const {
        waitForLog(file, [&text](const QString& log) { return log.contains(text); });
    }

    template <typename Condition>
    void waitForLog(const QString& file, Condition condition) const {
        // The whole file is reread on each wake of settle. A file that cannot be opened yet counts
        // as not holding, so the wait also covers a program that has not made its log.
        const QString path = folder_.filePath("container/Logs/" + file);
        settle([&] {
            QFile log(path);
            return log.open(QIODevice::ReadOnly) && condition(QString::fromUtf8(log.readAll()));
        });
    }

    // Removed with its contents when the RealUse is destroyed. The static instance keeps it until
    // the program ends.
    QTemporaryDir folder_;
    // A copy of this process's environment, edited by the constructor and given to every child.
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

std::unique_ptr<QWidget> realExportPage(SceneContext& context) {
    // Made on the first build and kept, so its folder outlives each page. Every later build calls
    // run() again in that same folder.
    static RealUse use;
    use.run();
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QPlainTextEdit;
    text->setReadOnly(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    text->setFont(font);
    LogExportOptions options = LogExportOptions::standard();
    // Static, because the folder lambda captures nothing and must still find the folder whenever
    // the sheet asks.
    static QTemporaryDir temporary;
    options.folder = [] { return std::filesystem::path(temporary.path().toStdString()); };
    // The export reads the programs' log files through the static RealUse, not this process's own
    // logs.
    options.writeLogs = [](int descriptor, std::optional<Date> since, bool includeSystemLogs) {
        use.writeExport(descriptor, since, includeSystemLogs);
    };
    auto sheet = std::make_unique<LogExportSheet>(
        LogExportSheetModel::Services{
            .clock = context.clock,
            .putOnClipboard =
                [shown = QPointer<QPlainTextEdit>(text)](const QString& exported) {
                    if (shown) {
                        shown->setPlainText(exported);
                    }
                },
            .options = std::move(options),
            .applicationName = "Korvane"},
        LogExportSheet::Options{});
    // Kept alive on close and turned into a plain non-modal child widget, so the page's layout
    // places it and the grab pictures it in place.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->setWindowFlags(Qt::Widget);
    sheet->setWindowModality(Qt::NonModal);
    // Released to the layout, which gives the sheet to the page as parent.
    layout->addWidget(sheet.release());
    layout->addWidget(text, 1);
    return page;
}

// Copies, and waits for the text to arrive where the clipboard's copy is shown.
void copyAndShow(QWidget& page, SceneContext&) {
    auto* sheet = page.findChild<LogExportSheet*>();
    auto* text = page.findChild<QPlainTextEdit*>();
    // Clicks copy, then waits until the clipboard callback has filled the text view. A copy that
    // never fills it ends in SceneError at settle's bound.
    sheet->copyButton()->click();
    settle([text] { return !text->toPlainText().isEmpty(); });
    // A finished copy closes the sheet; it is pictured as it was, above what it copied.
    sheet->show();
    // One more pass of the event loop lets the reshown sheet lay out before the picture.
    settle([] { return true; });
}

}  // namespace

// Pictured at 900 by 520.
Scene realLogExportScene() {
    return {"log-export-real", QSize(900, 520), realExportPage, copyAndShow};
}

}  // namespace korvane::screenshots
