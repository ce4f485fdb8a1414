/*
 * Makes the links drawn in viewed rows clickable by filtering the mouse, move and tool tip events
 * of the list's viewport. targetAt lays the row's text out again as the delegate does, at the same
 * inset and width, and asks that layout for the anchor under the point; every handler goes through
 * it. A press remembers the target, and a release on the same target opens it. It opens either
 * straight through the opener or after a window-modal question, with at most one question open at
 * a time.
 */
#include "Korvane/notebooks/views/NotebookLinks.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>

#include "Korvane/notebooks/NotebookLink.h"
#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

namespace {

// A dynamic property that marks the question's Open button, so choseOpen can tell it from Cancel
// without keeping a pointer to it.
constexpr const char* opensProperty = "opensLink";

}  // namespace

NotebookLinks::NotebookLinks(QListView& list, NotebookRowsModel& rows,
                             NotebookRowDelegate& delegate, QObject* parent)
    : QObject(parent),
      list_(list),
      viewport_(list.viewport()),
      rows_(rows),
      delegate_(delegate),
      opener_(std::make_unique<DesktopUrlOpener>()) {
    // Mouse tracking makes the viewport send moves with no button held, which the hand cursor over
    // links needs.
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);
}

QString NotebookLinks::targetAt(const QPoint& position) const {
    // While editing, the rows are editors rather than delegate-drawn text, so no link is found.
    if (delegate_.isEditing()) {
        return {};
    }
    const QModelIndex index = list_.indexAt(position);
    if (!index.isValid()) {
        return {};
    }
    const NotebookRowPresentation shown = rows_.presentation(index);
    // Command rows carry no links.
    if (shown.type == NotebookRowType::command) {
        return {};
    }
    // The row's text laid out exactly as the delegate draws it.
    const int margin = NotebookRowDelegate::margin;
    // The same inset as the delegate's text area for a viewed row. Were margin 8, a row at (0, 0,
    // 400, 60) would give (8, 4, 384, 52), and a point in the margin would be on no link.
    const QRect area = list_.visualRect(index).adjusted(margin, margin / 2, -margin, -margin / 2);
    if (!area.contains(position)) {
        return {};
    }
    // The option carries the viewport's state, font and palette, the inputs the delegate builds
    // its documents from, so the layout here matches the one drawn.
    QStyleOptionViewItem option;
    option.initFrom(list_.viewport());
    option.font = list_.font();
    option.palette = list_.palette();
    const auto document = delegate_.document(shown, option, area.width());
    // anchorAt wants a point relative to the document, hence the shift by the area's corner. It
    // returns empty when the point is off any anchor.
    return document->documentLayout()->anchorAt(QPointF(position - area.topLeft()));
}

void NotebookLinks::open(const QString& target) {
    const QUrl url = NotebookLink::destination(target);
    // A target that yields no URL opens nothing.
    if (url.isEmpty()) {
        return;
    }
    if (NotebookLink::opensWithoutAsking(url)) {
        opener_->open(url);
        return;
    }
    // While a question is open, further clicks are dropped rather than stacking a second question.
    if (confirmation_) {
        return;
    }
    auto box = confirmationBox(url, list_.window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished fires however the box is closed. confirmation_ is cleared first, and the opener
    // runs only when the Open button was clicked.
    connect(box.get(), &QMessageBox::finished, this, [this, url, box = box.get()] {
        confirmation_.clear();
        if (choseOpen(*box)) {
            opener_->open(url);
        }
    });
    confirmation_ = box.get();
    // Ownership passes to Qt, and open() returns at once.
    box.release()->open();
}

std::unique_ptr<QMessageBox> NotebookLinks::confirmationBox(const QUrl& url, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(tr("Open Link"));
    box->setText(tr("Open this link?"));
    box->setInformativeText(NotebookLink::shownDestination(url));
    // The URL is the user's text: never read as markup, and selectable to be checked.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
    }
    QPushButton* open = box->addButton(tr("Open"), QMessageBox::AcceptRole);
    open->setProperty(opensProperty, true);
    // Cancel as the default means Enter alone never opens a link that needs confirming.
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    return box;
}

bool NotebookLinks::choseOpen(const QMessageBox& box) {
    // clickedButton is null when no button was clicked; that case and Cancel both read as not
    // chosen.
    const QAbstractButton* clicked = box.clickedButton();
    return clicked != nullptr && clicked->property(opensProperty).toBool();
}

bool NotebookLinks::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left press on a link is remembered. Any other press clears it, so a later
            // release opens nothing.
            pressed_ = mouse->button() == Qt::LeftButton ? targetAt(mouse->position().toPoint())
                                                         : QString();
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Taken and cleared before the check, so each press can open at most once.
            const QString target = pressed_;
            pressed_.clear();
            // A click: pressed and released on the same link.
            if (mouse->button() == Qt::LeftButton && !target.isEmpty() &&
                targetAt(mouse->position().toPoint()) == target) {
                open(target);
            }
            break;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (targetAt(mouse->position().toPoint()).isEmpty()) {
                viewport_->unsetCursor();
            } else {
                viewport_->setCursor(Qt::PointingHandCursor);
            }
            break;
        }
        case QEvent::ToolTip: {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QString target = targetAt(help->pos());
            if (target.isEmpty()) {
                break;
            }
            const QUrl url = NotebookLink::destination(target);
            // A target that yields no URL shows as written; otherwise the shown destination is
            // used, both as plain text.
            QToolTip::showText(
                help->globalPos(),
                plainToolTip(url.isEmpty() ? target : NotebookLink::shownDestination(url)),
                viewport_);
            // Returning true marks the event handled, so the view's own tool tip does not replace
            // this one.
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvane
