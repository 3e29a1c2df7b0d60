#pragma once
// A value to add or put, turned into its record when the script asked for the write. A write
// waits while another read-write transaction of its database runs; the record waits with it,
// so the write stores the value as it was when asked for (the script may change it meanwhile),
// and a value that cannot be cloned has thrown already, from the call that asked. Scripts only
// hand it back to "store_add" or "store_put": it has no methods.
//
// A record has the shape of its store: a store without a key path keeps a value that is no
// object whole, one with a key path never does. So it names the store it was made for (its
// database's file, its name and its key path as they were), and only that store takes it.

#include "runtime/core/NativeObject.h"
#include "runtime/io/indexeddb/IdbValue.h"

#include <string>
#include <utility>

namespace tolvan {

class IdbPreparedRecord : public NativeObject {
public:
    // Reference count 1, for the script wrapper to take over.
    IdbPreparedRecord(IdbRecord made, std::string databasePath, std::string storeName, std::string storeKeyPath)
        : record(std::move(made)), path(std::move(databasePath)), store(std::move(storeName)), keyPath(std::move(storeKeyPath))
    {
    }
    void ensureJsObject(JSContextRef context) override;

    bool madeFor(const std::string& databasePath, const std::string& storeName, const std::string& storeKeyPath) const
    {
        return path == databasePath && store == storeName && keyPath == storeKeyPath;
    }

    const IdbRecord record;
    const std::string path;
    const std::string store;
    const std::string keyPath;
};

} // namespace tolvan
