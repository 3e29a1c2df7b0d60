/*
 * Gives a test its own resources folder, found by the code under test through environment
 * variables, and runs the Python server script as a separate process to encode or decode text.
 */
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"

#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace tolvan::test {

const char* const kWireTable = "CaiTL5F3yXqBrIzEmxOj2D1woQGusW9nYVMg78*AH6KSNUhbZPdJ0@fRkpc4evtl";

SdkResources::SdkResources()
{
    char pattern[] = "/tmp/tolvan-sdk-resources-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a resources folder");
    path_ = pattern;
    // Copied before setenv, which may invalidate the pointer from getenv. Keeping the old value
    // lets these objects nest, provided the inner one is destroyed first.
    if (const char* previous = std::getenv("TOLVAN_RESOURCES"))
        previous_ = previous;
    setenv("TOLVAN_RESOURCES", path_.c_str(), 1);
    setenv("TOLVAN_PLATFORM_WIRE_TABLE", kWireTable, 1);
    setenv("TOLVAN_KEYCHAIN_STORE", "file", 1);
    // The stand-in servers speak plain http.
    setenv("TOLVAN_ALLOW_PLAIN_HTTP", "1", 1);
}

SdkResources::~SdkResources()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (previous_)
        setenv("TOLVAN_RESOURCES", previous_->c_str(), 1);
    else
        unsetenv("TOLVAN_RESOURCES");
}

void SdkResources::writeNBPlist(const PlistValue::Dict& values) const
{
    PlistValue(values).writeFile(path_ + "/NB.plist");
}

void SdkResources::makeChannelFolder(const std::optional<std::string>& entry) const
{
    std::string folder = path_ + "/NBAppInfo/Channel";
    std::filesystem::create_directories(folder);
    // The entry is the file's name; the text written inside is only filler.
    if (entry)
        std::ofstream(folder + "/" + *entry) << "channel";
}

std::optional<std::string> runServerCodec(const std::string& mode, const std::string& input)
{
    char inputPath[] = "/tmp/tolvan-codec-in-XXXXXX";
    int fd = mkstemp(inputPath);
    if (fd < 0)
        return std::nullopt;
    // A short write counts as failure, so the script never sees cut-off input.
    if (write(fd, input.data(), input.size()) != ssize_t(input.size())) {
        close(fd);
        unlink(inputPath);
        return std::nullopt;
    }
    close(fd);
    std::string command = "python3 '" + LocalServer::sourcePath("tools/platformserver/server.py") + "' " + mode
        + " < '" + inputPath + "'";
    const ShellCommand run = ShellCommand::run(command);
    // Removed before the status check, so both outcomes clean up the input file.
    unlink(inputPath);
    if (run.status != 0)
        return std::nullopt;
    return run.out;
}

} // namespace tolvan::test
