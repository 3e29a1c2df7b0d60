/*
 * Creates a unique folder, points TOLVAN_HOME at it, and undoes both on destruction.
 */
#include "tools/testing/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tolvan::test {

TempHome::TempHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvan-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable string.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // The flag tells a variable set to empty from an unset one.
    if (const char* old = std::getenv("TOLVAN_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("TOLVAN_HOME", path_.c_str(), 1);
}

TempHome::~TempHome()
{
    if (hadPrevious_)
        setenv("TOLVAN_HOME", previous_.c_str(), 1);
    else
        unsetenv("TOLVAN_HOME");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace tolvan::test
