#pragma once
// What the launch needs of the browser mode's entry-page loader (the DOM parser): start
// downloading the page named by "Entry" while the bootstrap runs, then go on with parsing
// and the page's scripts once the bootstrap is in place. The loader is installed by the
// document layer: the DOM document's loader, unless a factory installed through `setFactory`
// replaces it.

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class NativeContext;
class NativeObject;
class Network;

class EntryPageLoader {
public:
    using Factory = std::function<std::unique_ptr<EntryPageLoader>(NativeContext&, Network&)>;

    virtual ~EntryPageLoader() = default;
    virtual void loadEntryPage(const std::string& url) = 0;
    // The bootstrap is in place: parse the page and run its scripts now or when it arrives.
    virtual void run() = 0;
    // Stops loading; nothing the loader queued runs afterwards.
    virtual void stop() = 0;
    // The script object handed to scripts as tolvan_native.DomParser, or null.
    virtual NativeObject* scriptObject() { return nullptr; }

    static void setFactory(Factory factory);
    static std::unique_ptr<EntryPageLoader> create(NativeContext& context, Network& network);
};

} // namespace tolvan
