#pragma once
// The native side of a script Image: its header (size, channels) and where its pixels come
// from (a file path or the encoded bytes of a data URL). Loading reads only the header, on a
// worker; pixels are decoded anew each time a texture is made from the image. Every image is
// registered by its id while it lives. Main thread only, apart from the worker's header read.

#include "base/ByteBuffer.h"
#include "runtime/core/NativeObject.h"

#include <cstdint>
#include <string>

namespace tolvan {

struct ScriptClass;

class Image : public NativeObject {
public:
    enum SourceKind : int32_t { SourceNone = 0, SourcePath = 1, SourceMemory = 2 };

    // Reference count 1, a new id, registered.
    static Image* create();
    ~Image() override;
    // Wrappers are made with the script class the canvas bindings set here.
    void ensureJsObject(JSContextRef context) override;
    static void setScriptClass(const ScriptClass* scriptClass);

    // http(s) sources are not for this object (the script layer downloads them first): ignored,
    // no event. Otherwise "onload" or "onerror" fires later on the script object.
    void loadByPath(const std::string& path);
    void loadByBase64(const std::string& text);
    void dispose();

    int32_t texture = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
    bool compressed = false;
    int32_t formatKey = 0;
    ByteBuffer encoded;
    std::string sourcePath;
    int32_t sourceKind = SourceNone;
    int32_t imageId = 0;
    bool complete = false;

    // For tests: the id the next image gets.
    static int32_t nextImageIdForTesting();

private:
    Image();
    struct LoadTask;
    void startLoad(LoadTask* task);
    static void finishLoad(void* task);
    void fire(bool success);
};

// GL enums of the image's format (GL_INVALID_VALUE without a format).
uint32_t internalFormatOf(const Image* image);
uint32_t formatOf(const Image* image);
uint32_t typeOf(const Image* image);
int32_t formatKeyOfComponents(int32_t components);

// The payload of the data URL, decoded, goes to the platform's picture store.
void saveDataUrlToPhotoAlbum(const std::string& name, const std::string& text);

} // namespace tolvan
