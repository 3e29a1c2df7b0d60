#pragma once
// The script classes of the batched GL path: BatchObject (no methods, made only by
// nativeCreateBatchObj) and GLBatch (constructible, 22 methods: the flush, the batch objects,
// the direct buffer bind, the queries that need an answer at once, and context registration).

#include "runtime/core/ScriptBinding.h"

#include <span>

namespace tolvan {

struct ScriptRegistration;

extern const ScriptClass batchObjectScriptClass;
extern const ScriptClass glBatchScriptClass;

// BatchObject then GLBatch, as the rows that put them on tolvan_native after the WebGL classes.
std::span<const ScriptRegistration> glBatchScriptRegistrations();

} // namespace tolvan
