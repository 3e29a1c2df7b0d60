#pragma once
// Names for the image files that canvases write for scripts (toTempFilePathSync).

#include <string>

namespace tolvan {

// A fresh temporary file with `suffix`: the disk path to write and the path scripts use for
// it. The runtime context's maker serves when it is set, else the work directory's "tmp/".
void makeTempImagePath(const std::string& suffix, std::string* filePath, std::string* scriptPath);

} // namespace tolvan
