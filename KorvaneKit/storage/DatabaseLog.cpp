/*
 * Counts the live QuietSqliteLog objects of each thread, so they nest: active() stays true until
 * the last one on that thread is destroyed.
 */
#include "KorvaneKit/storage/DatabaseLog.h"

namespace korvane {
namespace {

thread_local int quietDepth = 0;

}  // namespace

QuietSqliteLog::QuietSqliteLog() {
    ++quietDepth;
}

QuietSqliteLog::~QuietSqliteLog() {
    --quietDepth;
}

bool QuietSqliteLog::active() {
    return quietDepth > 0;
}

const Logger& databaseLog() {
    static const Logger logger(Logger::korvaneSubsystem(), "Database");
    return logger;
}

}  // namespace korvane
