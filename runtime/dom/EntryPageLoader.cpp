/*
 * Builds the DomParser together with its host and passes the loader's calls to one or the other.
 * The parser takes ownership of the host, so the host is made first and learns its document only
 * afterwards, through attach; host_ is a plain pointer that is valid as long as the parser lives.
 */
#include "runtime/dom/EntryPageLoader.h"

#include "runtime/core/NativeContext.h"
#include "runtime/dom/DomParser.h"
#include "runtime/dom/RuntimeDomParserHost.h"

namespace tolvan {

EntryPageLoader::EntryPageLoader(NativeContext& context, Network& network)
{
    RuntimeDomParserHost::Runtime runtime;
    runtime.engine = [&context] { return context.scriptEngine(); };
    runtime.setPlayerState = [&context](int32_t state, const std::string& data) { context.setPlayerState(state, data); };
    auto host = std::make_unique<RuntimeDomParserHost>(network, std::move(runtime));
    host_ = host.get();
    parser_ = new DomParser(std::move(host));
    host_->attach(parser_->documentHandle());
}

EntryPageLoader::~EntryPageLoader()
{
    // Closing cannot be left to the release below, which need not destroy the parser.
    parser_->close();
    // Scripts may still hold the parser's wrapper; it goes when they let go.
    NativeObject::unref(parser_);
}

void EntryPageLoader::loadEntryPage(const std::string& url) { host_->loadEntryPage(url); }

void EntryPageLoader::run() { parser_->run(); }

void EntryPageLoader::stop() { parser_->close(); }

NativeObject* EntryPageLoader::scriptObject() { return parser_; }

} // namespace tolvan
