/*
 * Shows the welcome page and, when animated, fades its four pieces in once, on the first show. The
 * constructor hides each piece behind a zero-opacity effect, so its space stays reserved.
 * showEvent starts the fades: the icon and name together, then the wave and greeting after a
 * delay. Each fade removes its effect when it ends.
 */
#include "Korvane/onboarding/views/HelloWizardStepView.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include "Korvane/onboarding/views/WizardPieces.h"

namespace korvane {

HelloWizardStepView::HelloWizardStepView(bool animated, QWidget* parent)
    : QWidget(parent), animated_(animated) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    icon_ = wizard::applicationIcon(this);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    // The product name is never translated.
    name_ = wizard::centredText(QStringLiteral("Korvane"), 48, QFont::DemiBold, true, this);
    layout->addWidget(name_);
    wave_ = wizard::centredText(QStringLiteral("👋"), 32, QFont::Normal, false, this);
    wave_->setContentsMargins(0, 12, 0, 0);
    layout->addWidget(wave_);
    //: Greeting on the first page of the first-run wizard
    greeting_ = wizard::centredText(tr("Thank you for installing Korvane!"), 15, QFont::Normal,
                                    false, this);
    greeting_->setContentsMargins(0, 12, 0, 0);
    layout->addWidget(greeting_);
    layout->addStretch(1);
    // Unanimated pages get no effects, so fadeIn finds nothing and the labels are drawn at full
    // opacity from the start.
    if (animated_) {
        // Held back until the page is on screen; their places stay reserved so that nothing
        // moves when they appear.
        for (QWidget* widget : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(name_),
                                static_cast<QWidget*>(wave_), static_cast<QWidget*>(greeting_)}) {
            auto* effect = new QGraphicsOpacityEffect(widget);
            effect->setOpacity(0.0);
            widget->setGraphicsEffect(effect);
        }
    }
}

void HelloWizardStepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // shown_ makes the fade happen once. Showing the page again, after going back to it, leaves
    // the pieces as they are.
    if (shown_ || !animated_) {
        return;
    }
    shown_ = true;
    fadeIn(icon_, fadeMilliseconds);
    fadeIn(name_, fadeMilliseconds);
    // The greeting starts at 200 ms and lasts 350 ms, so it ends at 550 ms, before the 700 ms fade
    // of the icon and name. The context object `this` drops the call if the page is destroyed
    // first.
    QTimer::singleShot(greetingDelayMilliseconds, this, [this] {
        fadeIn(wave_, greetingFadeMilliseconds);
        fadeIn(greeting_, greetingFadeMilliseconds);
    });
}

void HelloWizardStepView::fadeIn(QWidget* widget, int duration) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    // No effect means there is nothing to animate: the widget is unanimated or its fade already
    // ended.
    if (effect == nullptr) {
        return;
    }
    // Parented to the widget and started with DeleteWhenStopped, so the animation deletes itself
    // once it finishes.
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(duration);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // A finished fade leaves the widget drawn directly again.
    connect(animation, &QPropertyAnimation::finished, widget,
            [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace korvane
