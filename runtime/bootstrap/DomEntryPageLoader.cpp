#include "runtime/bootstrap/DomEntryPageLoader.h"

#include "runtime/core/NativeContext.h"
#include "runtime/io/DomParser.h"
#include "runtime/io/RuntimeDomParserHost.h"

namespace tolvan {

DomEntryPageLoader::DomEntryPageLoader(NativeContext& context, Network& network)
{
    RuntimeDomParserHost::Runtime runtime;
    runtime.engine = [&context] { return context.scriptEngine(); };
    runtime.setPlayerState = [&context](int32_t state, const std::string& data) { context.setPlayerState(state, data); };
    auto host = std::make_unique<RuntimeDomParserHost>(network, std::move(runtime));
    host_ = host.get();
    parser_ = new DomParser(std::move(host));
    host_->attach(parser_->documentHandle());
}

DomEntryPageLoader::~DomEntryPageLoader()
{
    parser_->close();
    // Scripts may still hold the parser's wrapper; it goes when they let go.
    NativeObject::unref(parser_);
}

void DomEntryPageLoader::loadEntryPage(const std::string& url) { host_->loadEntryPage(url); }

void DomEntryPageLoader::run() { parser_->run(); }

void DomEntryPageLoader::stop() { parser_->close(); }

NativeObject* DomEntryPageLoader::scriptObject() { return parser_; }

} // namespace tolvan
