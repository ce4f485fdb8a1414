/*
 * Builds a dashboard card as a title row with an icon, an optional elided subtitle and a body. The
 * body stacks four widgets in one layout: a busy indicator, the empty text, the failure text and
 * the content. `showState` alone decides which of them is visible. It shows the failure whenever
 * its text is non-empty and `dataState_` otherwise. Every setter that can change the outcome calls
 * it afterwards.
 */
#include "Korvane/insights/views/InsightCard.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Korvane/insights/views/ElidedLabel.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"

namespace korvane {

InsightCard::InsightCard(const QString& title, const QString& iconName, const QString& tintRole,
                         QWidget* parent)
    : InsightPanel(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* titleBlock = new QVBoxLayout();
    titleBlock->setSpacing(3);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto* icon = new QLabel(this);
    // A name the theme lacks gives a null icon, and the dot takes its place.
    const QIcon themeIcon = QIcon::fromTheme(iconName);
    if (!themeIcon.isNull()) {
        icon->setPixmap(themeIcon.pixmap(16, 16));
    } else {
        // Without an icon theme a tinted dot stands for the icon.
        icon->setText(QStringLiteral("●"));
        QPalette tinted = icon->palette();
        // The dot is tinted with the colour of the tint role given by the caller.
        tinted.setColor(QPalette::WindowText, roleColor(*this, tintRole));
        icon->setPalette(tinted);
    }
    titleRow->addWidget(icon);
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    titleRow->addWidget(title_, 1);
    titleBlock->addLayout(titleRow);
    // One line in the callout size; a column too narrow for it shortens it with "…" (the tool
    // tip holds it whole) rather than widening the card or growing it by a line beside its
    // neighbour.
    subtitle_ = new ElidedLabel(QString(), Qt::ElideRight, this);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    QFont callout = subtitle_->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    subtitle_->setFont(callout);
    // Ignored horizontally, so the subtitle's text never pushes the card wider.
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The subtitle stays hidden until `showState` finds content and a non-empty subtitle.
    subtitle_->hide();
    titleBlock->addWidget(subtitle_);
    column->addLayout(titleBlock);

    // Only the body of the current state is visible, so the card takes its height.
    body_ = new QVBoxLayout();
    body_->setContentsMargins(0, 0, 0, 0);
    auto* loading = new QWidget(this);
    loading->setMinimumHeight(120);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* progress = new QProgressBar(loading);
    // A range of 0 to 0 turns the bar into a busy indicator with no value.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumSize(80, 6);
    progress->setAccessibleName(tr("Loading"));
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    loading_ = loading;
    empty_ = new QLabel(this);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setMinimumHeight(60);
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    failure_ = new QLabel(this);
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setMinimumHeight(60);
    failure_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Text selectable, so that the system's reason can be copied into a search or a report.
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A blank placeholder, so `showState` and `setContent` always have a content widget to toggle
    // or replace.
    content_ = new QWidget(this);
    body_->addWidget(loading_);
    body_->addWidget(empty_);
    body_->addWidget(failure_);
    body_->addWidget(content_);
    column->addLayout(body_);
    // A new card starts in the loading state.
    showState();
}

void InsightCard::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    // The tool tip keeps the full text when the label elides it.
    setPlainToolTip(*subtitle_, subtitle);
    // Whether the subtitle shows depends on whether its text is empty.
    showState();
}

void InsightCard::setEmptyText(const QString& text) {
    // Only the text changes here, and whether the label shows does not depend on it, so
    // `showState` is not needed.
    empty_->setText(text);
}

void InsightCard::setContent(QWidget* content) {
    // The content passed in must not be null. The previous content, placeholder or not, is taken
    // out and deleted later. The new widget is appended as the last widget of the body, and
    // `showState` gives it the visibility of the current state.
    body_->removeWidget(content_);
    content_->deleteLater();
    content_ = content;
    content_->setParent(this);
    body_->addWidget(content_);
    showState();
}

void InsightCard::setState(bool isLoaded, bool isEmpty) {
    // (false, any) gives loading, (true, true) gives empty, and (true, false) gives content.
    dataState_ = !isLoaded ? State::loading : isEmpty ? State::empty : State::content;
    showState();
}

void InsightCard::setFailure(const std::optional<QString>& failure) {
    // None becomes an empty text, which clears the failure.
    failure_->setText(failure.value_or(QString()));
    showState();
}

void InsightCard::showState() {
    // A failure wins over any data state; clearing it brings back whatever `dataState_` holds.
    state_ = failure_->text().isEmpty() ? dataState_ : State::failed;
    loading_->setVisible(state_ == State::loading);
    empty_->setVisible(state_ == State::empty);
    failure_->setVisible(state_ == State::failed);
    content_->setVisible(state_ == State::content);
    // The subtitle shows only with content and only when it has text.
    subtitle_->setVisible(state_ == State::content && !subtitle_->text().isEmpty());
}

}  // namespace korvane
