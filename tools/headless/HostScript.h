#pragma once
// The headless runner's host of mini-game runtime objects, scripted by a JSON file
// (--host FILE.json) so that tests choose what the host answers:
//   {"answers": {"Login@": {"cmd": "success", "data": {"code": "c1"}}, ...},
//    "send": [{"frame": 3, "name": "RTGlobalEvent", "value": {"cmd": "ping", "id": 1}}, ...]}
// Each type under "answers" is served: every message of its objects is printed as
// "<type> <value>", and each object it makes is answered once with that command and data.
// Types the file does not name are left to the runtime's default answer. "send" messages go
// to the scripts at the given counted frame (values as JSON, sent as JSON text). Main thread.

#include <string>
#include <vector>

namespace tolvan {

class LogCapture;
class RuntimeFacade;

class HostScript {
public:
    // False with `error` set when the file cannot be read or is not such a script.
    bool load(const std::string& path, std::string& error);
    void registerHandlers(RuntimeFacade& facade, LogCapture& output) const;
    // Sends the messages due at this counted frame.
    void frame(RuntimeFacade& facade, int counted) const;

private:
    struct Answer {
        std::string type;
        std::string cmd;
        std::string dataJson;
    };
    struct Send {
        int frame = 0;
        std::string name;
        std::string valueJson;
    };
    std::vector<Answer> answers_;
    std::vector<Send> sends_;
};

} // namespace tolvan
