/*
 * Converts between libplist's node trees and PlistValue, and gives loose typed reads on top. Input
 * goes from readFile through parse to fromNode, which copies the tree recursively so that nothing
 * points into libplist's memory afterwards; output goes from writeFile through toXml to toNode.
 * Dates and nulls do not keep their type on the way: a date is read as a real number and a null is
 * written as an empty string.
 */
#include "platform/PlistValue.h"

#include "platform/AtomicFile.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace tolvan {
namespace {

// Lets a unique_ptr free a whole tree: plist_free on a root also releases its children, so only
// roots are held this way.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

PlistValue fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PlistValue(int64_t(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return PlistValue(std::string(text ? text : "", length));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return PlistValue(PlistValue::Data(bytes, bytes + length));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds and microseconds are joined into one real, so 10 and 500000 read as 10.5.
        return PlistValue(double(sec) + usec / 1e6);
    }
    case PLIST_ARRAY: {
        PlistValue::Array items;
        const uint32_t count = plist_array_get_size(node);
        items.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            items.push_back(fromNode(plist_array_get_item(node, i)));
        return PlistValue(std::move(items));
    }
    case PLIST_DICT: {
        PlistValue::Dict entries;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            // Both are reset on each round, because the end of the dictionary shows as a key left
            // null. The key is a copy the caller owns, hence the free below, while the item stays
            // part of the tree.
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!key)
                break;
            entries.emplace(key, fromNode(item));
            free(key);
        }
        free(iter);
        return PlistValue(std::move(entries));
    }
    default:
        return {};
    }
}

plist_t toNode(const PlistValue& value)
{
    switch (value.type()) {
    case PlistValue::Type::Null:
        return plist_new_string("");
    case PlistValue::Type::Bool:
        return plist_new_bool(value.toBool());
    case PlistValue::Type::Integer:
        return plist_new_uint(uint64_t(value.toInteger()));
    case PlistValue::Type::Real:
        return plist_new_real(value.toReal());
    case PlistValue::Type::String:
        return plist_new_string(value.string()->c_str());
    case PlistValue::Type::Data:
        return plist_new_data(reinterpret_cast<const char*>(value.data()->data()), value.data()->size());
    case PlistValue::Type::Array: {
        // Appending hands the child over to its parent, so freeing the root in toXml frees the
        // nested nodes too.
        plist_t node = plist_new_array();
        for (const auto& item : *value.array())
            plist_array_append_item(node, toNode(item));
        return node;
    }
    case PlistValue::Type::Dict: {
        plist_t node = plist_new_dict();
        for (const auto& [key, item] : *value.dict())
            plist_dict_set_item(node, key.c_str(), toNode(item));
        return node;
    }
    }
    return plist_new_string("");
}

} // namespace

// A string is true for the spellings listed or when it starts with a non-zero integer: "2x" reads
// as true, "0" and "on" as false. Null, data, arrays and dictionaries give the fallback; an
// unrecognised string does not.
bool PlistValue::toBool(bool fallback) const
{
    // type() is the variant's index cast to Type, so the std::get calls fit their cases only while
    // the enumerators and the variant's alternatives keep the same order.
    switch (type()) {
    case Type::Bool: return std::get<bool>(value_);
    case Type::Integer: return std::get<int64_t>(value_) != 0;
    case Type::Real: return std::get<double>(value_) != 0;
    case Type::String: {
        const auto& s = std::get<std::string>(value_);
        if (s == "YES" || s == "yes" || s == "true" || s == "TRUE" || s == "True")
            return true;
        return std::atoll(s.c_str()) != 0;
    }
    default: return fallback;
    }
}

// Reals lose their fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. Text that does not
// start with a number gives 0, not the fallback.
int64_t PlistValue::toInteger(int64_t fallback) const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(value_) ? 1 : 0;
    case Type::Integer: return std::get<int64_t>(value_);
    case Type::Real: return int64_t(std::get<double>(value_));
    case Type::String: return std::atoll(std::get<std::string>(value_).c_str());
    default: return fallback;
    }
}

double PlistValue::toReal(double fallback) const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(value_) ? 1 : 0;
    case Type::Integer: return double(std::get<int64_t>(value_));
    case Type::Real: return std::get<double>(value_);
    case Type::String: return std::atof(std::get<std::string>(value_).c_str());
    default: return fallback;
    }
}

std::string PlistValue::toString(std::string_view fallback) const
{
    switch (type()) {
    case Type::String: return std::get<std::string>(value_);
    case Type::Integer: return std::to_string(std::get<int64_t>(value_));
    case Type::Bool: return std::get<bool>(value_) ? "1" : "0";
    case Type::Real: {
        std::ostringstream out;
        // The stream's default precision keeps six significant digits, so 3.14159265 becomes
        // "3.14159".
        out << std::get<double>(value_);
        return out.str();
    }
    default: return std::string(fallback);
    }
}

const PlistValue* PlistValue::find(std::string_view key) const
{
    const Dict* entries = dict();
    if (!entries)
        return nullptr;
    auto it = entries->find(key);
    return it == entries->end() ? nullptr : &it->second;
}

PlistValue& PlistValue::operator[](std::string_view key)
{
    // A value of any other type, not just null, is replaced by an empty dictionary, so its earlier
    // content is lost. The reference returned below stays valid while other keys are added, as
    // std::map does not move its elements.
    if (!dict())
        value_ = Dict();
    Dict& entries = *dict();
    auto it = entries.find(key);
    if (it == entries.end())
        it = entries.emplace(std::string(key), PlistValue()).first;
    return it->second;
}

std::optional<PlistValue> PlistValue::parse(std::string_view bytes)
{
    // The length is passed to libplist as 32 bits, so larger input is refused before the cast
    // below could cut it short.
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    PlistPtr owner(root);
    return fromNode(root);
}

std::optional<PlistValue> PlistValue::readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return parse(content.str());
}

std::string PlistValue::toXml() const
{
    PlistPtr root(toNode(*this));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string text(xml ? xml : "", length);
    // libplist allocated this buffer, so its own function releases it, once the text has been
    // copied.
    plist_to_xml_free(xml);
    return text;
}

bool PlistValue::writeFile(const std::string& path) const
{
    return AtomicFile::write(path, toXml());
}

} // namespace tolvan
