// A notebook leaving the application as Markdown: the plain-text reduction, the file name
// offered, the file written through the editor's export button (and a write that fails), and
// "Copy as Markdown".

#include "Korvane/notebooks/views/NotebookExportButtons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <fstream>
#include <iterator>

#include "Korvane/notebooks/MarkdownPlainText.h"
#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "KorvaneKit/notebooks/NotebookMarkdown.h"
#include "main/GuiTestSupport.h"
#include "support/NotebookFixture.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// Answers the save dialog with a path chosen by the test (nothing: the user cancelled).
class FakeSaveDialog final : public NotebookSaveDialog {
  public:
    // The path is handed back unchanged on every call, and the offered name is written into the
    // caller's string, which must outlive the dialog.
    FakeSaveDialog(std::optional<QString> path, QString* suggested)
        : path_(std::move(path)), suggested_(suggested) {}
    std::optional<QString> choosePath(QWidget*, const QString& suggestedName) override {
        *suggested_ = suggestedName;
        return path_;
    }

  private:
    std::optional<QString> path_;
    QString* suggested_;
};

// Reads the whole file as bytes, with no line-ending translation. A missing file gives "".
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts every entry in the folder, so a stray temporary file would show in the number.
size_t entries(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

// The fixture's "Deploy" in a shown editor, its export answered by a fake dialog.
class NotebookExportTest : public ::testing::Test {
  protected:
    // The store loads in the background, so the fixture waits for it before inserting the fixture
    // notebooks.
    NotebookExportTest() : notebooks_(folder_ / "data.store") {
        EXPECT_TRUE(korvane::testing::eventually([&] { return notebooks_.isLoaded(); }));
        fixture_ = korvane::testing::NotebookFixture::insert(notebooks_.store());
        editor_ = std::make_unique<NotebookEditorView>(notebooks_.store(), fixture_.deploy);
        editor_->resize(700, 400);
        editor_->show();
        // The export buttons are found among the editor's children, so tests drive the same
        // widgets a user clicks.
        buttons_ = editor_->findChild<NotebookExportButtons*>();
    }

    // Each call installs a new fake, so a test can answer one export and then another differently.
    void answerSaveDialog(std::optional<QString> path) {
        buttons_->setSaveDialog(std::make_unique<FakeSaveDialog>(std::move(path), &suggested_));
    }

    korvane::testing::TemporaryDirectory folder_;
    ApplicationNotebooks notebooks_;
    korvane::testing::NotebookFixture fixture_;
    std::unique_ptr<NotebookEditorView> editor_;
    NotebookExportButtons* buttons_ = nullptr;
    QString suggested_;
};

TEST(MarkdownPlainTextTest, InlineMarkupGoesAndEverythingElseStays) {
    const struct {
        const char* markdown;
        const char* plain;
    } cases[] = {
        {"**Deploy**", "Deploy"},
        {"no markup,  two spaces\nand a line break\n",
         "no markup,  two spaces\nand a line break\n"},
        {"*a* _b_ `c` [docs](https://example.com) ![logo](l.png)", "a b c docs logo"},
        {"# not a heading\n- not a list", "# not a heading\n- not a list"},
        {"```\nls\n```", "```\nls\n```"},
        {"", ""},
    };
    // Each case gives its Markdown on failure, so a failing row is easy to find.
    for (const auto& [markdown, plain] : cases) {
        EXPECT_EQ(markdownToPlainText(QString::fromUtf8(markdown)), QString::fromUtf8(plain))
            << markdown;
    }
}

TEST(NotebookExportFileNameTest, TheNameIsMadeSafeForAFile) {
    // Each é is 2 UTF-8 bytes. The 255-byte limit less the 9 bytes of ".markdown" leaves 246,
    // which holds 123 of them.
    const QString accented = QString(150, QChar(0xE9));                // 300 bytes
    // Each e plus U+0301 takes 3 bytes. After the 1-byte x, 245 bytes hold 81 whole pairs, 243
    // bytes, and 2 spare bytes cannot take another pair.
    const QString combining = "x" + QString("e\u0301").repeated(100);  // 301 bytes
    // Room for half the flag after the family: never half a flag.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // 222 bytes of x and the 18-byte family make 240, leaving 6 of the 246 bytes. One 4-byte
    // regional indicator would fit, but the flag needs both, 8 bytes, so the cut falls before it.
    // family.size() counts 8 UTF-16 units.
    const QString flagAtTheCut =
        QString(222, 'x') + family + QStringLiteral("\U0001F1E9\U0001F1EA") + QString(20, 'y');
    const struct {
        QString name;
        QString file;
    } cases[] = {
        {"Ops/Deploy: prod", "Ops-Deploy- prod.markdown"},
        {"  Deploy \t", "Deploy.markdown"},
        {"///", "---.markdown"},
        {"", "Notebook.markdown"},
        {" \n\t ", "Notebook.markdown"},
        {"..", "Notebook.markdown"},
        {".", "Notebook.markdown"},
        {"a\tb\u0001c", "a-b-c.markdown"},
        {"...", "....markdown"},
        // Cut to 255 bytes with ".markdown", never inside a character.
        {accented, QString(123, QChar(0xE9)) + ".markdown"},
        {combining, "x" + QString("e\u0301").repeated(81) + ".markdown"},
        {flagAtTheCut, flagAtTheCut.left(222 + family.size()) + ".markdown"},
        // A first character longer than the limit leaves nothing to cut: never a hidden
        // ".markdown".
        {"e" + QString(200, QChar(0x301)), "Notebook.markdown"},
    };
    for (const auto& [name, file] : cases) {
        const QString made = notebookExportFileName(name);
        EXPECT_EQ(made, file) << name.toStdString();
        // Besides the exact name, every result must fit the 255-byte limit.
        EXPECT_LE(made.toUtf8().size(), 255);
    }
}

TEST_F(NotebookExportTest, TheButtonWritesTheNotebooksMarkdownToTheChosenFile) {
    korvane::testing::TemporaryDirectory target;
    const auto path = target / "Deploy.markdown";
    // The fake dialog answers with a path inside a separate folder, so the count of its entries
    // shows exactly what the export left there.
    answerSaveDialog(QString::fromStdString(path.string()));
    EXPECT_EQ(korvane::testing::shownToolTip(buttons_->exportButton()->toolTip()),
              "Export as Markdown File…");
    EXPECT_EQ(buttons_->exportButton()->accessibleName(), "Markdown File");

    // The file follows the notebook as it is when the user exports.
    fixture_.deploy->setName("Deploy");
    QTest::mouseClick(buttons_->exportButton(), Qt::LeftButton);
    EXPECT_EQ(suggested_, "Deploy.markdown");
    // The written bytes must equal both notebookMarkdown's output and the stored fixture file.
    EXPECT_EQ(fileBytes(path), notebookMarkdown(*fixture_.deploy));
    EXPECT_EQ(fileBytes(path), fileBytes(std::filesystem::path(KORVANE_FIXTURES_DIR) / "notebooks" /
                                         "Deploy.markdown"));
    EXPECT_EQ(buttons_->failure(), nullptr);
    // The one entry is the exported file itself.
    EXPECT_EQ(entries(target.path()), 1u) << "no temporary file is left";

    // Cancelled: nothing is written.
    answerSaveDialog(std::nullopt);
    // Removing the earlier file first makes an empty folder proof that the cancelled export wrote
    // nothing.
    std::filesystem::remove(path);
    QTest::mouseClick(buttons_->exportButton(), Qt::LeftButton);
    EXPECT_EQ(entries(target.path()), 0u);
}

TEST(NotebookExportFileTest, TheFileIsADocumentOfTheUserNotAPrivateFile) {
    korvane::testing::TemporaryDirectory target;
    const auto mode = [](const std::filesystem::path& path) {
        return static_cast<unsigned>(std::filesystem::status(path).permissions() &
                                     std::filesystem::perms::mask);
    };
    // A new file is made as the user's other programs make theirs: 0666 less the umask.
    const mode_t mask = ::umask(022);
    const auto fresh = target / "Fresh.markdown";
    // A false result is what a successful write returns here.
    EXPECT_FALSE(writeNotebookMarkdownFile(QString::fromStdString(fresh.string()), "# new\n"));
    EXPECT_EQ(mode(fresh), 0644u);
    EXPECT_EQ(fileBytes(fresh), "# new\n");

    // A replaced file keeps its mode.
    const auto shared = target / "Shared.markdown";
    std::ofstream(shared) << "old";
    // 0664 is not what the umask would give a new file, so keeping it shows the mode comes from
    // the file being replaced.
    std::filesystem::permissions(shared, static_cast<std::filesystem::perms>(0664));
    EXPECT_FALSE(writeNotebookMarkdownFile(QString::fromStdString(shared.string()), "replaced"));
    // Also where the name is as long as a file name may be, as the offered one can be.
    const auto longest = target / (std::string(246, 'n') + ".markdown");
    std::ofstream(longest) << "old";
    // 0640 differs from both other modes, so each file's own mode is checked.
    std::filesystem::permissions(longest, static_cast<std::filesystem::perms>(0640));
    EXPECT_FALSE(writeNotebookMarkdownFile(QString::fromStdString(longest.string()), "long"));
    ::umask(mask);
    EXPECT_EQ(mode(shared), 0664u);
    EXPECT_EQ(fileBytes(shared), "replaced");
    EXPECT_EQ(mode(longest), 0640u);
    EXPECT_EQ(fileBytes(longest), "long");
    // Exactly Fresh, Shared and the long file remain.
    EXPECT_EQ(entries(target.path()), 3u) << "no temporary file is left";
}

TEST_F(NotebookExportTest, AFailedWriteWarnsLogsNoNotebookTextAndLeavesNothing) {
    // Root ignores the folder's permissions, so the write would succeed and the failure could not
    // be seen.
    if (::geteuid() == 0) {
        // Root writes into any folder: this case runs again as an unprivileged user, with a
        // temporary folder that user may write. The caller's TMPDIR may be private to the
        // caller (pam_tmpdir makes one per user), so it is made where every user may.
        const korvane::testing::TemporaryDirectory temporary("/tmp");
        // The new folder is handed to uid and gid 65534, the identity the child process runs as.
        ASSERT_EQ(::chown(temporary.path().c_str(), 65534, 65534), 0);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // setpriv re-runs this same binary under that identity, filtered to this one test.
        const auto result = korvane::testing::runProcess(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
             std::filesystem::read_symlink("/proc/self/exe").string(),
             std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
            {.environment = {{"TMPDIR", temporary.path().string()}}});
        EXPECT_EQ(result.status, 0) << result.standardOutput << result.standardError;
        // The output must report one test passed, because a filter that matches nothing also exits
        // with 0.
        EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test."), std::string::npos)
            << result.standardOutput;
        return;
    }
    korvane::testing::TemporaryDirectory target;
    const auto locked = target / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // If a probe file can still be written, this user can write into read-only folders and the
    // failure cannot happen, so the test is skipped.
    if (std::ofstream(locked / "probe")) {
        std::filesystem::remove(locked / "probe");
        GTEST_SKIP() << "this user writes into read-only folders";
    }
    const QString path = QString::fromStdString((locked / "Deploy.markdown").string());
    answerSaveDialog(path);
    // The log so far is saved, so only the lines written by the failed export are checked below.
    const std::string before = korvane::testing::loggedText();

    QTest::mouseClick(buttons_->exportButton(), Qt::LeftButton);

    QMessageBox* warning = buttons_->failure();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    // Plain text keeps any markup in the path or the reason from being rendered.
    EXPECT_EQ(warning->textFormat(), Qt::PlainText);
    EXPECT_EQ(warning->text(), "The notebook could not be exported.");
    EXPECT_TRUE(warning->informativeText().contains(path))
        << warning->informativeText().toStdString();
    EXPECT_TRUE(warning->informativeText().contains("Permission denied"))
        << warning->informativeText().toStdString();
    // This is the object name Qt gives a message box's informative label, and it is checked for
    // plain text too.
    const auto* informative = warning->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);

    const std::string logged = korvane::testing::loggedText().substr(before.size());
    // The failure writes exactly one line to the log.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("failed to export the notebook"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Permission denied"), std::string::npos) << logged;
    // No text from the notebook may reach the log.
    for (const char* text : {"Deploy", "staging", "ssh", "example.com"}) {
        EXPECT_EQ(logged.find(text), std::string::npos) << text << " in: " << logged;
    }
    // The folder stays empty, with no exported file and no temporary file.
    EXPECT_EQ(entries(locked), 0u) << "neither the file nor a temporary file";
    warning->close();
}

TEST(NotebookExportAlertTest, ThePathIsShownEvenWhenTheReasonLeavesItOut) {
    // The path contains markup, and the reason does not mention it.
    const auto alert =
        NotebookExportButtons::failureAlert({"/x/<b>N</b>.markdown", "Disk full."}, nullptr);
    // The alert quotes the path itself before the reason.
    EXPECT_EQ(alert->informativeText(), "“/x/<b>N</b>.markdown”: Disk full.");
    EXPECT_EQ(alert->findChild<QLabel*>("qt_msgbox_informativelabel")->textFormat(), Qt::PlainText);
}

TEST_F(NotebookExportTest, CopyAsMarkdownPutsMarkdownAndPlainTextOnTheClipboard) {
    EXPECT_EQ(buttons_->copyButton()->accessibleName(), "Copy as Markdown");
    // Clearing first keeps content left from earlier tests from passing the check.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(buttons_->copyButton(), Qt::LeftButton);

    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    const std::string markdown = notebookMarkdown(*fixture_.deploy);
    EXPECT_EQ(copied->data("text/markdown").toStdString(), markdown);
    // The plain text is the notebook's Markdown with its inline markup removed. The code fence and
    // {{host}} stay as written.
    EXPECT_EQ(copied->text(),
              "Deploy\n\nCheck staging first\n\n```\nssh {{host}}\n```\n\n"
              "https://example.com/docs");
    EXPECT_EQ(copied->formats().first(), "text/plain") << "plain text is offered first";
}

}  // namespace
