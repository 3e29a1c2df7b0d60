/*
 * Builds JSON by forwarding each call to a rapidjson writer whose output gathers in one buffer,
 * which text() copies out. Callers must pair starts with ends and write members only inside an
 * object.
 */
#include "runtime/io/fs/FsJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tolvan {

struct FsJson::Writer {
    // Declared before the writer, which is constructed on it.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer {buffer};
};

FsJson::FsJson() : writer_(std::make_unique<Writer>()) {}

// Defined here because unique_ptr needs the complete Writer to delete it.
FsJson::~FsJson() = default;

void FsJson::startObject() { writer_->writer.StartObject(); }

void FsJson::endObject() { writer_->writer.EndObject(); }

void FsJson::startArray() { writer_->writer.StartArray(); }

void FsJson::endArray() { writer_->writer.EndArray(); }

void FsJson::string(const std::string& value) { writer_->writer.String(value.data(), rapidjson::SizeType(value.size())); }

void FsJson::member(const char* name, int64_t value)
{
    writer_->writer.Key(name);
    writer_->writer.Int64(value);
}

void FsJson::member(const char* name, const std::string& value)
{
    writer_->writer.Key(name);
    string(value);
}

// Copied in unchecked, so it must already be valid JSON.
void FsJson::raw(const std::string& json) { writer_->writer.RawValue(json.data(), json.size(), rapidjson::kObjectType); }

std::string FsJson::text() const { return std::string(writer_->buffer.GetString(), writer_->buffer.GetSize()); }

} // namespace tolvan
