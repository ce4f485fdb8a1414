// Opening the links of a viewed notebook: link rows and links in notes, through a fake opener.

#include "Korvane/notebooks/views/NotebookLinks.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// Records each URL it is asked to open, fully encoded, into a list the fixture owns. Tests can
// then compare strings instead of watching a browser.
class FakeOpener final : public UrlOpener {
  public:
    explicit FakeOpener(QStringList* opened) : opened_(opened) {}
    void open(const QUrl& url) override { opened_->append(url.toString(QUrl::FullyEncoded)); }

  private:
    QStringList* opened_;
};

class NotebookLinksTest : public ::testing::Test {
  protected:
    // The store loads asynchronously, so the fixture waits for isLoaded before using it. It then
    // builds "Links" with six rows whose indices 0 to 5 the tests use: web, mail, file,
    // custom-scheme links, a note with a Markdown link, and a text without a scheme.
    NotebookLinksTest() : notebooks_(folder_ / "data.store") {
        EXPECT_TRUE(korvane::testing::eventually([&] { return notebooks_.isLoaded(); }));
        NotebookStore& store = notebooks_.store();
        auto notebook = std::make_shared<Notebook>("Links");
        store.insert(notebook);
        const std::pair<NotebookRowType, const char*> rows[] = {
            {NotebookRowType::link, "https://example.com/docs"},
            {NotebookRowType::link, "mailto:ops@example.com"},
            {NotebookRowType::link, "file:///etc/hosts"},
            {NotebookRowType::link, "kovo://?search=ls"},
            {NotebookRowType::note, "Read [docs](file:///etc/passwd) first"},
            {NotebookRowType::link, "example.com/no-scheme"},
        };
        for (const auto& [type, text] : rows) {
            // A new row's order is the notebook's row count before it joins, so the rows get
            // orders 0, 1, 2… in the order listed.
            auto row = std::make_shared<NotebookRow>(static_cast<int64_t>(notebook->rows().size()),
                                                     text, type);
            store.insert(row);
            row->setNotebook(notebook);
        }
        editor_ = std::make_unique<NotebookEditorView>(store, notebook);
        editor_->resize(700, 500);
        editor_->show();
        // The row list's geometry is only real once the window is exposed, and linkIn's hit tests
        // depend on that geometry.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
        // The links handler is a child of the editor view and is found by type. The fake opener
        // replaces the real one so that clicks record their URLs instead of launching anything.
        links_ = editor_->findChild<NotebookLinks*>();
        links_->setOpener(std::make_unique<FakeOpener>(&opened_));
    }

    QWidget* viewport() { return editor_->rowList()->viewport(); }

    // A point on the link drawn in row `row`; (-1, -1) when the row shows none.
    QPoint linkIn(int row) {
        // Scans the row's rectangle on a grid 3 px across and 2 px down, asking targetAt at each
        // point. It returns the first point with a non-empty target, so a link narrower than the
        // grid step can be missed.
        const QRect rect =
            editor_->rowList()->visualRect(editor_->rowList()->model()->index(row, 0));
        for (int y = rect.top(); y <= rect.bottom(); y += 2) {
            for (int x = rect.left(); x <= rect.right(); x += 3) {
                if (!links_->targetAt({x, y}).isEmpty()) {
                    return {x, y};
                }
            }
        }
        return {-1, -1};
    }

    void click(int row) {
        const QPoint at = linkIn(row);
        // A failed ASSERT here returns only from click, not from the calling test.
        ASSERT_NE(at, QPoint(-1, -1)) << "row " << row << " shows a link";
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
    }

    korvane::testing::TemporaryDirectory folder_;
    ApplicationNotebooks notebooks_;
    std::unique_ptr<NotebookEditorView> editor_;
    NotebookLinks* links_ = nullptr;
    QStringList opened_;
};

TEST_F(NotebookLinksTest, WebAndMailLinksOpenOnceWithoutAsking) {
    click(0);
    click(1);
    EXPECT_EQ(opened_, QStringList({"https://example.com/docs", "mailto:ops@example.com"}));
    // A null confirmation means no question was raised for the https and mailto links.
    EXPECT_EQ(links_->confirmation(), nullptr);

    // A text without a scheme is no link; while editing nothing opens.
    EXPECT_EQ(linkIn(5), QPoint(-1, -1));
    // The point is found before editing starts. In editing mode the same point yields no target,
    // and the count stays at the two earlier opens.
    const QPoint web = linkIn(0);
    editor_->model().setEditing(true);
    EXPECT_TRUE(links_->targetAt(web).isEmpty());
    EXPECT_EQ(opened_.size(), 2);
}

TEST_F(NotebookLinksTest, OtherSchemesAskFirstAndCancelOpensNothing) {
    // Rows 2 and 3 raise a question instead of opening. Each is cancelled before the next click,
    // so the dialog inspected is always the one for that row.
    for (const int row : {2, 3}) {
        click(row);
        QMessageBox* question = links_->confirmation();
        ASSERT_NE(question, nullptr) << "row " << row;
        EXPECT_TRUE(question->isVisible());
        // Plain-text format for both the message and the URL label makes the URL show literally,
        // never interpreted as rich text.
        EXPECT_EQ(question->textFormat(), Qt::PlainText);
        // QMessageBox gives the label that holds informativeText this object name.
        const auto* url = question->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->textFormat(), Qt::PlainText);
        EXPECT_EQ(url->text(), row == 2 ? "file:///etc/hosts" : "kovo://?search=ls");
        // Cancel is the default button, so pressing Enter declines.
        EXPECT_EQ(static_cast<QAbstractButton*>(question->defaultButton()),
                  question->button(QMessageBox::Cancel));
        question->button(QMessageBox::Cancel)->click();
        EXPECT_TRUE(opened_.isEmpty());
    }

    // Confirmed, the link opens.
    click(3);
    ASSERT_NE(links_->confirmation(), nullptr);
    // The confirming button is found by its label "Open".
    for (QAbstractButton* button : links_->confirmation()->buttons()) {
        if (button->text() == "Open") {
            button->click();
        }
    }
    EXPECT_EQ(opened_, QStringList({"kovo://?search=ls"}));
}

TEST_F(NotebookLinksTest, ANoteLinkShowsItsRealDestinationAndAsks) {
    // Row 4's link shows the text "docs". targetAt still reports the real destination behind it.
    const QPoint at = linkIn(4);
    ASSERT_NE(at, QPoint(-1, -1));
    EXPECT_EQ(links_->targetAt(at), "file:///etc/passwd");
    // A synthetic tooltip help event at the link. The tooltip shows asynchronously, hence the
    // wait.
    QHelpEvent help(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
    QApplication::sendEvent(viewport(), &help);
    EXPECT_TRUE(korvane::testing::eventually([] { return QToolTip::isVisible(); }));
    EXPECT_TRUE(QToolTip::text().contains("file:///etc/passwd")) << QToolTip::text().toStdString();

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
    QMessageBox* question = links_->confirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->informativeText(), "file:///etc/passwd");
    question->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(opened_.isEmpty());
}

}  // namespace
