#include "runtime/io/indexeddb/IdbColumns.h"

#include <algorithm>

namespace tolvan {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string caseColumn(const std::string& field)
{
    std::string column = field + kReservedColumnMark;
    for (char c : field) {
        if (c >= 'A' && c <= 'Z')
            column += '1';
        else if (c >= 'a' && c <= 'z')
            column += '0';
    }
    return column;
}

bool contains(const std::vector<std::string>& columns, const std::string& name)
{
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

} // namespace

bool isReservedColumn(const std::string& column) { return !column.empty() && column[0] == kReservedColumnMark; }

std::string columnForField(const std::vector<std::string>& columns, const std::string& field)
{
    if (isReservedColumn(field) || contains(columns, field))
        return field;
    std::string encoded = caseColumn(field);
    if (contains(columns, encoded))
        return encoded;
    for (const std::string& column : columns) {
        if (column.find(kReservedColumnMark) == std::string::npos && sameIgnoringAsciiCase(column, field))
            return encoded;
    }
    return field;
}

std::string memberForColumn(const std::string& column)
{
    if (isReservedColumn(column))
        return std::string(1, '\0') + column.substr(1);
    const size_t mark = column.rfind(kReservedColumnMark);
    return mark == std::string::npos ? column : column.substr(0, mark);
}

} // namespace tolvan
