#pragma once
// The runtime's logger. Every message goes to the system log (standard error here) as
// ":<thread number>:<level>:<text>" and, while a log file is set, is appended to it with a
// timestamp. Callable from any thread.

#include <string>

namespace tolvan {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3, Always = 4 };

const char* logLevelName(LogLevel level);

void runtimeLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Script console output: levels 0-3 ("JS:DEBUG" to "JS:ERROR"), never filtered.
void jsConsoleLog(int scriptLevel, const std::string& text);

// Messages below `level` are dropped (no bounds: 5 silences everything).
void setLogLevel(int level);
int logLevel();

void systemLogLine(int threadNumber, const char* name, const char* text);
// The calling thread's number, from 1 in the order threads first log.
int currentThreadNumber();

// Chooses the log file at launch: in debug mode <work>/log/<date>-log.txt (the folder is
// made), else <work>/log/log.txt when the option "logToFile" is exactly "true".
// `workDirectory` ends with "/".
void setupLogFile(const std::string& workDirectory, bool debugMode, const std::string& logToFileOption);
void writeLogFileLine(const char* name, const char* text);
void disableLogFile();
std::string logFilePath();

} // namespace tolvan
