#pragma once
// An extension object handed to a script by getExtension: it only names its extension. A new
// one is made for every call. Its script class follows its id.

#include "runtime/core/NativeObject.h"

#include <cstdint>

namespace tolvan {

class WebGLRenderingContext;

class WebGLExtension : public NativeObject {
public:
    WebGLExtension(WebGLRenderingContext* context, int32_t id) : context_(context), id_(id) {}
    void ensureJsObject(JSContextRef context) override;

    int32_t extensionId() const { return id_; }
    // The WebGL name, or null.
    const char* getExtensionName() const;

private:
    WebGLRenderingContext* context_; // not counted: the extension never reads through it
    int32_t id_;
};

} // namespace tolvan
