/*
 * Tests the message boxes built by the alerts functions: an error alert and a confirmation
 * offering several destructive choices. Both must show user text literally, markup included.
 * alerts::chosen maps the button clicked in a confirmation back to the choice it stands for, or to
 * nothing when Cancel was pressed.
 */
#include "Korvane/shell/views/Alerts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

using namespace korvane;

TEST(Alerts, ErrorAlertShowsStoredTextLiterally) {
    QWidget window;
    // Markup in the error text checks that it appears as plain characters, both as the text and as
    // the title.
    const auto box = alerts::errorAlert(ApplicationError::userError("<b>x</b>"), &window);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "<b>x</b>");
    EXPECT_EQ(box->windowTitle(), "<b>x</b>");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), "OK");
    // Looks for a child label that shows the markup as plain text, checking what is drawn and not
    // only the box's own setting.
    bool literal = false;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        literal |= label->text() == "<b>x</b>" && label->textFormat() == Qt::PlainText;
    }
    EXPECT_TRUE(literal);
}

TEST(Alerts, ConfirmationHasItsDestructiveButtonsAndCancel) {
    QWidget window;
    const SidebarModel::Confirmation texts{
        "Delete folder \"<i>W</i>\"?",
        "A message",
        {{"Delete with Notebooks", SidebarModel::Choice::deleteWithNotebooks},
         {"Delete Folder Only", SidebarModel::Choice::deleteFolderOnly}}};
    const auto box = alerts::confirmation(texts, &window);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "Delete folder \"<i>W</i>\"?");
    // Two choices plus Cancel.
    ASSERT_EQ(box->buttons().size(), 3);
    const auto button = [](QMessageBox& box, const QString& text) -> QAbstractButton* {
        for (QAbstractButton* candidate : box.buttons()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    };
    for (const char* text : {"Delete with Notebooks", "Delete Folder Only"}) {
        ASSERT_NE(button(*box, text), nullptr) << text;
        EXPECT_EQ(box->buttonRole(button(*box, text)), QMessageBox::DestructiveRole);
    }
    // Cancel is the default button, so pressing Return does not delete.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));

    box->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(alerts::chosen(*box), std::nullopt);
    // A fresh box is built because the first one was already answered.
    const auto again = alerts::confirmation(texts, &window);
    button(*again, "Delete Folder Only")->click();
    EXPECT_EQ(alerts::chosen(*again), SidebarModel::Choice::deleteFolderOnly);
}
