/*
 * Keeps one global pointer to the installed renderer, null until set, without owning it.
 */
#include "runtime/core/NativeRendererApi.h"

namespace tolvan {
namespace {

NativeRendererApi* installedRenderer = nullptr;

} // namespace

void setNativeRendererApi(NativeRendererApi* api) { installedRenderer = api; }

NativeRendererApi* nativeRendererApi() { return installedRenderer; }

} // namespace tolvan
