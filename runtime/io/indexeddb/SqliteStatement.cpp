#include "runtime/io/indexeddb/SqliteStatement.h"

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
    case IdbValue::Kind::Json:
        sqlite3_bind_blob(statement_, index, value.text.data(), int(value.text.size()), SQLITE_TRANSIENT);
        break;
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

std::string SqliteStatement::rowJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (int column = 0; column < columnCount(); ++column) {
        int type = sqlite3_column_type(statement_, column);
        if (type == SQLITE_NULL)
            continue;
        std::string name = columnName(column);
        writer.Key(name.data(), rapidjson::SizeType(name.size()));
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
            // A structured value: written again from its parse, so a damaged file cannot
            // break the answer's JSON.
            const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
            rapidjson::Document document;
            document.Parse<rapidjson::kParseFullPrecisionFlag>(bytes ? bytes : "null", size_t(sqlite3_column_bytes(statement_, column)));
            if (document.HasParseError())
                writer.Null();
            else
                document.Accept(writer);
        }
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace tolvan
