#pragma once
// Browser mode's entry-page loader: the context's DomParser with its runtime host. The page
// is requested through the context's Network at launch, parsed once the bootstrap is in
// place, and the DomParser is what scripts reach as tolvan_native.DomParser.

#include "runtime/bootstrap/EntryPageLoader.h"

namespace tolvan {

class DomParser;
class RuntimeDomParserHost;

class DomEntryPageLoader : public EntryPageLoader {
public:
    DomEntryPageLoader(NativeContext& context, Network& network);
    ~DomEntryPageLoader() override;

    void loadEntryPage(const std::string& url) override;
    void run() override;
    void stop() override;
    NativeObject* scriptObject() override;

private:
    DomParser* parser_;
    RuntimeDomParserHost* host_;
};

} // namespace tolvan
