#include "Korvane/shell/views/SearchPopupSheet.h"

#include <QHBoxLayout>

namespace korvane {

SearchPopupSheet::SearchPopupSheet(const QString& search, bool showHistorySearchHelp,
                                   QWidget* parent)
    : QDialog(parent, Qt::Sheet),
      //: Prompt of the search sheet's field
      bar_(new SearchBar(tr("Search…"), this)),
      editing_(new VisibleTextEditing(*bar_->lineEdit())),
      savedSearch_(search) {
    //: Title of the search sheet
    setWindowTitle(tr("Search"));
    setWindowModality(Qt::WindowModal);
    setMaximumSize(maximumSide, maximumSide);
    auto* layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignVCenter);
    editing_->setText(search);
    bar_->lineEdit()->setAccessibleName(tr("Search"));
    layout->addWidget(bar_, 1);
    if (showHistorySearchHelp) {
        help_ = new QToolButton(this);
        help_->setIcon(QIcon::fromTheme(QStringLiteral("help-contents")));
        help_->setText(QStringLiteral("?"));
        //: Tooltip and accessible name of the search sheet's help button
        help_->setToolTip(tr("Search Syntax Help"));
        help_->setAccessibleName(tr("Search Syntax Help"));
        connect(help_, &QToolButton::clicked, this, &SearchPopupSheet::helpRequested);
        layout->addWidget(help_);
    }
    // Connected after the first text, so that only the user's edits reach the search.
    connect(editing_, &VisibleTextEditing::textEdited, this, &SearchPopupSheet::searchEdited);
    connect(bar_->lineEdit(), &QLineEdit::returnPressed, this, &QDialog::accept);
    bar_->lineEdit()->setFocus();
}

void SearchPopupSheet::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (!visible) {
        return;
    }
    // Typing goes on after the text, as in the toolbar field; showing a dialog gives its
    // focus widget a tab focus, which would select the whole text.
    bar_->lineEdit()->setFocus();
    bar_->lineEdit()->deselect();
    bar_->lineEdit()->end(false);
}

void SearchPopupSheet::reject() {
    if (editing_->text() != savedSearch_) {
        editing_->setText(savedSearch_);
        emit searchEdited(savedSearch_);
    }
    QDialog::reject();
}

}  // namespace korvane
