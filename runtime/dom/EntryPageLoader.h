#pragma once
// Browser mode's entry-page loader: the context's DomParser with its runtime host. It starts
// downloading the page named by "Entry" through the context's Network while the bootstrap
// runs, then goes on with parsing and the page's scripts once the bootstrap is in place. The
// DomParser is what scripts reach as tolvan_native.DomParser.

#include <string>

namespace tolvan {

class DomParser;
class NativeContext;
class NativeObject;
class Network;
class RuntimeDomParserHost;

class EntryPageLoader {
public:
    EntryPageLoader(NativeContext& context, Network& network);
    ~EntryPageLoader();
    EntryPageLoader(const EntryPageLoader&) = delete;
    EntryPageLoader& operator=(const EntryPageLoader&) = delete;

    void loadEntryPage(const std::string& url);
    // The bootstrap is in place: parse the page and run its scripts now or when it arrives.
    void run();
    // Stops loading; nothing the loader queued runs afterwards.
    void stop();
    // The script object handed to scripts as tolvan_native.DomParser.
    NativeObject* scriptObject();

private:
    DomParser* parser_;
    RuntimeDomParserHost* host_;
};

} // namespace tolvan
