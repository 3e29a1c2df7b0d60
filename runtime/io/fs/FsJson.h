#pragma once
// The JSON texts the file system answers with: compact, members in the order written,
// names and paths escaped as JSON strings.

#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class FsJson {
public:
    FsJson();
    ~FsJson();
    FsJson(const FsJson&) = delete;
    FsJson& operator=(const FsJson&) = delete;

    void startObject();
    void endObject();
    void startArray();
    void endArray();
    void string(const std::string& value);
    void member(const char* name, int64_t value);
    void member(const char* name, const std::string& value);
    // A JSON text written elsewhere, placed as one value.
    void raw(const std::string& json);

    std::string text() const;

private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

} // namespace tolvan
