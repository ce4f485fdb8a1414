// The legacy notebook tables as the first-run migration reads them.

#include <gtest/gtest.h>

#include "HistoryStoreTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Each test starts from a freshly migrated file holding four notebooks; the text 'soon' for an
// upload time and the deleted values 2 and -1 are there so that the defaults test can check how
// fields of other kinds or odd numbers are read.
class LegacyNotebookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // name, updated and deleted of four notebooks; "delta" was never given an update time.
        service_.execute(
            "INSERT INTO notebook (id, name, updated, uploadedTimestamp, ckRecordId, deleted, "
            "folder) VALUES "
            "('b', 'Beta', 300, 310, 'notebook-b', 0, 'Work'), "
            "('a', 'alpha', 100, NULL, NULL, NULL, NULL), "
            "('c', 'Charlie', 200, NULL, NULL, 2, NULL), "
            "('d', 'delta', NULL, 'soon', NULL, -1, NULL)");
    }

    // Keeps only the ids, in the order listNotebooks returns them, so a case checks order as well
    // as which notebooks appear.
    std::vector<std::string> listed(bool orderByUpdated, bool includeDeleted) {
        std::vector<std::string> ids;
        for (const auto& notebook : service_.listNotebooks(orderByUpdated, includeDeleted)) {
            ids.push_back(notebook.id());
        }
        return ids;
    }

    // Members are built in declaration order, so container_ is in place before service_ opens its
    // file and is destroyed after it.
    TemporaryContainer container_;
    TestDataService service_{DataService::applicationDatabasePath()};
};

// With both flags set, updated 300, 200 and 100 give b, c, a, and d, whose updated is NULL, comes
// last; ordered by name, bytewise "Beta" would sort before "alpha", so a before b shows the case
// folding.
TEST_F(LegacyNotebookTest, NotebooksAreFilteredAndOrderedAsAsked) {
    struct Case {
        bool orderByUpdated;
        bool includeDeleted;
        std::vector<std::string> ids;
    };
    // Only a deleted of NULL or 0 counts as not deleted; names compare without ASCII case;
    // a notebook without update time comes last when ordered by it.
    const Case cases[] = {
        {false, false, {"a", "b"}},
        {false, true, {"a", "b", "c", "d"}},
        {true, false, {"b", "a"}},
        {true, true, {"b", "c", "a", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orderByUpdated " << c.orderByUpdated
                                          << ", includeDeleted " << c.includeDeleted);
        EXPECT_EQ(listed(c.orderByUpdated, c.includeDeleted), c.ids);
    }
}

TEST_F(LegacyNotebookTest, NotebookFieldsTakeTheirDefaultsForNullAndOtherKinds) {
    // Taken before listing, so delta's missing update time, read as the current time, must fall
    // between this and a dateNow() taken after.
    const auto before = dateNow();
    const auto notebooks = service_.listNotebooks(false, true);
    ASSERT_EQ(notebooks.size(), 4u);

    // Ordered by name with deleted ones included: alpha, Beta, Charlie, delta, so index 1 is b.
    const auto& beta = notebooks[1];
    EXPECT_EQ(beta.name, "Beta");
    EXPECT_EQ(beta.updated, dateFromSecondsSince1970(300));
    EXPECT_EQ(beta.uploadedTimestamp, dateFromSecondsSince1970(310));
    EXPECT_EQ(beta.ckRecordId, "notebook-b");
    EXPECT_FALSE(beta.deleted);
    EXPECT_EQ(beta.folder, "Work");

    EXPECT_TRUE(notebooks[2].deleted);  // 2
    const auto& delta = notebooks[3];
    // d is left out of the not-deleted listing above, yet its deleted field reads false for -1.
    EXPECT_FALSE(delta.deleted);  // -1
    EXPECT_GE(delta.updated, before);
    EXPECT_LE(delta.updated, dateNow());
    EXPECT_FALSE(delta.uploadedTimestamp);  // a text
    EXPECT_FALSE(delta.ckRecordId);
    EXPECT_FALSE(delta.folder);

    // Equal exactly when the ids are.
    EXPECT_EQ(beta, NotebookV0("b", "Other"));
    EXPECT_NE(beta, notebooks[0]);
}

// Rows r2 and r4 carry nonzero deleted values and x1 belongs to notebook a, so three rows remain:
// r5's NULL itemOrder sorts first and reads as 0, then r1 and r3; r5's NULL text reads as "" and
// its text type as 0.
TEST_F(LegacyNotebookTest, NotebookItemsAreTheNotDeletedRowsOfOneNotebookInItemOrder) {
    service_.execute(
        "INSERT INTO notebookRow (id, itemOrder, text, type, notebookId, uploadedTimestamp, "
        "ckRecordId, deleted) VALUES "
        "('r3', 3, 'https://example.org', 2, 'b', 40, 'row-3', 0), "
        "('r1', 1, 'ssh {{host}}', 1, 'b', NULL, NULL, NULL), "
        "('r2', 2, 'gone', 0, 'b', NULL, NULL, 1), "
        "('r4', 0, 'flagged', 0, 'b', NULL, NULL, 5), "
        "('x1', 0, 'other notebook', 0, 'a', NULL, NULL, 0), "
        "('r5', NULL, NULL, 'kind', 'b', NULL, NULL, 0)");

    const auto rows = service_.listNotebookItems("b");

    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id(), "r5");
    EXPECT_EQ(rows[0].itemOrder, 0);
    EXPECT_EQ(rows[0].text, "");
    EXPECT_EQ(rows[0].type, 0);
    EXPECT_EQ(rows[1].id(), "r1");
    EXPECT_EQ(rows[1].text, "ssh {{host}}");
    EXPECT_EQ(rows[1].type, 1);
    EXPECT_FALSE(rows[1].deleted);
    EXPECT_EQ(rows[2].id(), "r3");
    EXPECT_EQ(rows[2].type, 2);
    EXPECT_EQ(rows[2].uploadedTimestamp, dateFromSecondsSince1970(40));
    EXPECT_EQ(rows[2].ckRecordId, "row-3");

    // An unknown notebook gives an empty list, not an error.
    EXPECT_TRUE(service_.listNotebookItems("no such notebook").empty());
}

}  // namespace
