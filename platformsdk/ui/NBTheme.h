#pragma once
// The SDK's one CSS theme (theme.css of the resource bundle), installed on the default
// screen the first time a screen needs it.

namespace tolvan {

class NBTheme {
public:
    static void install();
};

} // namespace tolvan
