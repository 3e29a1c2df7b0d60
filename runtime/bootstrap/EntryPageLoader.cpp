#include "runtime/bootstrap/EntryPageLoader.h"

#include "runtime/bootstrap/DomEntryPageLoader.h"

namespace tolvan {
namespace {

EntryPageLoader::Factory& installedFactory()
{
    static EntryPageLoader::Factory factory;
    return factory;
}

} // namespace

void EntryPageLoader::setFactory(Factory factory) { installedFactory() = std::move(factory); }

std::unique_ptr<EntryPageLoader> EntryPageLoader::create(NativeContext& context, Network& network)
{
    // Without a factory of its own, browser mode loads the page into the DOM document.
    if (installedFactory())
        return installedFactory()(context, network);
    return std::make_unique<DomEntryPageLoader>(context, network);
}

} // namespace tolvan
