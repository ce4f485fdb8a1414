#pragma once

#include <QObject>
#include <QString>

#include "Korvane/support/TipsStore.h"

namespace korvane {

// The hint at the top of the Placeholders inspector that explains the placeholder syntax.
// It shows until the user closes it; then it is gone for good in every window (kept in the
// tips store; without one, until the application quits).
class PlaceholderTip : public QObject {
    Q_OBJECT

  public:
    // The tips store's parameter that retires the hint (1) once it was closed.
    static constexpr const char* invalidatedKey = "PlaceholdersView.PlaceholderTip.invalidated";

    // `tips` may be null; it must outlive the tip.
    explicit PlaceholderTip(TipsStore* tips, QObject* parent = nullptr);
    ~PlaceholderTip() override;

    static QString title();
    static QString message();

    bool isShown() const;
    // The close button: retired, and every open hint goes away.
    void close();

    // Forgets a closing that only this process remembers (tests).
    static void resetClosedThisRun();

  signals:
    void shownChanged();

  private:
    TipsStore* tips_;
};

}  // namespace korvane
