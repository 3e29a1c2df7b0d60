#pragma once
// Names for files in the tmp root ("tmp_" + a counter, the seconds and microseconds of the
// time of day, + a suffix), for downloads and canvas exports. Nothing is created on disk.

#include <string>

namespace tolvan {

// Either out argument may be null. Without roots the disk path is empty.
void makeTempFilePath(std::string* diskPath, std::string* virtualPath, const std::string& suffix);

} // namespace tolvan
