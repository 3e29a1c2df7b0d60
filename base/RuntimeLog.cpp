/*
 * Sends log lines to standard error and, while enabled, to a log file. runtimeLog filters by the
 * threshold and jsConsoleLog does not; both end in writeLine, which feeds the two outputs. The
 * threshold, the file switch and the thread counter are atomics, while the file's path is a string
 * and needs pathMutex.
 */
#include "base/RuntimeLog.h"

#include "base/FileHelpers.h"
#include "base/TextBuffer.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/time.h>

namespace tolvan {
namespace {

std::atomic<int> threshold {int(LogLevel::Warning)};
std::atomic<bool> logFileEnabled {false};
std::atomic<int> threadCounter {0};
std::mutex pathMutex;
std::string logFile;

const char* const levelNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "ALWAYS"};
const char* const scriptLevelNames[] = {"JS:DEBUG", "JS:INFO", "JS:WARNING", "JS:ERROR"};

// Numbers a thread at its first log line and says goodbye when it ends.
struct ThreadNumber {
    int number = 0;
    ~ThreadNumber()
    {
        // A thread that never took a number ends silently.
        if (number)
            systemLogLine(number, "TolvanNative", "thread_destroyed");
    }
};
thread_local ThreadNumber threadNumber;

void writeLine(const char* name, const char* text)
{
    systemLogLine(currentThreadNumber(), name, text);
    writeLogFileLine(name, text);
}

} // namespace

const char* logLevelName(LogLevel level)
{
    int index = int(level);
    return index >= 0 && index <= 4 ? levelNames[index] : "UNKNOWN";
}

void runtimeLog(LogLevel level, const char* format, ...)
{
    // Compares plain integers, so a threshold of 5 drops even Always, which is 4. The test comes
    // before formatting, so a dropped message costs little.
    if (int(level) < threshold.load(std::memory_order_relaxed))
        return;
    TextBuffer message;
    va_list args;
    va_start(args, format);
    message.appendFormatV(format, args);
    va_end(args);
    writeLine(logLevelName(level), message.c_str());
}

void jsConsoleLog(int scriptLevel, const std::string& text)
{
    // The level indexes scriptLevelNames, so out-of-range values are pulled to the nearest end: 7
    // logs as "JS:ERROR".
    if (scriptLevel < 0)
        scriptLevel = 0;
    if (scriptLevel > 3)
        scriptLevel = 3;
    writeLine(scriptLevelNames[scriptLevel], text.c_str());
}

void setLogLevel(int level) { threshold = level; }

int logLevel() { return threshold; }

void systemLogLine(int number, const char* name, const char* text)
{
    fprintf(stderr, ":%d:%s:%s\n", number, name, text);
}

int currentThreadNumber()
{
    if (!threadNumber.number) {
        // The number is stored before the thread is announced, and the line goes straight to
        // systemLogLine: writeLine would ask for the number again and add the line to the log
        // file.
        threadNumber.number = ++threadCounter;
        systemLogLine(threadNumber.number, "TolvanNative", "thread_attached");
    }
    return threadNumber.number;
}

void setupLogFile(const std::string& workDirectory, bool debugMode, const std::string& logToFileOption)
{
    const std::string folder = workDirectory + "log";
    std::string path;
    bool enabled = false;
    if (debugMode) {
        makeDirectories(folder);
        time_t now = time(nullptr);
        tm local {};
        localtime_r(&now, &local);
        char stamp[32];
        strftime(stamp, sizeof stamp, "%Y%m%d_%H-%M-%S", &local);
        path = folder + "/" + stamp + "-" + "log.txt";
        enabled = true;
    } else if (logToFileOption == "true") {
        path = folder + "/" + "log.txt";
        enabled = true;
    }
    // The path is stored before the flag, so a thread that sees logging switched on finds a path
    // already set.
    std::lock_guard lock(pathMutex);
    logFile = path;
    logFileEnabled = enabled;
}

void writeLogFileLine(const char* name, const char* text)
{
    if (!logFileEnabled)
        return;
    // Copies the path so that the lock is not held during file work.
    std::string path;
    {
        std::lock_guard lock(pathMutex);
        path = logFile;
    }
    // The file is opened for appending and closed again for each line, so no line waits in a
    // buffer between calls. If it can't be opened, the line is dropped from the file.
    FILE* file = openFile(path.c_str(), "ab");
    if (!file)
        return;
    timeval now {};
    gettimeofday(&now, nullptr);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0; microseconds are cut to milliseconds, 123456 to
    // 123.
    fprintf(file, "[%04d-%02d-%02d %02d:%02d:%02d.%03d]%s:%s\n", local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_usec / 1000), name, text);
    fclose(file);
}

// The path stays, so logFilePath still answers it.
void disableLogFile() { logFileEnabled = false; }

std::string logFilePath()
{
    std::lock_guard lock(pathMutex);
    return logFile;
}

} // namespace tolvan
