#include "StatsTestSupport.h"

#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tolvan::test {

StatsKeyPair::StatsKeyPair(const std::string& folder, const std::string& keyOption)
    : keyPath(folder + "/stats-key.pem")
{
    const std::string certificatePath = folder + "/stats-cert.der";
    const ShellCommand made = ShellCommand::run("openssl req -x509 -newkey " + keyOption + " -nodes -keyout '" + keyPath
                                                + "' -outform DER -out '" + certificatePath
                                                + "' -days 2 -subj /CN=stats-test 2>/dev/null");
    std::ifstream file(certificatePath, std::ios::binary);
    certificate.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (made.status != 0 || certificate.empty())
        throw std::runtime_error("openssl could not make a test key pair");
}

std::string StatsKeyPair::certificateHex() const { return toHex(certificate); }

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::vector<std::string> referenceCipher(const std::string& action, const std::string& keyText,
                                         const std::vector<std::string>& arguments)
{
    std::string command = "python3 '" + LocalServer::sourcePath("tools/statsserver/cache_cipher.py") + "' " + action
        + " '" + keyText + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    const ShellCommand run = ShellCommand::run(command);
    std::vector<std::string> lines;
    if (run.status != 0)
        return lines;
    size_t start = 0;
    for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.out.substr(start, end - start));
    return lines;
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void ScopedEnvironment::set(const std::string& name, const std::string& value)
{
    const char* previous = std::getenv(name.c_str());
    saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
}

} // namespace tolvan::test
