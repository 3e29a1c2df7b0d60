#pragma once
// How record fields become a store's columns. A field keeps its own name as its column,
// unless a column already holds a name that differs only in ASCII case (SQLite's names
// ignore case): then its column is the name, 0xFF and one digit per ASCII letter (1 for
// upper case), a name no other field maps to. Names from scripts are UTF-8, which never holds
// the byte 0xFF, so columns whose name begins with it are the store's own:
// - kKeyColumn: the key of a store without a key path (given beside the value);
// - kValueColumn: a value that is not an object with fields (a text, a number, an array,
//   a Date, bytes), kept whole;
// - kFieldsColumn: the fields past SQLite's column limit, kept together as one JSON object.
// A row reads back with its fields under their own names, the store's columns as members
// "\u0000key" and "\u0000value", and the fields of kFieldsColumn as members of the row.

#include <string>
#include <vector>

namespace tolvan {

inline constexpr char kReservedColumnMark = '\xFF';
inline const std::string kKeyColumn = "\xFFkey";
inline const std::string kValueColumn = "\xFFvalue";
inline const std::string kFieldsColumn = "\xFF" "fields";
// A BLOB that begins with this byte holds tagged JSON (IdbScriptValue.h); one without it,
// plain JSON as earlier versions wrote every structured value.
inline constexpr char kTaggedJsonMark = '\0';

bool isReservedColumn(const std::string& column);
// The column of `field` among the table's `columns` (which may not hold it yet). The store's
// own names map to themselves.
std::string columnForField(const std::vector<std::string>& columns, const std::string& field);
// The row member a column reads back as ("\u0000key" for kKeyColumn).
std::string memberForColumn(const std::string& column);

} // namespace tolvan
