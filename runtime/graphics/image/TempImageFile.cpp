/*
 * Builds a unique name and reports it as a disk path and a script path that share the same file
 * name; either output may be null in the fallback, which creates no file.
 */
#include "runtime/graphics/image/TempImageFile.h"

#include "runtime/graphics/gl/GraphicsEnvironment.h"
#include "runtime/io/FileTool.h"

#include <sys/time.h>

namespace tolvan {

void makeTempImagePath(const std::string& suffix, std::string* filePath, std::string* scriptPath)
{
    if (const auto& make = graphicsEnvironment().makeTempFilePath) {
        make(suffix, filePath, scriptPath);
        return;
    }
    static int counter = 0;
    timeval now{};
    gettimeofday(&now, nullptr);
    // The counter keeps names apart when two calls see the same microsecond.
    const std::string name = "tmp_" + std::to_string(++counter) + std::to_string(long(now.tv_sec))
        + std::to_string(long(now.tv_usec)) + suffix;
    if (filePath)
        *filePath = FileTool::getWorkDirectory() + "tmp/" + name;
    if (scriptPath)
        *scriptPath = "tmp/" + name;
}

} // namespace tolvan
