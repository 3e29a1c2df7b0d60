#pragma once
// A value to add or put, turned into its record when the script asked for the write. A write
// waits while another read-write transaction of its database runs; the record waits with it,
// so the write stores the value as it was when asked for (the script may change it meanwhile),
// and a value that cannot be cloned has thrown already, from the call that asked. Scripts only
// hand it back to "store_add" or "store_put": it has no methods.

#include "runtime/core/NativeObject.h"
#include "runtime/io/indexeddb/IdbValue.h"

#include <utility>

namespace tolvan {

class IdbPreparedRecord : public NativeObject {
public:
    // Reference count 1, for the script wrapper to take over.
    explicit IdbPreparedRecord(IdbRecord made) : record(std::move(made)) {}
    void ensureJsObject(JSContextRef context) override;

    const IdbRecord record;
};

} // namespace tolvan
