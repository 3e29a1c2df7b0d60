#pragma once
// What the runtime asks about the machine it runs on.

#include <string>

namespace tolvan {

class SystemInfo {
public:
    // The OS version text, VERSION_ID of os-release (for example "12"); empty when unknown.
    static std::string osVersion();
    // The OS name, NAME of os-release (for example "Debian GNU/Linux"); "Linux" when unknown.
    static std::string osName();
    // The processor architecture as uname reports it (for example "x86_64", "aarch64").
    static std::string machineArch();
    // The host name, which stands for the device name.
    static std::string hostName();
    // Milliseconds since the kernel started this process, library loading included, in steps of
    // the kernel's clock tick (10 ms); negative when unknown.
    static double processAgeMs();
};

} // namespace tolvan
