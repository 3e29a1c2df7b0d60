#include "runtime/io/indexeddb/IndexedDbBinding.h"

#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "runtime/core/NamedError.h"
#include "runtime/core/ObjectRef.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/io/indexeddb/IdbColumns.h"
#include "runtime/io/indexeddb/IdbPreparedRecord.h"
#include "runtime/io/indexeddb/IdbScriptValue.h"
#include "runtime/io/indexeddb/IndexedDB.h"
#include "runtime/io/indexeddb/IndexedDbFiles.h"

#include <cmath>
#include <memory>

namespace tolvan {
namespace {

// A key as the store compares it: texts and numbers as themselves, undefined as missing,
// anything else as its JSON text (which is no key).
IdbValue idbValueOf(JSContextRef context, JSValueRef value)
{
    switch (value ? JSValueGetType(context, value) : kJSTypeUndefined) {
    case kJSTypeUndefined: return {};
    case kJSTypeString: return IdbValue::makeText(jsValueToStdString(context, value));
    case kJSTypeNumber: {
        double number = jsValueToNumber(context, value);
        return std::isnan(number) ? IdbValue::makeJson("null") : IdbValue::makeNumber(number);
    }
    default: break;
    }
    JSValueRef exception = nullptr;
    JSStringRef json = JSValueCreateJSONString(context, value, 0, &exception);
    if (!json)
        return {};
    std::string text = jsStringToStdString(json);
    JSStringRelease(json);
    return IdbValue::makeJson(std::move(text));
}

// An object whose fields become columns: not an array, a function, a Date or bytes, which
// are kept whole.
bool hasFields(JSContextRef context, JSValueRef value)
{
    if (!jsValueIsObject(context, value) || JSValueIsArray(context, value) || JSValueIsDate(context, value)
        || typedArrayKindOf(context, value) != kJSTypedArrayTypeNone)
        return false;
    JSObjectRef object = JSValueToObject(context, value, nullptr);
    return object && !JSObjectIsFunction(context, object);
}

bool isOwnMember(JSContextRef context, JSObjectRef object, JSStringRef name)
{
    JSValueRef prototype = getNamedProperty(context, JSContextGetGlobalObject(context), "Object");
    prototype = jsValueIsObject(context, prototype) ? getNamedProperty(context, JSValueToObject(context, prototype, nullptr), "prototype")
                                                    : nullptr;
    JSValueRef test = prototype && jsValueIsObject(context, prototype)
        ? getNamedProperty(context, JSValueToObject(context, prototype, nullptr), "hasOwnProperty")
        : nullptr;
    if (!test || !jsValueIsObject(context, test))
        return true;
    JSValueRef argument = JSValueMakeString(context, name);
    JSValueRef own = callFunction(context, JSValueToObject(context, test, nullptr), object, 1, &argument);
    return !own || jsValueToBool(context, own);
}

enum class RecordOutcome { Made, NotARecord, Unstorable };

// The object's enumerable fields as a for-in loop lists them. In a store whose keys come
// beside the values, a value without fields is kept whole instead.
RecordOutcome recordOf(JSContextRef context, JSValueRef value, bool wholeValues, IdbRecord& record, std::string& error)
{
    if (!hasFields(context, value)) {
        if (!wholeValues || !value || JSValueIsUndefined(context, value))
            return RecordOutcome::NotARecord;
        IdbValue whole;
        if (!idbStoredValue(context, value, whole, error))
            return RecordOutcome::Unstorable;
        record.emplace_back(kValueColumn, std::move(whole));
        return RecordOutcome::Made;
    }
    JSObjectRef object = JSValueToObject(context, value, nullptr);
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(context, object);
    size_t count = JSPropertyNameArrayGetCount(names);
    RecordOutcome outcome = RecordOutcome::Made;
    for (size_t i = 0; i < count && outcome == RecordOutcome::Made; ++i) {
        JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
        JSValueRef member = getProperty(context, object, name);
        // Methods a prototype lends (a class written the old way) are no part of the value.
        if (jsValueIsObject(context, member) && JSObjectIsFunction(context, JSValueToObject(context, member, nullptr))
            && !isOwnMember(context, object, name))
            continue;
        IdbValue field;
        if (idbStoredValue(context, member, field, error))
            record.emplace_back(jsStringToStdString(name), std::move(field));
        else
            outcome = RecordOutcome::Unstorable;
    }
    JSPropertyNameArrayRelease(names);
    return outcome;
}

// One answer on its way to the script. While queued it keeps the callback object and the
// database (with their script objects) alive.
struct IdbCompletion {
    enum class Result { Empty, Text, Count, Database };

    ObjectRef<NativeObject> callbacks;
    ObjectRef<IndexedDB> database;
    bool ok = false;
    Result result = Result::Empty;
    IdbAnswer answer;

    void fire()
    {
        if (!ok) {
            ScriptValue failure = ScriptValue::fromBool(false);
            callJsMethodByIndex(callbacks.get(), ResultType::Ignore, JsStringIndex::OnError, 1, &failure);
            return;
        }
        ScriptValue value;
        switch (result) {
        case Result::Empty: value = ScriptValue::fromCStringView(""); break;
        case Result::Text: value = ScriptValue::fromStringView(answer.text); break;
        case Result::Count: value = ScriptValue::fromDouble(answer.count); break;
        case Result::Database: value = ScriptValue::fromObjectView(database.get()); break;
        }
        callJsMethodByIndex(callbacks.get(), ResultType::Ignore, JsStringIndex::OnSuccess, 1, &value);
    }
};

void post(std::shared_ptr<IdbCompletion> completion)
{
    postFrameTask([completion] { completion->fire(); });
}

void answer(IndexedDB* database, NativeObject* callbacks, IdbAnswer result, IdbCompletion::Result kind)
{
    if (!callbacks)
        return;
    auto completion = std::make_shared<IdbCompletion>();
    completion->callbacks.assign(callbacks);
    completion->database.assign(database);
    completion->ok = result.ok;
    completion->result = kind;
    completion->answer = std::move(result);
    post(std::move(completion));
}

// "onUpgradeNeeded" with the database and its stored version; false when the handler threw or
// answered false (the page aborted the upgrade's transaction).
bool callUpgradeHandler(NativeObject* callbacks, IndexedDB* database, int oldVersion)
{
    if (!callbacks || !callbacks->jsObject)
        return true;
    JSContextRef context = callbacks->jsContext;
    JSValueRef member = getNamedProperty(context, callbacks->jsObject, "onUpgradeNeeded");
    JSObjectRef function = jsValueIsObject(context, member) ? JSValueToObject(context, member, nullptr) : nullptr;
    if (!function || !JSObjectIsFunction(context, function))
        return true;
    JSValueRef arguments[] = {toJsObject(context, database), jsMakeNumber(context, oldVersion)};
    JSValueRef exception = nullptr;
    JSValueRef answer = JSObjectCallAsFunction(context, function, callbacks->jsObject, 2, arguments, &exception);
    if (!exception)
        return !(answer && JSValueIsBoolean(context, answer) && !JSValueToBoolean(context, answer));
    reportScriptException(context, exception);
    return false;
}

// The upgrade runs in its own turn of the queue: the handler sees the database inside one
// transaction, the version is written only when it returns, and the open succeeds after the
// answers of the requests the handler made.
void runUpgrade(std::shared_ptr<IdbCompletion> completion, int version, int oldVersion)
{
    IndexedDB* database = completion->database.get();
    bool ok = database->beginUpgrade();
    if (ok) {
        ok = callUpgradeHandler(completion->callbacks.get(), database, oldVersion) && database->finishUpgrade(version);
        if (!ok) {
            database->abortUpgrade();
            database->close();
        }
    }
    completion->ok = ok;
    post(std::move(completion));
}

void idbOpen(const std::string& name, uint32_t version, NativeObject* callbacks)
{
    if (!callbacks)
        return;
    IdbOpenResult opened = openDatabase(name, version);
    auto completion = std::make_shared<IdbCompletion>();
    completion->callbacks.assign(callbacks);
    completion->database.assign(opened.database);
    NativeObject::unref(opened.database);
    completion->ok = opened.database != nullptr;
    completion->result = IdbCompletion::Result::Database;
    if (opened.upgradeNeeded)
        postFrameTask([completion, version = opened.version, oldVersion = opened.storedVersion] {
            runUpgrade(completion, version, oldVersion);
        });
    else
        post(std::move(completion));
}

void idbDeleteDatabase(const std::string& name, NativeObject* callbacks)
{
    deleteDatabaseFile(name);
    answer(nullptr, callbacks, {isDatabaseNameAllowed(name)}, IdbCompletion::Result::Empty);
}

int idbCmp(JSContextRef context, JSValueRef first, JSValueRef second)
{
    return compareKeys(idbValueOf(context, first), idbValueOf(context, second));
}

void dbCreateObjectStore(IndexedDB* self, JSContextRef context, const std::string& store, JSValueRef options)
{
    std::string keyPath;
    if (jsValueIsObject(context, options)) {
        JSValueRef path = getNamedProperty(context, JSValueToObject(context, options, nullptr), "keyPath");
        if (JSValueIsString(context, path))
            keyPath = jsValueToStdString(context, path);
    }
    self->createObjectStore(store, keyPath);
}

bool transObjectStore(IndexedDB* self, const std::string& store) { return self->hasObjectStore(store); }

bool keysBeside(IndexedDB* self, const std::string& store) { return self->hasObjectStore(store) && self->getKeyPath(store).empty(); }

// The value's record; a value that cannot be cloned throws DataCloneError, as in browsers.
RecordOutcome recordOrThrow(IndexedDB* self, const ScriptArgs& args, const std::string& what, const std::string& store,
                            JSValueRef value, IdbRecord& record)
{
    std::string error;
    const RecordOutcome outcome = recordOf(args.context, value, keysBeside(self, store), record, error);
    if (outcome == RecordOutcome::Unstorable)
        *args.exception = makeNamedError(args.context, "DataCloneError",
                                         "Failed to execute '" + what + "' on 'IDBObjectStore': " + error);
    return outcome;
}

// The record of a write the script asks for now, to hand to add or put when its transaction
// runs (IdbPreparedRecord.h); undefined for a value that gives no record, which writes nothing
// there either.
ScriptValue storeRecord(IndexedDB* self, const ScriptArgs& args, const std::string& store, const std::string& what,
                        JSValueRef value)
{
    IdbRecord record;
    if (recordOrThrow(self, args, what, store, value, record) != RecordOutcome::Made)
        return ScriptValue::makeUndefined();
    return ScriptValue::makeObject(new IdbPreparedRecord(std::move(record), self->path(), store, self->getKeyPath(store)),
                                   true);
}

// add and put: a value that cannot be cloned throws DataCloneError and writes nothing. The
// value may come as the record "store_record" made of it, for this store alone: any other
// throws DataError and writes nothing, as the value itself would where its key cannot be had.
// A store without a key path takes its key from the key argument.
void storeWrite(IndexedDB* self, const ScriptArgs& args, const char* what, const std::string& store, NativeObject* callbacks,
                JSValueRef value, JSValueRef key)
{
    JSContextRef context = args.context;
    IdbRecord record;
    RecordOutcome outcome = RecordOutcome::Made;
    if (auto* prepared = dynamic_cast<IdbPreparedRecord*>(privateNativeObject(context, value))) {
        if (!prepared->madeFor(self->path(), store, self->getKeyPath(store))) {
            *args.exception = makeNamedError(context, "DataError",
                                             std::string("Failed to execute '") + what
                                                 + "' on 'IDBObjectStore': The record was made for another object store.");
            return;
        }
        record = prepared->record;
    } else
        outcome = recordOrThrow(self, args, what, store, value, record);
    if (outcome == RecordOutcome::Unstorable)
        return;
    const bool beside = keysBeside(self, store);
    IdbAnswer result;
    if (outcome == RecordOutcome::Made) {
        if (beside)
            record.insert(record.begin(), {kKeyColumn, idbValueOf(context, key)});
        if (!beside || record.front().second.isKey())
            result = std::string_view(what) == "put" ? self->put(store, record) : self->add(store, record);
    }
    answer(self, callbacks, std::move(result), IdbCompletion::Result::Empty);
}

void storeAdd(IndexedDB* self, const ScriptArgs& args, const std::string& store, NativeObject* callbacks, JSValueRef value,
              JSValueRef key)
{
    storeWrite(self, args, "add", store, callbacks, value, key);
}

void storePut(IndexedDB* self, const ScriptArgs& args, const std::string& store, NativeObject* callbacks, const std::string&,
              JSValueRef value, JSValueRef key)
{
    storeWrite(self, args, "put", store, callbacks, value, key);
}

void storeGet(IndexedDB* self, JSContextRef context, const std::string& store, NativeObject* callbacks,
              const std::string& keyPath, JSValueRef key)
{
    answer(self, callbacks, self->get(store, keyPath, idbValueOf(context, key)), IdbCompletion::Result::Text);
}

void storeDelete(IndexedDB* self, JSContextRef context, const std::string& store, NativeObject* callbacks, JSValueRef key)
{
    answer(self, callbacks, self->remove(store, idbValueOf(context, key)), IdbCompletion::Result::Empty);
}

void storeClear(IndexedDB* self, const std::string& store, NativeObject* callbacks)
{
    answer(self, callbacks, self->clear(store), IdbCompletion::Result::Empty);
}

void storeCount(IndexedDB* self, JSContextRef context, const std::string& store, NativeObject* callbacks, JSValueRef key)
{
    if (callbacks)
        answer(self, callbacks, self->count(store, idbValueOf(context, key)), IdbCompletion::Result::Count);
}

void storeOpenCursor(IndexedDB* self, const std::string& store, NativeObject* callbacks)
{
    answer(self, callbacks, self->openCursor(store), IdbCompletion::Result::Text);
}

void storeOpenKeyCursor(IndexedDB* self, const std::string& store, NativeObject* callbacks, const std::string& keyPath)
{
    answer(self, callbacks, self->openKeyCursor(store, keyPath), IdbCompletion::Result::Text);
}

using B = ScriptBinding<IndexedDB, "IndexedDB">;

const NativeFunctionEntry databaseMethods[] = {
    B::method<"db_createObjectStore", &dbCreateObjectStore>(),
    B::method<"db_deleteObjectStore", &IndexedDB::deleteObjectStore>(),
    B::method<"db_close", &IndexedDB::close>(),
    B::method<"db_version", &IndexedDB::version>(),
    B::method<"trans_begin", &IndexedDB::beginTransaction>(),
    B::method<"trans_commit", &IndexedDB::commitTransaction>(),
    B::method<"trans_abort", &IndexedDB::abortTransaction>(),
    B::method<"db_objectStoreNames", &IndexedDB::objectStoreNames>(),
    B::method<"trans_objectStore", &transObjectStore>(),
    B::method<"store_getKeyPath", &IndexedDB::getKeyPath>(),
    B::method<"store_record", &storeRecord>(),
    B::method<"store_add", &storeAdd>(),
    B::method<"store_put", &storePut>(),
    B::method<"store_get", &storeGet>(),
    B::method<"store_delete", &storeDelete>(),
    B::method<"store_clear", &storeClear>(),
    B::method<"store_count", &storeCount>(),
    B::method<"store_createIndex", &IndexedDB::createIndex>(),
    B::method<"store_deleteIndex", &IndexedDB::deleteIndex>(),
    B::method<"store_indexKeyPath", &IndexedDB::indexKeyPath>(),
    B::method<"store_openKeyCursor", &storeOpenKeyCursor>(),
    B::method<"store_openCursor", &storeOpenCursor>(),
};

const NativeFunctionEntry factoryFunctions[] = {
    ScriptFunctions::function<"open", &idbOpen>(),
    ScriptFunctions::function<"deleteDatabase", &idbDeleteDatabase>(),
    ScriptFunctions::function<"cmp", &idbCmp>(),
};

const ScriptClass indexedDbClass = {
    .name = "indexedDB",
    .methods = databaseMethods,
    .staticFunctions = factoryFunctions,
};

} // namespace

const ScriptClass& indexedDbScriptClass() { return indexedDbClass; }

std::span<const ScriptRegistration> indexedDbScriptRegistrations()
{
    static const ScriptRegistration rows[] = {{ScriptTarget::Native, ScriptMode::Always, &indexedDbScriptClass()}};
    return rows;
}

} // namespace tolvan
