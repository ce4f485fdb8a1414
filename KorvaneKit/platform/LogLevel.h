#pragma once

namespace korvane {

enum class LogLevel { debug, info, notice, error, fault };

// "debug", "info", "notice", "error", "fault"; "unknown" for any other value.
const char* logLevelName(LogLevel level);

}  // namespace korvane
