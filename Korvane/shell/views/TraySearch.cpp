/*
 * Puts a tray icon up and turns searches typed into its popup into application URLs.
 * TraySearchPopup turns a click on Open, or Return in the field, into openRequested with the text
 * taken from its VisibleTextEditing. TraySearch owns the menu, the popup and the icon, and turns
 * that signal into a "kovo" URL with a "search" query item that it hands to the deliver callback.
 * update() works out whether the icon is visible, both when the setting key changes and when the
 * tray watcher reports a tray, and emits shownChanged only when the answer flips.
 */
#include "Korvane/shell/views/TraySearch.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "Korvane/shared/views/Icons.h"
#include "KorvaneKit/platform/URLQuery.h"

namespace korvane {

TraySearchPopup::TraySearchPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint),
      field_(new QLineEdit(this)),
      editing_(new VisibleTextEditing(*field_)),
      open_(new QPushButton(tr("Open"), this)) {
    setFrameShape(QFrame::StyledPanel);
    // The width stays fixed at popupWidth (320), so showPopup only has to clamp for this width and
    // the height that adjustSize gives.
    setFixedWidth(popupWidth);
    auto* title = new QLabel(tr("Search Korvane"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    field_->setPlaceholderText(tr("Search history"));
    field_->setAccessibleName(tr("Search history"));
    field_->setClearButtonEnabled(true);
    open_->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(open_);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(field_);
    layout->addLayout(row);
    connect(open_, &QPushButton::clicked, this, [this] {
        // Out of the way of the window that shows the search.
        hide();
        emit openRequested(editing_->text());
    });
    // Return goes through the button's click, so both ways of opening a search run the same
    // lambda.
    connect(field_, &QLineEdit::returnPressed, open_, &QPushButton::click);
}

TraySearch::TraySearch(UserDefaults& defaults, std::function<bool()> trayAvailable,
                       std::function<void(const QString& url)> deliver, std::function<void()> quit,
                       QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      trayAvailable_(std::move(trayAvailable)),
      menu_(std::make_unique<QMenu>()),
      popup_(std::make_unique<TraySearchPopup>()) {
    icon_.setIcon(icons::application());
    icon_.setToolTip("Korvane");
    menu_->addAction(tr("Search Korvane…"), this, &TraySearch::showPopup);
    menu_->addSeparator();
    menu_->addAction(tr("Quit"), this, std::move(quit));
    icon_.setContextMenu(menu_.get());
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain activation opens the popup; context clicks get the menu and other
                // activation reasons are ignored.
                if (reason == QSystemTrayIcon::Trigger) {
                    showPopup();
                }
            });
    connect(popup_.get(), &TraySearchPopup::openRequested, this,
            [deliver = std::move(deliver)](const QString& text) {
                // The text goes as typed, even empty.
                deliver(QString::fromStdString(
                    urlWithQueryItems("kovo", {{"search", text.toStdString()}})));
            });
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        // Changes to any other key leave the icon as it is.
        if (key == settingKey) {
            update();
        }
    });
    connect(&trayWatcher_, &SystemTrayWatcher::appeared, this, &TraySearch::update);
    // Runs inside the constructor, where nothing can be connected yet, so a first shownChanged
    // reaches no one; isShown() still reflects it.
    update();
}

TraySearch::~TraySearch() {
    // Takes the menu off the icon before the members are destroyed.
    icon_.setContextMenu(nullptr);
}

void TraySearch::showPopup() {
    // Sizes the popup first, so the width and height used for clamping are current.
    popup_->adjustSize();
    QPoint anchor = icon_.geometry().isValid() ? icon_.geometry().bottomLeft() : QCursor::pos();
    if (const QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect available = screen->availableGeometry();
        // Example: available x from 0 to 1919, width 320, anchor x 1900 gives 1599. std::max keeps
        // the upper bound at or above the lower one when the popup is wider than the screen.
        anchor.setX(std::clamp(anchor.x(), available.left(),
                               std::max(available.left(), available.right() - popup_->width())));
        anchor.setY(std::clamp(anchor.y(), available.top(),
                               std::max(available.top(), available.bottom() - popup_->height())));
    }
    popup_->move(anchor);
    popup_->show();
    popup_->activateWindow();
    popup_->field()->setFocus(Qt::PopupFocusReason);
    // The last search stays for another look, selected, so that typing starts a new one.
    popup_->field()->selectAll();
}

void TraySearch::update() {
    // A missing setting counts as true.
    const bool shown = defaults_.boolValue(settingKey, true) && trayAvailable_();
    icon_.setVisible(shown);
    if (shown != shown_) {
        shown_ = shown;
        emit shownChanged(shown);
    }
}

}  // namespace korvane
