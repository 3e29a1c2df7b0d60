/*
 * Turns the constant tables of script classes and function sets into engine classes, constructors
 * and function objects. Each class definition leads to one engine class, made on first use
 * together with its parents and then found again by the definition's address. Wrappers of native
 * objects and constructors are both built from that class, while constants are set on each wrapper
 * separately. The functions at the end do the logging for the templates in the header.
 */
#include "runtime/core/ScriptBinding.h"

#include "base/RuntimeLog.h"

#include <unordered_map>
#include <vector>

namespace tolvan {
namespace {

// Classes live for the process: later global contexts reuse them. They are released only
// when the process ends.
struct MadeClasses {
    // Keyed by address, so a definition must stay in place for the life of the process; an equal
    // copy elsewhere would get a class of its own.
    std::unordered_map<const ScriptClass*, JSClassRef> classes;
    ~MadeClasses()
    {
        for (auto& [definition, jsClass] : classes)
            JSClassRelease(jsClass);
    }
};

// Built on the first call, so static initialisers in other source files can use it whatever order
// they run in.
std::unordered_map<const ScriptClass*, JSClassRef>& madeClasses()
{
    static MadeClasses made;
    return made.classes;
}

} // namespace

JSClassRef scriptClassRef(const ScriptClass& scriptClass)
{
    auto& classes = madeClasses();
    auto found = classes.find(&scriptClass);
    if (found != classes.end())
        return found->second;

    std::vector<JSStaticFunction> functions;
    functions.reserve(scriptClass.methods.size() + 1);
    for (const NativeFunctionEntry& entry : scriptClass.methods)
        functions.push_back({entry.name, entry.callback, kJSPropertyAttributeNone});
    // The engine is given no length and reads until a null name, so this row must come last; the
    // values table below ends the same way.
    functions.push_back({nullptr, nullptr, 0});

    std::vector<JSStaticValue> values;
    values.reserve(scriptClass.properties.size() + 1);
    for (const NativePropertyEntry& entry : scriptClass.properties) {
        // Scripts cannot delete a property, and one without a setter is read-only as well. The
        // methods above carry no such attribute, so scripts may replace them.
        JSPropertyAttributes attributes = kJSPropertyAttributeDontDelete;
        if (!entry.setter)
            attributes |= kJSPropertyAttributeReadOnly;
        values.push_back({entry.name, entry.getter, entry.setter, attributes});
    }
    values.push_back({nullptr, nullptr, nullptr, 0});

    // The engine copies the tables when it makes the class. An empty table is left out: the
    // engine looks every property read of a wrapper up in each table the class has.
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = scriptClass.name;
    definition.staticValues = scriptClass.properties.empty() ? nullptr : values.data();
    definition.staticFunctions = scriptClass.methods.empty() ? nullptr : functions.data();
    definition.finalize = finalizeJsObject;
    // The recursion makes and caches the whole parent chain first. It may add entries to the same
    // map, so the iterator from the lookup above must not be used after this point.
    if (scriptClass.parent)
        definition.parentClass = scriptClassRef(*scriptClass.parent);
    JSClassRef jsClass = JSClassCreate(&definition);
    classes.emplace(&scriptClass, jsClass);
    return jsClass;
}

// An object that already has a wrapper is left alone, so calling this again neither makes a second
// wrapper nor reads the constants again.
void createJsObject(JSContextRef context, const ScriptClass& scriptClass, NativeObject* object)
{
    if (!object || object->jsObject)
        return;
    createJsObject(context, scriptClassRef(scriptClass), object);
    if (!object->jsObject)
        return;
    // Walks from the class itself up to its topmost parent, because constants are not part of the
    // engine class and would not be inherited through it.
    for (const ScriptClass* level = &scriptClass; level; level = level->parent) {
        for (const NativeConstantEntry& entry : level->constants) {
            JSStringRef name = JSStringCreateWithUTF8CString(entry.name);
            // Read-only but not protected from deletion: updateConstant depends on deleting the
            // property before it sets the new value.
            JSObjectSetProperty(context, object->jsObject, name, entry.value(context, object),
                                kJSPropertyAttributeReadOnly, nullptr);
            JSStringRelease(name);
        }
    }
}

// Does nothing for an object without a wrapper; a wrapper made later reads the current native
// value through its constant row.
void updateConstant(NativeObject* object, const char* name, double value)
{
    if (!object || !object->jsObject || !object->jsContext)
        return;
    // Read-only to scripts, so the old value goes before the new one is set.
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectDeleteProperty(object->jsContext, object->jsObject, key, nullptr);
    JSObjectSetProperty(object->jsContext, object->jsObject, key, JSValueMakeNumber(object->jsContext, value),
                        kJSPropertyAttributeReadOnly, nullptr);
    JSStringRelease(key);
}

// The engine throws whatever is stored in the exception slot, here a plain string and not an Error
// object, so the null result never reaches the script.
JSObjectRef refusingConstructor(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef* exception)
{
    if (exception)
        *exception = jsStringFromCString(context, "TypeError: function is not a constructor");
    return nullptr;
}

JSObjectRef makeConstructor(JSContextRef context, JSClassRef jsClass, JSObjectCallAsConstructorCallback constructor)
{
    // Given a null callback the engine would use its default constructor, which makes an object of
    // the class with no native object behind it. The refusing one makes `new` throw instead.
    return JSObjectMakeConstructor(context, jsClass, constructor ? constructor : refusingConstructor);
}

JSObjectRef registerScriptClass(JSContextRef context, const ScriptClass& scriptClass, JSObjectRef target)
{
    JSClassRef jsClass = scriptClassRef(scriptClass);
    // The class has already been made and cached by now, so a call without a target still prepares
    // it and only skips the constructor.
    if (!target)
        return nullptr;
    JSObjectRef constructor = makeConstructor(context, jsClass, scriptClass.constructor);
    installFunctions(context, constructor, scriptClass.staticFunctions);
    setNamedProperty(context, target, scriptClass.name, constructor);
    return constructor;
}

void installFunctions(JSContextRef context, JSObjectRef object, std::span<const NativeFunctionEntry> functions)
{
    for (const NativeFunctionEntry& entry : functions)
        setNamedProperty(context, object, entry.name, makeJsFunction(context, entry.name, entry.callback));
}

// Without a target nothing here refers to the new object, so the caller must keep it reachable for
// the garbage collector.
JSObjectRef installFunctionSet(JSContextRef context, const ScriptFunctionSet& functionSet, JSObjectRef target)
{
    JSObjectRef object = makePlainObject(context);
    installFunctions(context, object, functionSet.functions);
    if (target)
        setNamedProperty(context, target, functionSet.name, object);
    return object;
}

namespace binding {

void warnInvalidNativeObject(const char* label, const char* name)
{
    runtimeLog(LogLevel::Warning, "%s.%s() : Invalid Native Object", label, name);
}

void warnRefusedCall(const char* label, const char* name)
{
    // The catch site passes no text along; taking it from a fresh exception keeps the wording in
    // one place.
    runtimeLog(LogLevel::Warning, "%s.%s() : %s; call refused", label, name, ChangedArrayArgument().what());
}

void reportNativeFailure(const char* label, const char* name, const char* what)
{
    // The failure text goes in as an argument, never as the format, so a percent sign in it is
    // printed as it is.
    runtimeLog(LogLevel::Error, "%s.%s() : %s", label, name, what);
}

JSValueRef undefinedValue(JSContextRef context) { return jsMakeUndefined(context); }

} // namespace binding

} // namespace tolvan
