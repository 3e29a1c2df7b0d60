#include "runtime/io/indexeddb/IdbPreparedRecord.h"

#include "runtime/core/ScriptBinding.h"

namespace tolvan {
namespace {

// Made only by the database's "store_record"; no constructor on any script object.
const ScriptClass preparedRecordClass = {.name = "IdbPreparedRecord"};

} // namespace

void IdbPreparedRecord::ensureJsObject(JSContextRef context) { createJsObject(context, preparedRecordClass, this); }

} // namespace tolvan
