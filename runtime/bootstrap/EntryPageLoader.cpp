#include "runtime/bootstrap/EntryPageLoader.h"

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
    return installedFactory() ? installedFactory()(context, network) : nullptr;
}

} // namespace tolvan
