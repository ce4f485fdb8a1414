#pragma once

#include <QObject>
#include <chrono>

#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The "copied" confirmation of a copy button: set by a copy and cleared 1.5 s after the copy
// that set it. A second copy while it is set neither restarts nor extends the period.
class CopyFeedback : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds duration{1500};

    explicit CopyFeedback(Clock& clock = Clock::system(), QObject* parent = nullptr);

    bool copied() const { return copied_; }
    // Records a copy: sets copied() and starts the period unless it is already set.
    void copiedNow();

  signals:
    void copiedChanged(bool copied);

  private:
    Clock& clock_;
    bool copied_ = false;
};

// The accessibility hint of a code block: its first 80 user-perceived characters (grapheme
// clusters, so an emoji or a letter with combining accents counts once), or the whole text.
QString codeBlockHint(const QString& text);

}  // namespace korvane
