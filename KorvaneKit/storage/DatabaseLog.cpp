#include "KorvaneKit/storage/DatabaseLog.h"

namespace korvane {

const Logger& databaseLog() {
    static const Logger logger(Logger::korvaneSubsystem(), "Database");
    return logger;
}

}  // namespace korvane
