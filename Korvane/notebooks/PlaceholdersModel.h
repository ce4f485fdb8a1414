#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// The Placeholders inspector of one notebook: its placeholders that are not deleted, oldest
// first, renamed and given values keystroke by keystroke, added with a generated name and
// deleted, each addition and deletion one named undo step. Lives on the GUI thread.
class PlaceholdersModel : public QObject {
    Q_OBJECT

  public:
    // The user default that keeps the inspector open, for every notebook and window.
    static constexpr const char* inspectorKey = "notebook.inspector";

    PlaceholdersModel(NotebookStore& store, std::shared_ptr<Notebook> notebook,
                      QObject* parent = nullptr);

    NotebookStore& store() const { return store_; }
    const std::shared_ptr<Notebook>& notebook() const { return notebook_; }
    // Not trashed, by `created` ascending; equal dates keep the order they joined the notebook.
    std::vector<std::shared_ptr<Placeholder>> placeholders() const;
    std::shared_ptr<Placeholder> placeholder(const std::string& id) const;

    // "{{name}} → value", nothing trimmed.
    static QString header(const Placeholder& placeholder);

    // Written as typed: empty and repeated names are accepted.
    void setName(const std::string& id, const QString& name);
    void setValue(const std::string& id, const QString& value);
    // A new placeholder with a generated name and no value, as "Add Placeholder"; its id.
    std::string addPlaceholder();
    // A new placeholder named `name` with no value, also as "Add Placeholder"; its id.
    std::string addPlaceholder(const QString& name);
    // The names that the notebook's command rows use ("ssh {{user}}@{{host}}") and that no
    // placeholder of the notebook has yet, in the order of the rows, each once: what the
    // inspector offers to add with one click.
    QStringList missingNames() const;
    // Trashes the placeholder (it stays in the store), as "Delete Placeholder".
    void deletePlaceholder(const std::string& id);

    // "Placeholder" and the count of `names` plus 1, counted on while a name equals the
    // candidate after canonical (NFC) normalization, case included.
    static QString uniquePlaceholderName(const QStringList& names);

    static QString addActionName();
    static QString deleteActionName();

  signals:
    // Placeholders came or went (or changed places): the list is to be built again.
    void placeholdersChanged();
    // A name or value changed; the same placeholders are shown.
    void valuesChanged();
    // missingNames() changed (a row or a placeholder's name did).
    void missingNamesChanged();

  private:
    std::vector<std::string> shownIds() const;
    void react(const ChangeSet& changes);

    NotebookStore& store_;
    std::shared_ptr<Notebook> notebook_;
    std::vector<std::string> shown_;
    QStringList missing_;
    StoreObservation changes_;
};

}  // namespace korvane
