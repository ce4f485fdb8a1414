#pragma once

#include <QAbstractListModel>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Korvane/notebooks/NotebookEditorModel.h"
#include "Korvane/notebooks/NotebookRowDrops.h"
#include "Korvane/notebooks/NotebookRowPresentation.h"

namespace korvane {

// The notebook editor's rows as a list for a view with a delegate: one item per visible
// row, its presentation made when the row is drawn, so that rows off screen cost nothing.
class NotebookRowsModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { idRole = Qt::UserRole + 1, typeRole, textRole };

    explicit NotebookRowsModel(NotebookEditorModel& editor, QObject* parent = nullptr);

    NotebookEditorModel& editor() { return editor_; }
    std::shared_ptr<NotebookRow> rowAt(int row) const;
    int rowOf(const std::string& id) const;
    NotebookRowPresentation presentation(const QModelIndex& index) const;
    NotebookRowDrops& drops() { return drops_; }

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Drag and drop: rows are dragged while viewing; drops land between rows in both modes.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

  private:
    void reload();

    NotebookEditorModel& editor_;
    std::vector<std::shared_ptr<NotebookRow>> rows_;
    NotebookRowDrops drops_;
    // The presentations of the long rows read last, the latest first: reading a long note's
    // markup costs its length, and drawing, measuring and hit-testing a row each ask again.
    struct Presented {
        std::string id;
        std::optional<NotebookRowType> type;
        std::string text;
        std::map<std::string, std::string> placeholders;
        NotebookRowPresentation shown;
    };
    mutable std::deque<Presented> presented_;
};

}  // namespace korvane
