#include "runtime/io/indexeddb/IndexedDbBinding.h"

#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "runtime/core/ObjectRef.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/io/indexeddb/IndexedDB.h"
#include "runtime/io/indexeddb/IndexedDbFiles.h"

#include <cmath>
#include <memory>

namespace tolvan {
namespace {

// A script value as it is stored: texts and numbers as themselves, undefined (and what JSON
// cannot write, such as functions) as missing, everything else as its JSON text.
IdbValue idbValueOf(JSContextRef context, JSValueRef value)
{
    switch (value ? JSValueGetType(context, value) : kJSTypeUndefined) {
    case kJSTypeUndefined: return {};
    case kJSTypeString: return IdbValue::makeText(jsValueToStdString(context, value));
    case kJSTypeNumber: {
        double number = jsValueToNumber(context, value);
        // SQLite would keep NaN as NULL, which reads back as a missing field.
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

// The object's enumerable fields as a for-in loop lists them; false for a value that is not
// an object.
bool recordOf(JSContextRef context, JSValueRef value, IdbRecord& record)
{
    if (!jsValueIsObject(context, value))
        return false;
    JSObjectRef object = JSValueToObject(context, value, nullptr);
    if (!object || JSObjectIsFunction(context, object))
        return false;
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(context, object);
    size_t count = JSPropertyNameArrayGetCount(names);
    for (size_t i = 0; i < count; ++i) {
        JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
        record.emplace_back(jsStringToStdString(name), idbValueOf(context, getProperty(context, object, name)));
    }
    JSPropertyNameArrayRelease(names);
    return true;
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

// "onUpgradeNeeded" with the database and its stored version; false when the handler threw.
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
    JSObjectCallAsFunction(context, function, callbacks->jsObject, 2, arguments, &exception);
    if (!exception)
        return true;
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

void storeAdd(IndexedDB* self, JSContextRef context, const std::string& store, NativeObject* callbacks, JSValueRef value)
{
    IdbRecord record;
    IdbAnswer result = recordOf(context, value, record) ? self->add(store, record) : IdbAnswer {};
    answer(self, callbacks, std::move(result), IdbCompletion::Result::Empty);
}

void storePut(IndexedDB* self, JSContextRef context, const std::string& store, NativeObject* callbacks,
              const std::string&, JSValueRef value)
{
    IdbRecord record;
    IdbAnswer result = recordOf(context, value, record) ? self->put(store, record) : IdbAnswer {};
    answer(self, callbacks, std::move(result), IdbCompletion::Result::Empty);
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
    B::method<"db_objectStoreNames", &IndexedDB::objectStoreNames>(),
    B::method<"trans_objectStore", &transObjectStore>(),
    B::method<"store_getKeyPath", &IndexedDB::getKeyPath>(),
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
