/*
 * Paints each notebook row as three stacked lines beside a document icon: a bold name, a preview,
 * then a small folder line. Rows are sized to exactly those three font heights plus margins.
 * Renaming goes through an InlineRenameField that reads and writes the notebook in the store by
 * id, so setEditorData and setModelData do nothing. The event filter cancels the field's draft on
 * Escape before the base class closes the editor, and updateEditorGeometry lays the field over the
 * painted name line.
 */
#include "Korvane/notebooks/views/NotebooksListDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "Korvane/notebooks/NotebooksListModel.h"
#include "Korvane/shared/OneLineText.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/InlineRenameField.h"

namespace korvane {

namespace {

// Space around the row content and between the icon and the text. paint, sizeHint and
// updateEditorGeometry share it, so the editor lines up with the drawn name.
constexpr int margin = 6;
constexpr int iconSize = 20;

// Takes the font by value and returns a bold copy; the caller's font is left as it was.
QFont boldFont(QFont font) {
    font.setBold(true);
    return font;
}

// Scales the size to 85%: 12 pt gives 10.2 pt. paint and sizeHint both use it, so the row height
// matches the folder line that is drawn.
QFont smallFont(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

}  // namespace

NotebooksListDelegate::NotebooksListDelegate(NotebookStore& store, QObject* parent)
    : QStyledItemDelegate(parent), store_(store) {}

void NotebooksListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // A copy of the option with its text and icon blanked, so the style draws only the row's
    // background and selection highlight. The content is drawn below by hand.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    // Falls back to the application style when the option carries no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    // On a selected row the text uses HighlightedText. The second and third lines use the same
    // colour at 70% and 50% alpha.
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = text;
    secondary.setAlphaF(0.7F);
    QColor tertiary = text;
    tertiary.setAlphaF(0.5F);

    // The content area is inset by margin on every side, and the text starts one margin right of
    // the icon. For a rect 300 wide at x 0, the area runs from 6 to 293, left is 6+20+6 = 32 and
    // width is 293-32 = 261.
    const QRect area = option.rect.adjusted(margin, margin, -margin, -margin);
    icons::document().paint(painter, QRect(area.left(), area.top(), iconSize, iconSize));
    const int left = area.left() + iconSize + margin;
    const int width = area.right() - left;

    // Fonts, pens and opacity change below; save and restore hand the painter back as the view
    // gave it.
    painter->save();
    const QFont name = boldFont(option.font);
    const QFontMetrics nameMetrics(name);
    painter->setFont(name);
    painter->setPen(text);
    int y = area.top();
    // Names and previews stay on their lines, whatever breaks or tabs another machine gave them.
    constexpr int oneLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // The display role's text, flattened to one line and elided at the right to the text width.
    painter->drawText(
        QRect(left, y, width, nameMetrics.height()), oneLine,
        nameMetrics.elidedText(oneLineText(index.data().toString()), Qt::ElideRight, width));
    // Each line moves y down by its own font's height. These are the same three heights that
    // sizeHint adds.
    y += nameMetrics.height();

    const QFontMetrics body(option.font);
    painter->setFont(option.font);
    painter->setPen(secondary);
    const QString preview = oneLineText(index.data(NotebooksListModel::previewRole).toString());
    painter->drawText(QRect(left, y, width, body.height()), oneLine,
                      body.elidedText(preview, Qt::ElideRight, width));
    y += body.height();

    const QFont small = smallFont(option.font);
    const QFontMetrics smallMetrics(small);
    painter->setFont(small);
    painter->setPen(tertiary);
    // A square icon as tall as the small text line, drawn at 60% opacity. Opacity is reset before
    // the text, so only the icon is faded.
    const int folderIcon = smallMetrics.height();
    painter->setOpacity(0.6);
    icons::folder().paint(painter, QRect(left, y, folderIcon, folderIcon));
    painter->setOpacity(1.0);
    // The location starts 4 px after the folder icon and is elided to the width that is left.
    painter->drawText(
        QRect(left + folderIcon + 4, y, width - folderIcon - 4, smallMetrics.height()), oneLine,
        smallMetrics.elidedText(
            oneLineText(index.data(NotebooksListModel::locationRole).toString()), Qt::ElideRight,
            width - folderIcon - 4));
    painter->restore();
}

// Height is the three line heights plus the top and bottom margins; the width of 200 is a fixed
// suggestion. The index is not used, which matches the list's uniform item sizes.
QSize NotebooksListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex&) const {
    const int height = QFontMetrics(boldFont(option.font)).height() +
                       QFontMetrics(option.font).height() +
                       QFontMetrics(smallFont(option.font)).height() + 2 * margin;
    return {200, height};
}

QWidget* NotebooksListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
    // The editor keeps the notebook id, not the index, and looks the notebook up on every read and
    // write. A notebook no longer in the store reads as empty text, and writes to it are skipped.
    const std::string id = index.data(NotebooksListModel::idRole).toString().toStdString();
    NotebookStore* store = &store_;
    auto* field = new InlineRenameField(
        tr("Notebook"),
        [store, id] {
            const auto notebook = store->object<Notebook>(id);
            return notebook ? QString::fromStdString(notebook->name()) : QString();
        },
        [store, id](const QString& name) {
            if (const auto notebook = store->object<Notebook>(id)) {
                notebook->setName(name.toStdString());
            }
        },
        parent);
    // Bold, like the painted name it covers.
    field->setFont(boldFont(field->font()));
    return field;
}

bool NotebooksListDelegate::eventFilter(QObject* editor, QEvent* event) {
    // The field commits when it loses the focus, which closing it takes away: Escape first
    // drops the draft.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Only rename fields are cancelled. The event still goes on to the base class, which
        // closes the editor on Escape.
        if (auto* field = qobject_cast<InlineRenameField*>(editor)) {
            field->model().cancel();
        }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

void NotebooksListDelegate::updateEditorGeometry(QWidget* editor,
                                                 const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    // Places the editor over the name line, one bold line plus 4 px tall and starting 2 px above
    // the content. For a rect at x 0 and 300 wide, x is 6+20+6-2 = 30 and the width is 300-18-20+2
    // = 264.
    const int height = QFontMetrics(boldFont(option.font)).height() + 4;
    editor->setGeometry(option.rect.left() + margin + iconSize + margin - 2,
                        option.rect.top() + margin - 2,
                        option.rect.width() - 3 * margin - iconSize + 2, height);
}

}  // namespace korvane
