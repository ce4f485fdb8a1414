/*
 * Renders an InsightsSnapshot as an ordered JSON tree whose keys keep the order they are written
 * in here, so the printed text can be compared with a stored expectation. snapshotJson is the
 * entry point. Sections that may be absent go through optionalJson or listJson, which turn absence
 * into null, and activity and program trends are handed to activityJson and trendsJson. Dates pass
 * through dateJson and calendar units through unitName. Nothing here keeps state: each function
 * depends only on its argument.
 */
#pragma once

#include <time.h>

#include <nlohmann/json.hpp>
#include <string>

#include "KorvaneKit/insights/InsightsSnapshot.h"

// A readable JSON rendering of a snapshot, for comparing it with a checked-in expectation.
// Dates are UTC texts; heat cells without runs are left out.
namespace korvane::testing {

using Json = nlohmann::ordered_json;

// Converts the date to a time_t, splits it into UTC calendar fields with gmtime_r and formats them
// with second precision. For example, 0 seconds gives 1970-01-01T00:00:00Z. If secondsSince1970
// yields a fractional value, the cast truncates it, so dates within the same second render alike.
inline Json dateJson(Date date) {
    const time_t seconds = static_cast<time_t>(secondsSince1970(date));
    // Zero-initialised so every field has a defined value before gmtime_r fills it.
    struct tm fields = {};
    ::gmtime_r(&seconds, &fields);
    // The format yields 20 characters for a four-digit year, so 32 bytes leaves room for the
    // terminator.
    char text[32];
    ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// An absent date becomes JSON null, which keeps it distinct from a real date such as the epoch.
inline Json dateJson(const std::optional<Date>& date) {
    return date ? dateJson(*date) : Json(nullptr);
}

// Names each of the four calendar units as the expectation spells it. A value outside those cases
// falls out of the switch and renders as "?".
inline std::string unitName(CalendarComponent unit) {
    switch (unit) {
        case CalendarComponent::day:
            return "day";
        case CalendarComponent::weekOfYear:
            return "weekOfYear";
        case CalendarComponent::month:
            return "month";
        case CalendarComponent::year:
            return "year";
    }
    return "?";
}

// Renders a present value with the callback and an absent one as null. The callback's result is
// converted to Json on both branches of the conditional.
template <typename T, typename F>
Json optionalJson(const std::optional<T>& value, F render) {
    return value ? render(*value) : Json(nullptr);
}

// An absent list becomes null, while a present but empty one becomes [], so the expectation tells
// an omitted section from an empty result. Items keep the vector's order.
template <typename T, typename F>
Json listJson(const std::optional<std::vector<T>>& list, F render) {
    if (!list) {
        return nullptr;
    }
    Json array = Json::array();
    for (const auto& item : *list) {
        array.push_back(render(item));
    }
    return array;
}

inline Json activityJson(const InsightsActivity& activity) {
    // Each bucket carries its date range and the four outcome counts in a fixed key order.
    Json buckets = Json::array();
    for (const auto& b : activity.buckets) {
        buckets.push_back({{"start", dateJson(b.start)},
                           {"end", dateJson(b.end)},
                           {"succeeded", b.succeeded},
                           {"failed", b.failed},
                           {"interrupted", b.interrupted},
                           {"unknown", b.unknown}});
    }
    // Only cells with a nonzero count are written. heatmapCells below still records the size of
    // the whole grid, so a change in grid size shows even when every cell is empty.
    Json heat = Json::array();
    for (const auto& cell : activity.heatmap) {
        if (cell.count != 0) {
            heat.push_back({{"weekday", cell.weekday}, {"hour", cell.hour}, {"count", cell.count}});
        }
    }
    Json days = Json::array();
    for (const auto& day : activity.days) {
        days.push_back({{"day", dateJson(day.day)}, {"count", day.count}});
    }
    // The unit is written by name rather than as its enum value, so the text stays readable and
    // does not depend on the enumerators' numbering.
    return {{"unit", unitName(activity.unit)},
            {"buckets", buckets},
            {"heatmapCells", activity.heatmap.size()},
            {"heatmap", heat},
            {"days", days},
            {"firstDay", dateJson(activity.firstDay)},
            {"lastDay", dateJson(activity.lastDay)},
            {"activeDays", activity.activeDays},
            {"daysInRange", activity.daysInRange},
            {"longestStreak", activity.longestStreak},
            {"currentStreak", activity.currentStreak},
            {"busiestDay", dateJson(activity.busiestDay)},
            {"busiestDayCount", activity.busiestDayCount}};
}

// Bucket starts become UTC texts, and each program keeps its name, total and trend in the order
// the trends list them.
inline Json trendsJson(const ProgramTrends& trends) {
    Json buckets = Json::array();
    for (const auto& start : trends.buckets) {
        buckets.push_back(dateJson(start));
    }
    Json programs = Json::array();
    for (const auto& p : trends.programs) {
        programs.push_back({{"name", p.name}, {"total", p.total}, {"trend", p.trend}});
    }
    return {{"unit", unitName(trends.unit)}, {"buckets", buckets}, {"programs", programs}};
}

// Every top-level key is always present: absent sections appear as null rather than being dropped,
// so a section that goes missing changes the rendered text.
inline Json snapshotJson(const InsightsSnapshot& s) {
    return {
        {"computedAt", dateJson(s.computedAt)},
        {"summary",
         optionalJson(s.summary,
                      [](const InsightsSummary& v) -> Json {
                          // successRate and averageSeconds are derived by the summary itself and
                          // are each called twice, once to test and once to read. An empty result
                          // is written as null.
                          return {{"commands", v.commands},
                                  {"succeeded", v.succeeded},
                                  {"failed", v.failed},
                                  {"interrupted", v.interrupted},
                                  {"totalSeconds", v.totalSeconds},
                                  {"timedCommands", v.timedCommands},
                                  {"uniqueCommands", v.uniqueCommands},
                                  {"directories", v.directories},
                                  {"successRate",
                                   v.successRate() ? Json(*v.successRate()) : Json(nullptr)},
                                  {"averageSeconds",
                                   v.averageSeconds() ? Json(*v.averageSeconds()) : Json(nullptr)}};
                      })},
        {"activity", optionalJson(s.activity, activityJson)},
        {"exitCodes", listJson(s.exitCodes,
                               [](const ExitCodeCount& v) -> Json {
                                   return {{"code", v.code}, {"count", v.count}};
                               })},
        {"mostFailed", listJson(s.mostFailed,
                                [](const FailedCommand& v) -> Json {
                                    // successPercent is written beside fails and runs so both the
                                    // counts and the derived figure are compared.
                                    return {{"command", v.command},
                                            {"fails", v.fails},
                                            {"runs", v.runs},
                                            {"successPercent", v.successPercent()}};
                                })},
        {"slowest", listJson(s.slowest,
                             [](const SlowCommand& v) -> Json {
                                 return {{"command", v.command},
                                         {"averageSeconds", v.averageSeconds},
                                         {"maxSeconds", v.maxSeconds},
                                         {"runs", v.runs}};
                             })},
        {"timeByProgram", listJson(s.timeByProgram,
                                   [](const ProgramTime& v) -> Json {
                                       // totalSeconds and runs are written as stored; nothing is
                                       // rounded here.
                                       return {{"program", v.program},
                                               {"totalSeconds", v.totalSeconds},
                                               {"runs", v.runs}};
                                   })},
        {"corrections",
         listJson(s.corrections,
                  [](const Correction& v) -> Json {
                      return {{"failed", v.failed}, {"fixed", v.fixed}, {"times", v.times}};
                  })},
        {"programs", optionalJson(s.programs, trendsJson)},
        {"topDirectories", listJson(s.topDirectories,
                                    [](const DirectoryUsage& v) -> Json {
                                        return {{"path", v.path}, {"runs", v.runs}};
                                    })},
        {"hosts", listJson(s.hosts,
                           [](const NamedCount& v) -> Json {
                               // Hosts and shells share NamedCount and render with the same two
                               // keys.
                               return {{"name", v.name}, {"count", v.count}};
                           })},
        {"shells", listJson(s.shells,
                            [](const NamedCount& v) -> Json {
                                return {{"name", v.name}, {"count", v.count}};
                            })},
        {"newTools", listJson(s.newTools,
                              [](const NewTool& v) -> Json {
                                  // firstUsed passes through dateJson, so it appears as UTC text
                                  // like every other date.
                                  return {{"program", v.program},
                                          {"firstUsed", dateJson(v.firstUsed)},
                                          {"runs", v.runs}};
                              })},
    };
}

}  // namespace korvane::testing
