#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>

#include "KorvaneKit/insights/ProgramTrends.h"

namespace korvane {

// The Top Programs card: the period's most-used programs with their use per bucket, their
// commands and their share of all commands.
class TopProgramsCardModel {
    Q_DECLARE_TR_FUNCTIONS(TopProgramsCardModel)

  public:
    // `totalCommands`: the commands of the whole period, none when the summary is missing.
    TopProgramsCardModel(std::optional<ProgramTrends> trends, std::optional<int64_t> totalCommands,
                         Calendar calendar)
        : trends_(std::move(trends)),
          totalCommands_(totalCommands),
          calendar_(std::move(calendar)) {}

    const std::optional<ProgramTrends>& trends() const { return trends_; }
    bool isLoaded() const { return trends_.has_value(); }
    bool isEmpty() const { return trends_ && trends_->programs.empty(); }

    // "Most-used programs and their use per week"; none without trends.
    std::optional<QString> subtitle() const;
    // The period's commands when known, else the listed programs' total; at least 1.
    double shareBase() const;
    // "43%" of the share base.
    QString share(const ProgramTrends::Program& program) const;
    // The labels of the first and the last bucket (the last only with two or more buckets).
    std::pair<std::optional<QString>, std::optional<QString>> trendRange() const;
    // One bucket's label: the year, the month (with its year when the buckets span two
    // years or more), or the month and day.
    QString trendLabel(Date bucket, bool singleYear) const;
    // Whether every bucket falls in one calendar year.
    bool singleYear() const;

  private:
    std::optional<ProgramTrends> trends_;
    std::optional<int64_t> totalCommands_;
    Calendar calendar_;
};

}  // namespace korvane
