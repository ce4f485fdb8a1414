/*
 * Tests InlineRenameModel against a table of edit cases and InlineRenameField in a shown window.
 * Each case gets a fresh model whose getter and setter are lambdas over a local name that starts
 * as "Work", plus a count of writes. The field test activates its window and moves focus away from
 * the field before checking anything. That order matters because the field's focus decides whether
 * an outside name change replaces its text.
 */
#include "Korvane/shared/views/InlineRenameField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>

using namespace korvane;

namespace {

// One case: a label for the trace, the edits to apply, and the stored name and draft expected
// afterwards.
struct RenameCase {
    const char* name;
    std::function<void(InlineRenameModel&)> edit;
    QString stored;
    QString shown;
};

}  // namespace

TEST(InlineRenameModel, CommitsTrimmedNonEmptyNamesOnly) {
    const std::vector<RenameCase> cases = {
        {"a trimmed new name is stored and shown",
         [](InlineRenameModel& model) {
             model.setDraft("  Projects  ");
             model.commit();
         },
         "Projects", "Projects"},
        {"an empty edit, focus lost, restores the old name",
         [](InlineRenameModel& model) {
             model.setFocused(true);
             model.setDraft("");
             model.setFocused(false);
         },
         "Work", "Work"},
        {"a blank edit restores the old name",
         [](InlineRenameModel& model) {
             model.setDraft(" \n\t");
             model.commit();
         },
         "Work", "Work"},
        {"two spaces after the same name store nothing and stay in the field",
         [](InlineRenameModel& model) {
             // Trimmed, "Work  " equals the stored "Work", so no write happens and the draft keeps
             // its trailing spaces.
             model.setDraft("Work  ");
             model.commit();
         },
         "Work", "Work  "},
        {"gaining the focus commits nothing",
         [](InlineRenameModel& model) {
             model.setDraft("Other");
             model.setFocused(true);
         },
         "Work", "Other"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QString stored = "Work";
        int writes = 0;
        InlineRenameModel model([&] { return stored; },
                                [&](const QString& name) {
                                    stored = name;
                                    ++writes;
                                });
        test.edit(model);
        EXPECT_EQ(stored, test.stored);
        EXPECT_EQ(model.draft(), test.shown);
        // A case that leaves "Work" stored must write nothing; any other case must write exactly
        // once.
        EXPECT_EQ(writes, test.stored == "Work" ? 0 : 1);
    }
}

TEST(InlineRenameField, FollowsOutsideChangesUnlessBeingEdited) {
    QString stored = "Work";
    QWidget window;
    auto* field = new InlineRenameField(
        "Folder", [&] { return stored; }, [&](const QString& name) { stored = name; }, &window);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 40);
    window.show();
    // The window must be active before setFocus and key clicks reach the field.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();
    EXPECT_EQ(field->text(), "Work");
    EXPECT_EQ(field->placeholderText(), "Folder");

    stored = "Home";
    field->model().nameChanged();
    EXPECT_EQ(field->text(), "Home") << "not being edited: follows at once";

    field->setFocus();
    // Ctrl+A selects all the text, so the typed text replaces "Home" instead of being appended to
    // it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, " Projects ");
    stored = "Elsewhere";
    field->model().nameChanged();
    EXPECT_EQ(field->text(), " Projects ") << "being edited: the typed text stays";

    // Return commits the draft: " Projects " is trimmed to "Projects" and passed to the setter.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(stored, "Projects");
    EXPECT_EQ(field->text(), "Projects");

    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    // Leaving the emptied field restores the stored name and writes nothing.
    elsewhere->setFocus();
    EXPECT_EQ(stored, "Projects");
    EXPECT_EQ(field->text(), "Projects") << "an emptied field, left, shows the old name";
}
