/*
 * Backs one notebook's Placeholders inspector: it reads the notebook's visible placeholders and
 * rows, writes names, values, additions and trashing through the store, and turns the store's
 * change sets into three signals. The constructor records the shown ids and missing names as a
 * baseline, and only react() updates them afterwards, comparing each new reading against the last.
 * Additions and deletions run inside performNamedChange so each is one undo step, while setName
 * and setValue write to the placeholder directly, keystroke by keystroke.
 */
#include "Korvane/notebooks/PlaceholdersModel.h"

#include <algorithm>

#include "Korvane/notebooks/NamedChange.h"
#include "KorvaneKit/storage/NotebookPlaceholders.h"

namespace korvane {

PlaceholdersModel::PlaceholdersModel(NotebookStore& store, std::shared_ptr<Notebook> notebook,
                                     QObject* parent)
    : QObject(parent), store_(store), notebook_(std::move(notebook)) {
    // Both snapshots exist before the subscription below, so the very first change set already has
    // a baseline to compare against.
    shown_ = shownIds();
    missing_ = missingNames();
    changes_ = store_.observeChanges([this](const ChangeSet& changes) { react(changes); });
}

std::vector<std::shared_ptr<Placeholder>> PlaceholdersModel::placeholders() const {
    return notebook_->visiblePlaceholders();
}

std::shared_ptr<Placeholder> PlaceholdersModel::placeholder(const std::string& id) const {
    for (const auto& placeholder : notebook_->placeholders()) {
        if (placeholder->id() == id) {
            return placeholder;
        }
    }
    return nullptr;
}

std::vector<std::string> PlaceholdersModel::shownIds() const {
    std::vector<std::string> ids;
    for (const auto& placeholder : placeholders()) {
        ids.push_back(placeholder->id());
    }
    return ids;
}

// Whether the list is concerned depends on the notebook's own id, the ids shown before this change
// and every placeholder's id, trashed ones included. A touched row only refreshes missing names,
// since a command row's text is where names come from. For example, editing a row from "ssh
// {{user}}" to "ssh {{user}}@{{host}}" touches the row alone, so missingNamesChanged may fire but
// neither list signal does.
void PlaceholdersModel::react(const ChangeSet& changes) {
    // A placeholder joining or leaving the notebook also changes the notebook; an edit of a
    // name, value, date or trashed flag changes only the placeholder.
    const auto touched = [&changes](const std::string& id) {
        return changes.inserted.count(id) > 0 || changes.updated.count(id) > 0 ||
               changes.deleted.count(id) > 0;
    };
    bool concerned = touched(notebook_->id());
    // The old ids are checked as well, so a placeholder that no longer appears in
    // notebook_->placeholders() still counts as a change.
    for (const auto& id : shown_) {
        concerned = concerned || touched(id);
    }
    for (const auto& placeholder : notebook_->placeholders()) {
        concerned = concerned || touched(placeholder->id());
    }
    bool rowsChanged = false;
    for (const auto& row : notebook_->rows()) {
        rowsChanged = rowsChanged || touched(row->id());
    }
    if (concerned || rowsChanged) {
        // Missing names are recomputed only when something relevant was touched, and the signal
        // fires only when their content or order differs.
        if (auto missing = missingNames(); missing != missing_) {
            missing_ = std::move(missing);
            emit missingNamesChanged();
        }
    }
    if (!concerned) {
        return;
    }
    // The same ids in the same order mean only contents changed, which gives the lighter
    // valuesChanged. A trash, restore, addition or reordering rebuilds the list instead.
    auto ids = shownIds();
    if (ids != shown_) {
        shown_ = std::move(ids);
        emit placeholdersChanged();
    } else {
        emit valuesChanged();
    }
}

QString PlaceholdersModel::header(const Placeholder& placeholder) {
    return QStringLiteral("{{%1}} → %2")
        .arg(QString::fromStdString(placeholder.name()),
             QString::fromStdString(placeholder.value()));
}

void PlaceholdersModel::setName(const std::string& id, const QString& name) {
    if (const auto found = placeholder(id)) {
        found->setName(name.toStdString());
    }
}

void PlaceholdersModel::setValue(const std::string& id, const QString& value) {
    if (const auto found = placeholder(id)) {
        found->setValue(value.toStdString());
    }
}

QString PlaceholdersModel::addActionName() {
    //: Undo action name for adding a notebook placeholder; shown in the Edit menu as “Undo …”
    //: and “Redo …”
    return tr("Add Placeholder");
}

QString PlaceholdersModel::deleteActionName() {
    //: Undo action name for deleting a notebook placeholder; shown in the Edit menu as “Undo …”
    //: and “Redo …”
    return tr("Delete Placeholder");
}

// Placeholder names are trimmed with trimName before they go into the set. Each name a row uses is
// inserted into that same set, which both skips names a placeholder already has and reports a name
// shared by several rows once, at its first row. Per the header, a placeholder "user" with rows
// "ssh {{user}}@{{host}}" and "ping {{host}}" gives ["host"].
QStringList PlaceholdersModel::missingNames() const {
    std::set<std::string> named;
    for (const auto& placeholder : placeholders()) {
        named.insert(NotebookPlaceholders::trimName(placeholder->name()));
    }
    QStringList missing;
    for (const auto& row : notebook_->visibleRows()) {
        if (row->type() != NotebookRowType::command) {
            continue;
        }
        for (const auto& name : NotebookPlaceholders::names(row->text())) {
            if (named.insert(name).second) {
                missing.push_back(QString::fromStdString(name));
            }
        }
    }
    return missing;
}

// Only visible placeholders' names count, so a trashed placeholder's name can be generated again.
std::string PlaceholdersModel::addPlaceholder() {
    QStringList names;
    for (const auto& placeholder : placeholders()) {
        names.push_back(QString::fromStdString(placeholder->name()));
    }
    return addPlaceholder(uniquePlaceholderName(names));
}

std::string PlaceholdersModel::addPlaceholder(const QString& name) {
    auto placeholder = std::make_shared<Placeholder>(name.toStdString(), std::string());
    // Inserting and attaching to the notebook happen inside one named change, so a single undo
    // takes back both.
    performNamedChange(store_, addActionName(), [&] {
        store_.insert(placeholder);
        placeholder->setNotebook(notebook_);
    });
    return placeholder->id();
}

void PlaceholdersModel::deletePlaceholder(const std::string& id) {
    const auto found = placeholder(id);
    // An unknown or already trashed id returns before performNamedChange, so no undo step is
    // recorded for it.
    if (!found || found->trashed()) {
        return;
    }
    performNamedChange(store_, deleteActionName(), [&] { found->setTrashed(true); });
}

// Counting starts at the count plus one: ["Placeholder1", "Placeholder2"] tries "Placeholder3"
// first, and it is free. Only the taken names need NFC normalization, since every candidate is
// plain ASCII. The loop ends because `taken` is finite.
QString PlaceholdersModel::uniquePlaceholderName(const QStringList& names) {
    std::set<QString> taken;
    for (const auto& name : names) {
        taken.insert(name.normalized(QString::NormalizationForm_C));
    }
    for (qsizetype number = names.size() + 1;; ++number) {
        QString candidate = QStringLiteral("Placeholder%1").arg(number);
        if (taken.count(candidate) == 0) {
            return candidate;
        }
    }
}

}  // namespace korvane
