#include "runtime/io/indexeddb/SqliteStatement.h"

#include "runtime/io/indexeddb/IdbColumns.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include <cmath>

namespace tolvan {

std::string quoteIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql)
{
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        failed_ = true;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::bind(int index, const IdbValue& value)
{
    if (!statement_)
        return;
    switch (value.kind) {
    case IdbValue::Kind::Text: bindText(index, value.text); break;
    case IdbValue::Kind::Number: sqlite3_bind_double(statement_, index, value.number); break;
    case IdbValue::Kind::Json: {
        std::string stored = kTaggedJsonMark + value.text;
        sqlite3_bind_blob64(statement_, index, stored.data(), stored.size(), SQLITE_TRANSIENT);
        break;
    }
    case IdbValue::Kind::Missing: sqlite3_bind_null(statement_, index); break;
    }
}

void SqliteStatement::bindText(int index, std::string_view text)
{
    if (statement_)
        sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

bool SqliteStatement::step()
{
    if (!statement_ || failed_)
        return false;
    int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW)
        return true;
    if (status != SQLITE_DONE)
        failed_ = true;
    return false;
}

bool SqliteStatement::run()
{
    while (step()) {
    }
    return !failed_;
}

int SqliteStatement::columnCount() const { return statement_ ? sqlite3_column_count(statement_) : 0; }

std::string SqliteStatement::columnName(int column) const
{
    const char* name = statement_ ? sqlite3_column_name(statement_, column) : nullptr;
    return name ? name : "";
}

std::string SqliteStatement::columnText(int column) const
{
    const unsigned char* text = statement_ ? sqlite3_column_text(statement_, column) : nullptr;
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(statement_, column))) : "";
}

int64_t SqliteStatement::columnInt(int column) const { return statement_ ? sqlite3_column_int64(statement_, column) : 0; }

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Passes plain JSON (as earlier versions stored it) on in the tagged form: an object key that
// begins with "\u0000" gets one more in front, so it is never taken for a tag.
struct PlainJsonAsTagged {
    JsonWriter& writer;

    bool Null() { return writer.Null(); }
    bool Bool(bool value) { return writer.Bool(value); }
    bool Int(int value) { return writer.Int(value); }
    bool Uint(unsigned value) { return writer.Uint(value); }
    bool Int64(int64_t value) { return writer.Int64(value); }
    bool Uint64(uint64_t value) { return writer.Uint64(value); }
    bool Double(double value) { return writer.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) { return writer.RawNumber(text, length, copy); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return writer.String(text, length, copy); }
    bool StartObject() { return writer.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy)
    {
        if (length == 0 || text[0] != '\0')
            return writer.Key(text, length, copy);
        std::string escaped = std::string(1, '\0') + std::string(text, length);
        return writer.Key(escaped.data(), rapidjson::SizeType(escaped.size()), true);
    }
    bool EndObject(rapidjson::SizeType count) { return writer.EndObject(count); }
    bool StartArray() { return writer.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return writer.EndArray(count); }
};

// A stored structured value, parsed again so that a damaged file cannot break the answer's
// JSON (it reads as null).
bool parseStored(const char* bytes, size_t length, rapidjson::Document& document)
{
    const bool tagged = length > 0 && bytes[0] == kTaggedJsonMark;
    if (tagged) {
        ++bytes;
        --length;
    }
    document.Parse<rapidjson::kParseFullPrecisionFlag>(bytes ? bytes : "null", bytes ? length : 4);
    return tagged;
}

void writeStored(const char* bytes, size_t length, JsonWriter& writer)
{
    rapidjson::Document document;
    const bool tagged = parseStored(bytes, length, document);
    if (document.HasParseError()) {
        writer.Null();
    } else if (tagged) {
        document.Accept(writer);
    } else {
        PlainJsonAsTagged escaper {writer};
        document.Accept(escaper);
    }
}

} // namespace

std::string SqliteStatement::rowJson() const
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    for (int column = 0; column < columnCount(); ++column) {
        int type = sqlite3_column_type(statement_, column);
        if (type == SQLITE_NULL)
            continue;
        const std::string name = columnName(column);
        const char* bytes = type == SQLITE_BLOB ? static_cast<const char*>(sqlite3_column_blob(statement_, column)) : nullptr;
        const size_t length = type == SQLITE_BLOB ? size_t(sqlite3_column_bytes(statement_, column)) : 0;
        if (name == kFieldsColumn && type == SQLITE_BLOB) {
            // The fields past the column limit, as members of the row.
            rapidjson::Document fields;
            parseStored(bytes, length, fields);
            if (!fields.HasParseError() && fields.IsObject()) {
                for (auto& member : fields.GetObject()) {
                    writer.Key(member.name.GetString(), member.name.GetStringLength());
                    member.value.Accept(writer);
                }
            }
            continue;
        }
        const std::string member = memberForColumn(name);
        writer.Key(member.data(), rapidjson::SizeType(member.size()));
        if (type == SQLITE_INTEGER) {
            writer.Int64(sqlite3_column_int64(statement_, column));
        } else if (type == SQLITE_FLOAT) {
            double number = sqlite3_column_double(statement_, column);
            // JSON has no infinities; this literal parses back to one.
            if (std::isinf(number))
                writer.RawValue(number > 0 ? "1e999" : "-1e999", number > 0 ? 5 : 6, rapidjson::kNumberType);
            else if (std::isnan(number))
                writer.Null();
            else
                writer.Double(number);
        } else if (type == SQLITE_TEXT) {
            std::string text = columnText(column);
            writer.String(text.data(), rapidjson::SizeType(text.size()));
        } else {
            writeStored(bytes, length, writer);
        }
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace tolvan
