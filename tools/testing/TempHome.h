#pragma once
// A temporary app data home for one test: TOLVAN_HOME points at a fresh folder for the
// fixture's life, and the folder is removed afterwards.

#include <string>

namespace tolvan::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    // A path inside the home.
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

} // namespace tolvan::test
