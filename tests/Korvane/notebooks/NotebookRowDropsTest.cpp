/*
 * Tests dragging notebook rows out of the list model and dropping rows, History commands and text
 * into it. DropFixture builds "Deploy" with rows r0, r1…, and "Other" with a placeholder row, each
 * shown through an editor model and a list model over one store. drag asks a model for the
 * QMimeData of some rows, and drop feeds data back through dropMimeData at a position. order()
 * reads the rows back, checking that each itemOrder equals its position and that the list model
 * agrees. The tests cover the payload format, moves versus copies, undo step names, empty and
 * trashed cases, and malformed payloads that fall back to plain text.
 */
#include "Korvane/notebooks/NotebookRowDrops.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>
#include <string>

#include "Korvane/history/HistoryCopy.h"
#include "Korvane/notebooks/NotebookRowsModel.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// The notebook "Deploy" with the rows "r0", "r1", … and "Other" with one row "ssh {{host}}"
// (host = "web1"), each in an editor whose rows a list model shows, over one store with the
// window's undo manager.
class DropFixture {
  public:
    explicit DropFixture(int rowCount) : notebooks_(folder_ / "data.store") {
        EXPECT_TRUE(korvane::testing::eventually([&] { return notebooks_.isLoaded(); }));
        deploy_ = notebook("Deploy");
        for (int i = 0; i < rowCount; ++i) {
            row(deploy_, "r" + std::to_string(i));
        }
        other_ = notebook("Other");
        otherRow_ = row(other_, "ssh {{host}}");
        auto host = std::make_shared<Placeholder>("host", "web1");
        store().insert(host);
        // The placeholder joins "Other" inside a change so the store records it. Dragging Other's
        // row then fills "{{host}}" with "web1".
        store().performChange([&] { host->setNotebook(other_); });
        // The undo manager is attached only after setup, so setup leaves nothing to undo. Tests
        // rely on canUndo being false before any drop.
        store().setUndoManager(undo_);
        editor_ = std::make_unique<NotebookEditorModel>(store(), deploy_);
        rows_ = std::make_unique<NotebookRowsModel>(*editor_);
        otherEditor_ = std::make_unique<NotebookEditorModel>(store(), other_);
        otherRows_ = std::make_unique<NotebookRowsModel>(*otherEditor_);
    }

    NotebookStore& store() { return notebooks_.store(); }
    NotebookEditorModel& editor() { return *editor_; }
    NotebookRowsModel& rows() { return *rows_; }
    NotebookRowDrops& drops() { return rows_->drops(); }
    NotebookRowsModel& otherRows() { return *otherRows_; }
    UndoManager& undo() { return *undo_; }
    const std::shared_ptr<Notebook>& deploy() { return deploy_; }
    const std::shared_ptr<NotebookRow>& otherRow() { return otherRow_; }

    std::shared_ptr<Notebook> notebook(const std::string& name) {
        auto made = std::make_shared<Notebook>(name);
        store().insert(made);
        return made;
    }
    std::shared_ptr<NotebookRow> row(const std::shared_ptr<Notebook>& notebook,
                                     const std::string& text) {
        // A new row's order is the current row count, so rows are numbered 0, 1, 2… as they are
        // added.
        auto made = std::make_shared<NotebookRow>(static_cast<int64_t>(notebook->rows().size()),
                                                  text, NotebookRowType::note);
        store().insert(made);
        store().performChange([&] { made->setNotebook(notebook); });
        return made;
    }
    // The drag of the rows at `positions` as the list view starts it.
    std::unique_ptr<QMimeData> drag(NotebookRowsModel& model, std::initializer_list<int> rows) {
        QModelIndexList indexes;
        for (const int row : rows) {
            indexes.push_back(model.index(row));
        }
        // The model hands back a raw pointer that the caller owns, which the unique_ptr then
        // frees. It is null when the model gives no payload, as while editing.
        return std::unique_ptr<QMimeData>(model.mimeData(indexes));
    }
    bool drop(const QMimeData& data, int position) {
        // CopyAction, column 0 and an invalid parent make this a drop between rows at `position`,
        // as the list view performs it.
        return rows_->dropMimeData(&data, Qt::CopyAction, position, 0, {});
    }
    // The rows' texts, "r0 r3 r1 ", checking that the numbers follow the positions and that
    // the list model shows the same rows.
    std::string order() {
        std::string text;
        const auto rows = editor_->rows();
        // A mismatch here means the list model missed a store change.
        EXPECT_EQ(rows_->rowCount(), static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->itemOrder(), static_cast<int64_t>(i));
            text += rows[i]->text() + " ";
        }
        return text;
    }

  private:
    korvane::testing::TemporaryDirectory folder_;
    ApplicationNotebooks notebooks_;
    std::shared_ptr<UndoManager> undo_ = std::make_shared<UndoManager>();
    std::shared_ptr<Notebook> deploy_, other_;
    std::shared_ptr<NotebookRow> otherRow_;
    std::unique_ptr<NotebookEditorModel> editor_, otherEditor_;
    std::unique_ptr<NotebookRowsModel> rows_, otherRows_;
};

std::unique_ptr<QMimeData> textData(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// What a drag of History rows carries.
std::unique_ptr<QMimeData> historyData(const QStringList& commands) {
    auto data = textData(commands.join('\n'));
    data->setData(HistoryCopy::commandsMimeType,
                  QJsonDocument(QJsonArray::fromStringList(commands)).toJson());
    return data;
}

TEST(NotebookRowDragTest, PayloadIsTheRowsInDisplayOrderWithFilledTexts) {
    DropFixture f(3);
    EXPECT_EQ(f.rows().supportedDragActions(), Qt::CopyAction) << "a move deletes the source";
    EXPECT_EQ(f.rows().supportedDropActions(), Qt::CopyAction);
    // Dragging indices 2 then 0 yields "r0\nr2": the payload follows display order, not selection
    // order.
    const auto data = f.drag(f.rows(), {2, 0});
    EXPECT_EQ(data->text(), "r0\nr2");
    const std::string store = f.store().storeIdentifier();
    ASSERT_FALSE(store.empty());
    const auto rows = f.editor().rows();
    // The row payload is a JSON array of {rowID:{store,row},text} objects. The store identifier
    // lets a drop tell this store's rows from foreign ones.
    EXPECT_EQ(data->data(NotebookRowDrag::mimeType).toStdString(),
              R"([{"rowID":{"store":")" + store + R"(","row":")" + rows[0]->id() +
                  R"("},"text":"r0"},{"rowID":{"store":")" + store + R"(","row":")" +
                  rows[2]->id() + R"("},"text":"r2"}])");
    const auto decoded = NotebookRowDrag::decode(data->data(NotebookRowDrag::mimeType));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at(1), (NotebookRowDrag{{store, rows[2]->id()}, "r2"}));

    const auto other = f.drag(f.otherRows(), {0});
    EXPECT_EQ(other->text(), "ssh web1") << "placeholders filled";

    f.editor().setEditing(true);
    EXPECT_FALSE(f.rows().flags(f.rows().index(0)) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(f.drag(f.rows(), {0}), nullptr) << "no payload while editing";
    f.editor().setEditing(false);
    EXPECT_TRUE(f.rows().flags(f.rows().index(0)) & Qt::ItemIsDragEnabled);
    // Rows refuse drops while the root accepts them, so the view drops between rows rather than
    // onto one.
    EXPECT_FALSE(f.rows().flags(f.rows().index(0)) & Qt::ItemIsDropEnabled) << "between rows";
    EXPECT_TRUE(f.rows().flags({}) & Qt::ItemIsDropEnabled);
}

TEST(NotebookRowDropsTest, RowsOfThisNotebookMoveAsOneNamedStep) {
    struct Case {
        std::initializer_list<int> dragged;
        int position;
        std::string order;
        std::string name;
    };
    // Positions count in the list before the move. r3 at 1 lands before r1; r0 and r1 at 4 land
    // before r4; dragged as 1 and 0 at 5, they land at the end in display order. r4 at -1 stays
    // put, and no undo step is made. The step name is singular for one row and plural for several.
    const Case cases[] = {
        {{3}, 1, "r0 r3 r1 r2 r4 ", "Move Notebook Row"},
        {{0, 1}, 4, "r2 r3 r0 r1 r4 ", "Move Notebook Rows"},
        {{1, 0}, 5, "r2 r3 r4 r0 r1 ", "Move Notebook Rows"},
        {{4}, -1, "r0 r1 r2 r3 r4 ", ""},  // below the last row: where it already is
    };
    for (const auto& c : cases) {
        DropFixture f(5);
        const auto data = f.drag(f.rows(), c.dragged);
        f.drop(*data, c.position);
        EXPECT_EQ(f.order(), c.order);
        if (c.name.empty()) {
            EXPECT_FALSE(f.undo().canUndo());
            continue;
        }
        EXPECT_EQ(f.undo().undoActionName(), c.name);
        f.undo().undo();
        EXPECT_EQ(f.order(), "r0 r1 r2 r3 r4 ");
        EXPECT_FALSE(f.undo().canUndo()) << "one step";
    }

    // The position after the moved rows, for the texts that follow them.
    DropFixture f(5);
    const auto rows = f.editor().rows();
    // The duplicate r0 moves once. r0 and r1 end at 2 and 3, so the returned position is 4.
    EXPECT_EQ(f.drops().moveDroppedRows({rows[0], rows[1], rows[0]}, 4), 4);
    EXPECT_EQ(f.order(), "r2 r3 r0 r1 r4 ");
    // A row this notebook doesn't show is skipped, and the position comes back unchanged.
    EXPECT_EQ(f.drops().moveDroppedRows({f.otherRow()}, 2), 2) << "not shown: unchanged";
    // r4 goes to the end at index 4, so the returned position is 5.
    EXPECT_EQ(f.drops().moveDroppedRows({rows[4]}, 99), 5) << "clamped to the end";
}

TEST(NotebookRowDropsTest, OtherRowsHistoryCommandsAndTextsBecomeCommandRows) {
    DropFixture f(5);
    // A row dragged from another notebook: its filled text, as a command row.
    f.drop(*f.drag(f.otherRows(), {0}), 2);
    EXPECT_EQ(f.order(), "r0 r1 ssh web1 r2 r3 r4 ");
    const auto added = f.editor().rows()[2];
    EXPECT_EQ(added->type(), NotebookRowType::command);
    // A different id shows the dropped row is a new copy, not the dragged row moved over.
    EXPECT_NE(added->id(), f.otherRow()->id());
    EXPECT_EQ(f.undo().undoActionName(), "Add to Notebook");
    EXPECT_EQ(f.otherRow()->text(), "ssh {{host}}");
    EXPECT_EQ(f.otherRow()->notebook()->name(), "Other") << "the source is unchanged";
    EXPECT_EQ(f.otherRow()->type(), NotebookRowType::note);
    f.undo().undo();

    // Two History commands: two rows in one step.
    f.drop(*historyData({"git pull", "make\ntest"}), 1);
    EXPECT_EQ(f.order(), "r0 git pull make\ntest r1 r2 r3 r4 ");
    f.undo().undo();
    EXPECT_EQ(f.order(), "r0 r1 r2 r3 r4 ");

    // Plain text of several lines is one row, also while editing.
    f.editor().setEditing(true);
    // Without the History type the newline does not split the text, so it becomes a single row.
    f.drop(*textData("cd /srv\n./deploy.sh"), 0);
    EXPECT_EQ(f.order(), "cd /srv\n./deploy.sh r0 r1 r2 r3 r4 ");
    EXPECT_TRUE(f.editor().isEditing());
    f.undo().undo();
    f.editor().setEditing(false);

    // This notebook's row 4 and a text at 0: the move, then the text right after it.
    const std::vector<NotebookDropItem> mixed = {
        {NotebookRowID{f.store().storeIdentifier(), f.editor().rows()[4]->id()}, "r4"},
        {std::nullopt, "echo hi"}};
    EXPECT_TRUE(f.drops().insertDroppedItems(mixed, 0));
    EXPECT_EQ(f.order(), "r4 echo hi r0 r1 r2 r3 ");
    EXPECT_EQ(f.undo().undoActionName(), "Add to Notebook");
    f.undo().undo();
    EXPECT_EQ(f.order(), "r4 r0 r1 r2 r3 ");
    EXPECT_EQ(f.undo().undoActionName(), "Move Notebook Row");
    f.undo().undo();
    EXPECT_EQ(f.order(), "r0 r1 r2 r3 r4 ");
}

TEST(NotebookRowDropsTest, EmptyDropsEmptyNotebooksAndTrashedNotebooks) {
    DropFixture f(2);
    // Empty text, all-empty strings, and a History payload with only an empty command all return
    // false. None of them adds a row or an undo step.
    EXPECT_FALSE(f.drop(*textData(""), 1));
    EXPECT_FALSE(f.drops().dropStrings({"", ""}));
    EXPECT_FALSE(f.drop(*historyData({""}), 0));
    EXPECT_EQ(f.order(), "r0 r1 ");
    EXPECT_FALSE(f.undo().canUndo()) << "no step";

    DropFixture e(0);
    // The empty string is skipped and the two-space string becomes a row. "ls " plus "  " plus " "
    // gives the four trailing spaces.
    EXPECT_TRUE(e.drops().dropStrings({"ls", "", "  "}));
    EXPECT_EQ(e.order(), "ls    ") << "from 0, spaces kept";
    EXPECT_FALSE(e.editor().isEditing());
    EXPECT_EQ(e.undo().undoActionName(), "Add to Notebook");

    // Once the notebook is trashed, canDrop is false and every drop path returns false without
    // adding a row.
    e.store().performChange([&] { e.deploy()->moveToTrashOrDelete(e.store()); });
    const auto data = textData("pwd");
    EXPECT_FALSE(e.rows().canDropMimeData(data.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_FALSE(e.drop(*data, 0));
    EXPECT_FALSE(e.drops().dropStrings({"pwd"}));
    EXPECT_FALSE(e.drops().insertDroppedItems({{std::nullopt, "pwd"}}, 0));
    EXPECT_EQ(e.order(), "ls    ");
}

TEST(NotebookRowDropsTest, HostilePayloadsNeverMoveARow) {
    DropFixture f(5);
    const std::string store = f.store().storeIdentifier();
    const std::string row4 = f.editor().rows()[4]->id();
    // Builds one payload object by plain concatenation with no escaping, so each case's strings go
    // in byte for byte.
    const auto element = [](const std::string& store, const std::string& row,
                            const std::string& text) {
        return R"({"rowID":{"store":")" + store + R"(","row":")" + row + R"("},"text":")" + text +
               R"("})";
    };
    // Each payload names row 4 (or pretends to) and is dropped at 0 with "fallback" as its
    // plain text; `added` is the row it adds.
    struct Case {
        std::string name;
        std::string payload;
        std::string added;
    };
    // 2 << 20 is 2,097,152 characters of 'x', the "2 MiB" case.
    const std::string big = "[" + element(store, row4, std::string(2 << 20, 'x')) + "]";
    // Malformed payloads fall back to the plain text "fallback". These include unparseable JSON,
    // an oversized payload, a bare object instead of an array, wrong value types, missing or extra
    // keys, invalid UTF-8 and 100,000 levels of nesting. Well-formed entries naming no row of this
    // notebook are added with their own text: a foreign store, a notebook's id, another notebook's
    // row.
    const Case cases[] = {
        {"not JSON", "[{\"rowID\":", "fallback"},
        {"2 MiB", big, "fallback"},
        {"an object", element(store, row4, "r4"), "fallback"},
        {"text a number",
         R"([{"rowID":{"store":")" + store + R"(","row":")" + row4 + R"("},"text":4}])",
         "fallback"},
        {"rowID a string", R"([{"rowID":")" + row4 + R"(","text":"r4"}])", "fallback"},
        {"store a number", R"([{"rowID":{"store":1,"row":")" + row4 + R"("},"text":"r4"}])",
         "fallback"},
        {"no text", R"([{"rowID":{"store":")" + store + R"(","row":")" + row4 + R"("}}])",
         "fallback"},
        {"no store", R"([{"rowID":{"row":")" + row4 + R"("},"text":"r4"}])", "fallback"},
        {"extra key",
         R"([{"rowID":{"store":")" + store + R"(","row":")" + row4 +
             R"(","notebook":"x"},"text":"r4"}])",
         "fallback"},
        {"invalid UTF-8", "[" + element(store, row4, "\xff") + "]", "fallback"},
        {"nested deep", std::string(100'000, '[') + std::string(100'000, ']'), "fallback"},
        {"a foreign store", "[" + element("ANOTHER-STORE", row4, "from afar") + "]", "from afar"},
        {"a notebook's id", "[" + element(store, f.deploy()->id(), "a notebook") + "]",
         "a notebook"},
        {"another notebook's row", "[" + element(store, f.otherRow()->id(), "theirs") + "]",
         "theirs"},
    };
    for (const auto& c : cases) {
        const auto before = f.editor().rows();
        auto data = textData("fallback");
        data->setData(NotebookRowDrag::mimeType,
                      QByteArray(c.payload.data(), static_cast<qsizetype>(c.payload.size())));
        // Each drop at 0 adds exactly one row on top. The earlier rows must stay the same objects
        // in the same order.
        EXPECT_TRUE(f.drop(*data, 0)) << c.name;
        const auto after = f.editor().rows();
        ASSERT_EQ(after.size(), before.size() + 1) << c.name;
        EXPECT_EQ(after[0]->text(), c.added) << c.name;
        EXPECT_EQ(f.undo().undoActionName(), "Add to Notebook") << c.name;
        EXPECT_EQ(std::vector(after.begin() + 1, after.end()), before) << c.name;
        // Row 4 survives every case; no payload removes or moves it.
        EXPECT_NE(f.store().object<NotebookRow>(row4), nullptr);
    }
    // Neither the notebook's name nor Other's row changes, whatever the payload named.
    EXPECT_EQ(f.deploy()->name(), "Deploy");
    EXPECT_EQ(f.otherRow()->text(), "ssh {{host}}");
}

}  // namespace
