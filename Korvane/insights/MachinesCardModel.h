#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The machines-and-shells card: how the period's commands divide between hosts and between
// shells, each as a bar split in proportion and a chip per entry with its share.
class MachinesCardModel {
    Q_DECLARE_TR_FUNCTIONS(MachinesCardModel)

  public:
    // The height of a block's bar, and the spacing of its chips.
    static constexpr int barHeight = 14;
    static constexpr int chipSpacing = 12;

    struct Segment {
        QString name;   // as recorded
        QString label;  // as shown
        double fraction = 0;
        QString share;  // "75%"
        QString color;  // a colour role
    };

    // The colours of the entries of a block, entry i taking colour i modulo 8.
    static const std::vector<QString>& palette();

    MachinesCardModel(std::optional<std::vector<NamedCount>> hosts,
                      std::optional<std::vector<NamedCount>> shells)
        : hosts_(std::move(hosts)), shells_(std::move(shells)) {}

    static QString title();
    static QString emptyText();

    // Loaded once both lists are; never empty (the dashboard leaves the card out instead).
    bool isLoaded() const { return hosts_.has_value() && shells_.has_value(); }
    bool isEmpty() const { return false; }

    // The hosts block, then the shells block; a block only for a list with entries. Entries
    // whose labels are equal are one segment with their counts added.
    std::vector<std::vector<Segment>> blocks() const;

    // "mac-mini.local" reads "mac-mini"; the suffix is compared exactly.
    static QString hostLabel(const QString& name);
    // The last non-empty part between "/": "/usr/local/bin/fish/" reads "fish"; a name
    // without such a part stays whole.
    static QString shellLabel(const QString& name);

  private:
    std::optional<std::vector<NamedCount>> hosts_;
    std::optional<std::vector<NamedCount>> shells_;
};

}  // namespace korvane
