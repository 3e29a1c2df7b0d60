#pragma once
// One field of a reply model as a row: the reply key, the member it fills and, for a field
// of a nested dictionary, the key that holds that dictionary. A model reads a reply by
// walking its rows, so every model reads the same way: a value member takes the value as it
// came (null when missing), a flag the truth test of NBValue, a text the value's text form.

#include "platform/PlistValue.h"
#include "platformsdk/core/NBValue.h"

#include <span>
#include <string>
#include <type_traits>
#include <variant>

namespace tolvan {

template<typename Model>
class NBReplyField {
public:
    using Value = PlistValue Model::*;
    using Flag = bool Model::*;
    using Text = std::string Model::*;

    NBReplyField(const char* key, Value member, const char* within = nullptr)
        : key_(key), within_(within), member_(member)
    {
    }
    NBReplyField(const char* key, Flag member, const char* within = nullptr)
        : key_(key), within_(within), member_(member)
    {
    }
    NBReplyField(const char* key, Text member, const char* within = nullptr)
        : key_(key), within_(within), member_(member)
    {
    }

    // A model with every row read from `dic`; a reply that is not a dictionary fills nothing.
    static Model read(const PlistValue& dic, std::span<const NBReplyField> fields)
    {
        Model model;
        for (const NBReplyField& field : fields)
            field.readInto(model, dic);
        return model;
    }

private:
    void readInto(Model& model, const PlistValue& dic) const
    {
        PlistValue value = within_ ? NBValue::get(NBValue::get(dic, within_), key_) : NBValue::get(dic, key_);
        std::visit(
            [&](auto member) {
                using Member = std::remove_reference_t<decltype(model.*member)>;
                if constexpr (std::is_same_v<Member, bool>)
                    model.*member = NBValue::boolValue(value);
                else if constexpr (std::is_same_v<Member, std::string>)
                    model.*member = NBValue::textValue(value);
                else
                    model.*member = std::move(value);
            },
            member_);
    }

    const char* key_;
    const char* within_;
    std::variant<Value, Flag, Text> member_;
};

} // namespace tolvan
