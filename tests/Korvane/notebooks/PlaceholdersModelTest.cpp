/*
 * Tests PlaceholdersModel, which lists one notebook's placeholders from a NotebookStore, generates
 * names for new ones, adds and deletes them as named undo steps, and lists the {{names}} used by
 * the notebook's command rows that have no placeholder yet. PlaceholdersFixture builds an
 * ApplicationNotebooks in a temporary folder and waits for it to load. It inserts notebook
 * "Deploy", optionally attaches an UndoManager, and only then creates the model. Tests watch the
 * model through QSignalSpy on placeholdersChanged, valuesChanged and missingNamesChanged, and read
 * the store directly to see what a deletion or an undo left behind.
 */
#include "Korvane/notebooks/PlaceholdersModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "Korvane/notebooks/NotebookEditorModel.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// The inspector of notebook "Deploy" in a store in a temporary folder, with undo.
class PlaceholdersFixture {
  public:
    // Loading can complete later, so the store is polled until loaded. The undo manager is
    // attached before the model is built, so every model edit made in a test is recorded.
    explicit PlaceholdersFixture(bool withUndo = true) : notebooks_(folder_ / "data.store") {
        EXPECT_TRUE(korvane::testing::eventually([&] { return notebooks_.isLoaded(); }));
        notebook_ = std::make_shared<Notebook>("Deploy");
        store().insert(notebook_);
        if (withUndo) {
            store().setUndoManager(undo_);
        }
        model_ = std::make_unique<PlaceholdersModel>(store(), notebook_);
    }

    NotebookStore& store() { return notebooks_.store(); }
    PlaceholdersModel& model() { return *model_; }
    UndoManager& undo() { return *undo_; }
    const std::shared_ptr<Notebook>& notebook() { return notebook_; }

    // A placeholder made `age` seconds before a fixed moment.
    std::shared_ptr<Placeholder> add(const std::string& name, const std::string& value,
                                     int age = 0) {
        // Insertion, notebook link and creation date go into one store change. The date is
        // 1'000'000 − age seconds, so a larger age is older: age 2 lands at 999998 and sorts
        // before age 1 at 999999.
        auto placeholder = std::make_shared<Placeholder>(name, value);
        store().performChange([&] {
            store().insert(placeholder);
            placeholder->setNotebook(notebook_);
            placeholder->setCreated(Date(std::chrono::seconds(1'000'000 - age)));
        });
        return placeholder;
    }
    // The shown names, "a b ".
    std::string names() {
        // Each name is followed by one space, so an empty list yields "" and leading spaces stay
        // visible: a " host" after "host" reads "host  host ".
        std::string text;
        for (const auto& placeholder : model_->placeholders()) {
            text += placeholder->name() + " ";
        }
        return text;
    }

  private:
    korvane::testing::TemporaryDirectory folder_;
    ApplicationNotebooks notebooks_;
    std::shared_ptr<UndoManager> undo_ = std::make_shared<UndoManager>();
    std::shared_ptr<Notebook> notebook_;
    std::unique_ptr<PlaceholdersModel> model_;
};

// Per these cases, the number starts at the count of names plus one and steps up past exact,
// case-sensitive, untrimmed matches. {"host","Placeholder3","Placeholder4"} starts at 4, finds it
// taken and gives 5, while {"placeholder2"} starts at 2 and keeps it.
TEST(PlaceholdersModelTest, GeneratedNamesCountOnPastTakenOnes) {
    const struct {
        QStringList names;
        QString expected;
    } cases[] = {
        {{}, "Placeholder1"},
        {{"Placeholder1", "Placeholder2"}, "Placeholder3"},
        {{"Placeholder2"}, "Placeholder3"},
        // Case-sensitive, nothing trimmed.
        {{"placeholder2"}, "Placeholder2"},
        {{" Placeholder2"}, "Placeholder2"},
        {{"Placeholder2", "Placeholder3", "x"}, "Placeholder4"},
        {{"host", "Placeholder3", "Placeholder4"}, "Placeholder5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceholdersModel::uniquePlaceholderName(c.names), c.expected)
            << c.names.join(',').toStdString();
    }
}

TEST(PlaceholdersModelTest, AddingAndDeletingAreOneNamedUndoStepEach) {
    PlaceholdersFixture f;
    QSignalSpy changed(&f.model(), &PlaceholdersModel::placeholdersChanged);
    const std::string first = f.model().addPlaceholder();
    EXPECT_EQ(f.names(), "Placeholder1 ");
    EXPECT_EQ(f.model().placeholder(first)->value(), "");
    EXPECT_EQ(f.undo().undoActionName(), "Add Placeholder");
    EXPECT_EQ(changed.count(), 1);
    // Undoing an addition removes the placeholder from the store entirely, unlike a deletion,
    // which only marks it trashed.
    f.undo().undo();
    EXPECT_EQ(f.names(), "");
    EXPECT_EQ(f.store().object<Placeholder>(first), nullptr) << "gone from the store";
    f.undo().redo();
    EXPECT_EQ(f.names(), "Placeholder1 ");

    f.model().setName(first, "host");
    f.model().setValue(first, "web1");
    f.model().deletePlaceholder(first);
    EXPECT_EQ(f.names(), "");
    EXPECT_EQ(f.undo().undoActionName(), "Delete Placeholder");
    const auto trashed = f.store().object<Placeholder>(first);
    ASSERT_NE(trashed, nullptr) << "a deleted placeholder stays in the store";
    EXPECT_TRUE(trashed->trashed());
    // Undoing the deletion brings back the renamed placeholder with its edited value, not the
    // generated one.
    f.undo().undo();
    EXPECT_EQ(f.names(), "host ");
    EXPECT_EQ(f.model().placeholder(first)->value(), "web1");
}

// A trashed placeholder is neither counted nor taken. After the delete, the next add starts at 0 +
// 1 and gets Placeholder1. Later {Placeholder1, Placeholder3} starts at 3, finds it taken and
// gives Placeholder4.
TEST(PlaceholdersModelTest, TrashedPlaceholdersNeitherCountNorBlockANewName) {
    PlaceholdersFixture f;
    const std::string first = f.model().addPlaceholder();
    f.model().deletePlaceholder(first);
    f.model().addPlaceholder();
    EXPECT_EQ(f.names(), "Placeholder1 ");
    f.model().setName(f.model().addPlaceholder(), "Placeholder3");
    f.model().addPlaceholder();
    EXPECT_EQ(f.names(), "Placeholder1 Placeholder3 Placeholder4 ");
}

TEST(PlaceholdersModelTest, ShowsOldestFirstAndEditsWithoutAnUndoManager) {
    PlaceholdersFixture f(false);
    f.add("b", "2", 1);
    f.add("a", "1", 2);
    EXPECT_EQ(f.names(), "a b ");
    // Without an undo manager, adding and deleting still work. With {a, b} shown, numbering starts
    // at 3, giving Placeholder3.
    const std::string added = f.model().addPlaceholder();
    EXPECT_EQ(f.names(), "a b Placeholder3 ");
    f.model().deletePlaceholder(added);
    EXPECT_EQ(f.names(), "a b ");
}

TEST(PlaceholdersModelTest, AfterARenameToADuplicateTheOlderValueStillFills) {
    PlaceholdersFixture f;
    f.add("host", "old", 2);
    const auto newer = f.add("user", "new", 1);
    NotebookEditorModel editor(f.store(), f.notebook());
    QSignalSpy values(&f.model(), &PlaceholdersModel::valuesChanged);
    QSignalSpy changed(&f.model(), &PlaceholdersModel::placeholdersChanged);
    // The names are compared trimmed, so " host" collides with the older "host". The values map
    // keeps one "host" entry holding the older value, and only valuesChanged fires because the
    // same placeholders are still listed.
    f.model().setName(newer->id(), " host");
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(changed.count(), 0) << "the same placeholders are shown";
    EXPECT_EQ(f.names(), "host  host ");
    EXPECT_EQ(editor.placeholderValues(), (std::map<std::string, std::string>{{"host", "old"}}));
}

TEST(PlaceholdersModelTest, HeaderShowsNameAndValueUntrimmed) {
    // The header is "{{name}} → value", with name and value inserted as they are, spaces and tags
    // included.
    EXPECT_EQ(PlaceholdersModel::header(Placeholder(" host ", "web 1")), "{{ host }} → web 1");
    EXPECT_EQ(PlaceholdersModel::header(Placeholder("<b>x</b>", "")), "{{<b>x</b>}} → ");
}

TEST(PlaceholdersModelTest, IgnoresChangesOfOtherNotebooks) {
    PlaceholdersFixture f;
    auto other = std::make_shared<Notebook>("Other");
    f.store().insert(other);
    QSignalSpy values(&f.model(), &PlaceholdersModel::valuesChanged);
    QSignalSpy changed(&f.model(), &PlaceholdersModel::placeholdersChanged);
    auto placeholder = std::make_shared<Placeholder>("x", "");
    f.store().performChange([&] {
        f.store().insert(placeholder);
        placeholder->setNotebook(other);
    });
    // This setValue runs outside performChange, yet a placeholder of another notebook still
    // triggers neither signal.
    placeholder->setValue("y");
    EXPECT_EQ(values.count() + changed.count(), 0);
}

}  // namespace

// The names the commands use and no placeholder has: offered in row order, each once, gone
// once added (trimmed names count), back when the placeholder is deleted; notes offer none.
TEST(PlaceholdersModelTest, OffersTheNamesThatTheCommandsUseWithoutAPlaceholder) {
    PlaceholdersFixture f;
    // Each row is positioned at the notebook's current row count, so rows are appended in call
    // order.
    const auto row = [&](NotebookRowType type, const std::string& text) {
        f.store().performChange([&] {
            auto added = std::make_shared<NotebookRow>(
                static_cast<int64_t>(f.notebook()->rows().size()), text, type);
            f.store().insert(added);
            added->setNotebook(f.notebook());
        });
    };
    QSignalSpy changed(&f.model(), &PlaceholdersModel::missingNamesChanged);
    row(NotebookRowType::note, "Log in as {{admin}} first");
    row(NotebookRowType::command, "ssh {{user}}@{{host}} -p {{port}} uptime");
    row(NotebookRowType::command, "scp file {{ user }}@{{host}}:/tmp");
    f.add("port ", "22");
    // "{{ user }}" and "{{user}}" give one entry. "port" is covered by the trimmed "port ". The
    // note's "admin" is never offered, and the order follows first use across rows.
    EXPECT_EQ(f.model().missingNames(), (QStringList{"user", "host"}));
    EXPECT_GE(changed.count(), 1);

    // addPlaceholder with a name creates it under that name with an empty value, as one "Add
    // Placeholder" undo step.
    const std::string added = f.model().addPlaceholder("host");
    EXPECT_EQ(f.model().placeholder(added)->name(), "host");
    EXPECT_EQ(f.model().placeholder(added)->value(), "");
    EXPECT_EQ(f.undo().undoActionName(), PlaceholdersModel::addActionName().toStdString());
    EXPECT_EQ(f.model().missingNames(), (QStringList{"user"}));
    f.model().deletePlaceholder(added);
    EXPECT_EQ(f.model().missingNames(), (QStringList{"user", "host"}));
}
