#pragma once
// The binding mechanism: a script class or function set is a table of rows, and everything
// a row needs (the check of the this object, argument conversion, result conversion, the
// "Invalid Native Object" warning) is generated here once from the native function's own
// signature. Include this header only in binding files.
//
// A class, written in the binding file of its folder (say runtime/graphics/ImageBinding.cpp):
//
//     using B = ScriptBinding<Image, "JSImage">;            // native class, warning label
//
//     const NativeFunctionEntry imageMethods[] = {
//         B::method<"decode", &Image::decode>(),           // void Image::decode(CoreFunction*)
//         B::method<"getPixel", &imageGetPixel>(),         // int imageGetPixel(Image*, int, int)
//     };
//     const NativePropertyEntry imageProperties[] = {
//         B::property<"width", &Image::width>(),           // read only (getter or data member)
//         B::property<"src", &Image::src, &Image::setSrc>(),
//         B::enumProperty<"mode", &Image::mode, &Image::setMode, "fast", "nice">(),
//     };
//     const NativeConstantEntry imageConstants[] = {
//         B::constant<"imageId", &Image::imageId>(),       // read as data; see updateConstant
//     };
//     const ScriptClass imageScriptClass = {
//         .name = "Image",
//         .methods = imageMethods,
//         .properties = imageProperties,
//         .constants = imageConstants,
//         .constructor = B::constructor<&Image::create>(), // omit: scripts may not construct
//     };
//
//     // and in Image, so that natively made images get their wrapper:
//     void Image::ensureJsObject(JSContextRef context) override
//     { createJsObject(context, imageScriptClass, this); }
//
// A function set (fs, TextInputOp, tolvan_native) is a table of ScriptFunctions rows:
//
//     const NativeFunctionEntry fsFunctions[] = {
//         ScriptFunctions::function<"readFile", &fsReadFile>(),  // free functions
//     };
//     const ScriptFunctionSet fsFunctionSet = {"fs", fsFunctions};
//
// and the class or set joins every global context with one row in ScriptRegistry.cpp.
//
// Argument rules follow the parameter types: arithmetic types (a missing argument is 0, NaN
// is 0), bool, std::string (a missing argument is "undefined"), a pointer to a native class
// (the argument's native object when it is of that class, else null), CoreFunction* and
// CoreObject* / ScriptHandle* / NativeObject* (handles, kept only for the call: retain what
// you keep), ScriptValue, JSValueRef, JSObjectRef, the typed-array views by reference, and
// JSContextRef or const ScriptArgs& for the raw call (these take no argument position).
// Results: void (undefined), arithmetic, bool, std::string, const char*, a native object
// pointer (borrowed: handed over with toJsObject, the caller keeps its reference), ScriptValue
// and JSValueRef. A method that makes a new object answers
// ScriptValue::makeObject(object, true), which hands its creator's reference over.
// A C++ exception never reaches the engine: it is logged and the call answers undefined.

#include "runtime/core/CoreFunction.h"
#include "runtime/core/CoreObject.h"
#include "runtime/core/JsValueHelpers.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ScriptValue.h"
#include "runtime/core/TypedArrayView.h"

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace tolvan {

// A name as a template argument: the row's callback knows its own name without a lookup.
template <size_t N>
struct ScriptName {
    char text[N] {};
    constexpr ScriptName(const char (&source)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = source[i];
    }
};

struct NativeFunctionEntry {
    const char* name;
    JSObjectCallAsFunctionCallback callback;
};

struct NativePropertyEntry {
    const char* name;
    JSObjectGetPropertyCallback getter;
    JSObjectSetPropertyCallback setter; // null: read only
};

// A value that changes seldom if ever for an object (an id): set as a read-only own data
// property of each wrapper when the wrapper is made, and again by updateConstant when the
// native value changes. A getter row costs a call into native code on every read, and the
// engine drops and retakes its lock around each call; this is read like any other data
// property. Assigning to it changes nothing, natively or on the wrapper.
struct NativeConstantEntry {
    const char* name;
    JSValueRef (*value)(JSContextRef context, NativeObject* object);
};

struct ScriptClass {
    const char* name;
    std::span<const NativeFunctionEntry> methods = {};
    std::span<const NativePropertyEntry> properties = {};
    // Set on wrappers made through createJsObject(context, scriptClass, object) only.
    std::span<const NativeConstantEntry> constants = {};
    // Null: constructing from a script throws "TypeError: function is not a constructor".
    JSObjectCallAsConstructorCallback constructor = nullptr;
    // Functions installed on the constructor object.
    std::span<const NativeFunctionEntry> staticFunctions = {};
    // The class whose methods and prototype this one inherits; null for none.
    const ScriptClass* parent = nullptr;
};

struct ScriptFunctionSet {
    const char* name;
    std::span<const NativeFunctionEntry> functions;
};

// One call from a script, for bindings that read their arguments themselves.
struct ScriptArgs {
    JSContextRef context;
    size_t count;
    const JSValueRef* values;
    JSValueRef* exception;

    JSValueRef at(size_t index) const { return index < count ? values[index] : nullptr; }
};

// The class of a script class definition, made on first use and kept for the process.
JSClassRef scriptClassRef(const ScriptClass& scriptClass);
// Makes and binds a wrapper of the class when the object has none, with the constants of the
// class and of its parents: what every ensureJsObject of a table-defined class calls.
void createJsObject(JSContextRef context, const ScriptClass& scriptClass, NativeObject* object);
// Sets a constant row's new value on the object's wrapper, when it has one: for the rare
// moment the native value changes (an id that goes when its object goes).
void updateConstant(NativeObject* object, const char* name, double value);
// Makes the class and, when `target` is given, its constructor as the target's property.
JSObjectRef registerScriptClass(JSContextRef context, const ScriptClass& scriptClass, JSObjectRef target);
JSObjectRef makeConstructor(JSContextRef context, JSClassRef jsClass, JSObjectCallAsConstructorCallback constructor);
JSObjectRef refusingConstructor(JSContextRef context, JSObjectRef constructor, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception);
// Sets each entry as a function property of `object`, in table order.
void installFunctions(JSContextRef context, JSObjectRef object, std::span<const NativeFunctionEntry> functions);
// A plain object with the set's functions, set as the target's property of the set's name.
JSObjectRef installFunctionSet(JSContextRef context, const ScriptFunctionSet& functionSet, JSObjectRef target);

namespace binding {

// "%s.%s() : Invalid Native Object" at WARNING.
void warnInvalidNativeObject(const char* label, const char* name);
// "%s.%s() : an array argument changed while the arguments were read; call refused" at WARNING.
void warnRefusedCall(const char* label, const char* name);
// A native failure that escaped a binding: logged, never passed to the engine.
void reportNativeFailure(const char* label, const char* name, const char* what);
JSValueRef undefinedValue(JSContextRef context);

template <typename T>
T* nativeObjectAs(NativeObject* object)
{
    if constexpr (std::is_same_v<T, NativeObject>)
        return object;
    else
        return dynamic_cast<T*>(object);
}

// The native object of `thisObject` when it is of class T: checked before any cast.
template <typename T>
T* nativeThis(JSObjectRef thisObject)
{
    NativeObject* object = wrappedNativeObject(thisObject);
    return object ? nativeObjectAs<T>(object) : nullptr;
}

template <typename P>
using Bare = std::remove_cvref_t<P>;

// Parameter types that take no argument position.
template <typename P>
constexpr bool takesArgument = !std::is_same_v<Bare<P>, JSContextRef> && !std::is_same_v<Bare<P>, ScriptArgs>;

// A script array's memory is lent, not copied, and converting a later argument runs script
// (a valueOf) that may resize or transfer that array's buffer. So every lent array is taken
// again once all arguments are converted (settle), just before the native call; an array
// that changed meanwhile refuses the call instead of handing over memory that is gone.
struct ChangedArrayArgument : std::exception {
    const char* what() const noexcept override { return "an array argument changed while the arguments were read"; }
};

// Argument holders: constructed from the call and the argument's position, alive for the call.
template <typename P, typename = void>
struct Arg;

template <typename P>
struct Arg<P, std::enable_if_t<std::is_floating_point_v<P>>> {
    P value;
    Arg(const ScriptArgs& args, size_t index)
    {
        double number = jsValueToNumber(args.context, args.at(index));
        value = std::isnan(number) ? P(0) : P(number);
    }
    P get() { return value; }
};

template <typename P>
struct Arg<P, std::enable_if_t<std::is_integral_v<P> && !std::is_same_v<P, bool>>> {
    P value;
    Arg(const ScriptArgs& args, size_t index)
    {
        if constexpr (sizeof(P) <= 4)
            value = P(jsValueToInt(args.context, args.at(index)));
        else
            value = P(jsValueToLong(args.context, args.at(index)));
    }
    P get() { return value; }
};

template <typename P>
struct Arg<P, std::enable_if_t<std::is_enum_v<P>>> {
    P value;
    Arg(const ScriptArgs& args, size_t index) : value(P(jsValueToInt(args.context, args.at(index)))) {}
    P get() { return value; }
};

template <>
struct Arg<bool> {
    bool value;
    Arg(const ScriptArgs& args, size_t index) : value(jsValueToBool(args.context, args.at(index))) {}
    bool get() { return value; }
};

template <>
struct Arg<std::string> {
    std::string value;
    Arg(const ScriptArgs& args, size_t index)
        : value(index < args.count ? jsValueToStdString(args.context, args.values[index]) : std::string("undefined"))
    {
    }
    std::string& get() { return value; }
};

template <>
struct Arg<JSValueRef> {
    JSValueRef value;
    Arg(const ScriptArgs& args, size_t index) : value(index < args.count ? args.values[index] : undefinedValue(args.context)) {}
    JSValueRef get() { return value; }
};

template <>
struct Arg<JSObjectRef> {
    JSObjectRef value = nullptr;
    Arg(const ScriptArgs& args, size_t index)
    {
        if (jsValueIsObject(args.context, args.at(index)))
            value = JSValueToObject(args.context, args.values[index], nullptr);
    }
    JSObjectRef get() { return value; }
};

template <>
struct Arg<JSContextRef> {
    JSContextRef value;
    Arg(const ScriptArgs& args, size_t) : value(args.context) {}
    JSContextRef get() { return value; }
};

template <>
struct Arg<ScriptArgs> {
    const ScriptArgs& value;
    Arg(const ScriptArgs& args, size_t) : value(args) {}
    const ScriptArgs& get() { return value; }
};

template <>
struct Arg<ScriptValue> {
    ScriptValue value;
    JSValueRef source;
    Arg(const ScriptArgs& args, size_t index) : value(fromJsValue(args.context, args.at(index))), source(args.at(index)) {}
    void settle(const ScriptArgs& args)
    {
        if (!value.isBinary() || !(value.flags() & ScriptValue::Lent))
            return;
        ScriptValue again = fromJsValue(args.context, source);
        if (again.bytes() != value.bytes() || again.length() != value.length())
            throw ChangedArrayArgument();
    }
    ScriptValue& get() { return value; }
};

// Handles made or found for a script value; the call's own reference ends with the call.
template <typename H>
struct HandleArg {
    H* value = nullptr;
    NativeObject* held = nullptr;
    HandleArg(const ScriptArgs& args, size_t index)
    {
        if constexpr (std::is_same_v<H, CoreFunction>) {
            held = toCoreFunction(args.context, args.at(index));
        } else {
            held = toNativeObject(args.context, args.at(index));
        }
        value = nativeObjectAs<H>(held);
    }
    ~HandleArg() { NativeObject::unref(held); }
    HandleArg(const HandleArg&) = delete;
    HandleArg& operator=(const HandleArg&) = delete;
    H* get() { return value; }
};

template <typename P>
    requires std::is_pointer_v<P> && std::is_base_of_v<NativeObject, std::remove_pointer_t<P>>
struct Arg<P> {
    using Target = std::remove_const_t<std::remove_pointer_t<P>>;
    static constexpr bool isHandle = std::is_base_of_v<ScriptHandle, Target> || std::is_same_v<Target, NativeObject>;
    struct Wrapped {
        Target* value = nullptr;
        Wrapped(const ScriptArgs& args, size_t index)
            : value(nativeObjectAs<Target>(privateNativeObject(args.context, args.at(index))))
        {
        }
        Target* get() { return value; }
    };
    std::conditional_t<isHandle, HandleArg<Target>, Wrapped> holder;
    Arg(const ScriptArgs& args, size_t index) : holder(args, index) {}
    P get() { return holder.get(); }
};

template <typename View>
    requires std::is_base_of_v<TypedArrayView, View>
struct Arg<View> {
    View value;
    JSValueRef source;
    Arg(const ScriptArgs& args, size_t index) : value(args.context, args.at(index)), source(args.at(index)) {}
    void settle(const ScriptArgs& args)
    {
        if (!value.stillLent(args.context, source))
            throw ChangedArrayArgument();
    }
    View& get() { return value; }
};

// Results.
template <typename R>
JSValueRef toScript(JSContextRef context, R&& result)
{
    using T = Bare<R>;
    if constexpr (std::is_same_v<T, bool>)
        return jsMakeBool(context, result);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return jsMakeNumber(context, double(result));
    else if constexpr (std::is_same_v<T, std::string>)
        return jsMakeString(context, result);
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        return jsStringFromCString(context, result);
    else if constexpr (std::is_same_v<T, ScriptValue>)
        return toJsValue(context, result);
    else if constexpr (std::is_same_v<T, JSValueRef> || std::is_same_v<T, JSObjectRef>)
        return result ? JSValueRef(result) : undefinedValue(context);
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<NativeObject, std::remove_pointer_t<T>>)
        return toJsObject(context, result);
    else
        static_assert(sizeof(T) == 0, "no script conversion for this result type");
}

// The positions of script arguments: parameters that take none do not count.
template <typename... Ps>
constexpr auto argumentPositions()
{
    std::array<size_t, sizeof...(Ps) + 1> positions {};
    constexpr bool takes[] = {takesArgument<Ps>..., false};
    size_t next = 0;
    for (size_t i = 0; i < sizeof...(Ps); ++i) {
        positions[i] = next;
        if (takes[i])
            ++next;
    }
    return positions;
}

template <size_t I, typename P>
struct Slot {
    Arg<Bare<P>> arg;
    Slot(const ScriptArgs& args, size_t position) : arg(args, position) {}
};

template <typename Indexes, typename... Ps>
struct Pack;

// Holders built left to right (base classes initialise in declaration order); then the lent
// arrays are taken again, after every conversion that could run script.
template <size_t... I, typename... Ps>
struct Pack<std::index_sequence<I...>, Ps...> : Slot<I, Ps>... {
    static constexpr auto positions = argumentPositions<Ps...>();
    explicit Pack(const ScriptArgs& args) : Slot<I, Ps>(args, positions[I])...
    {
        (settle(static_cast<Slot<I, Ps>&>(*this).arg, args), ...);
    }
    template <typename A>
    static void settle(A& arg, const ScriptArgs& args)
    {
        if constexpr (requires { arg.settle(args); })
            arg.settle(args);
    }
    template <size_t K, typename P>
    decltype(auto) get() { return static_cast<Slot<K, P>&>(*this).arg.get(); }
};

template <typename... Ps>
using PackOf = Pack<std::index_sequence_for<Ps...>, Ps...>;

// Calls `function` with the converted arguments and converts its result.
template <typename R, typename... Ps, typename Call>
JSValueRef invokeConverted(const ScriptArgs& args, Call&& call)
{
    PackOf<Ps...> pack(args);
    return [&]<size_t... I>(std::index_sequence<I...>) -> JSValueRef {
        if constexpr (std::is_void_v<R>) {
            call(std::forward<Ps>(pack.template get<I, Ps>())...);
            return undefinedValue(args.context);
        } else {
            return toScript(args.context, call(std::forward<Ps>(pack.template get<I, Ps>())...));
        }
    }(std::index_sequence_for<Ps...> {});
}

// What a row's native function is: a member function of T, or a free function whose first
// parameter is the native object.
template <typename T, auto Function>
struct Callable;

template <typename T, typename C, typename R, typename... Ps, bool NE, R (C::*Function)(Ps...) noexcept(NE)>
struct Callable<T, Function> {
    static JSValueRef invoke(T* self, const ScriptArgs& args)
    {
        return invokeConverted<R, Ps...>(args, [self](auto&&... values) -> R { return (self->*Function)(std::forward<decltype(values)>(values)...); });
    }
};

template <typename T, typename C, typename R, typename... Ps, bool NE, R (C::*Function)(Ps...) const noexcept(NE)>
struct Callable<T, Function> {
    static JSValueRef invoke(T* self, const ScriptArgs& args)
    {
        return invokeConverted<R, Ps...>(args, [self](auto&&... values) -> R { return (self->*Function)(std::forward<decltype(values)>(values)...); });
    }
};

template <typename T, typename Self, typename R, typename... Ps, bool NE, R (*Function)(Self*, Ps...) noexcept(NE)>
struct Callable<T, Function> {
    static JSValueRef invoke(T* self, const ScriptArgs& args)
    {
        return invokeConverted<R, Ps...>(args, [self](auto&&... values) -> R { return Function(self, std::forward<decltype(values)>(values)...); });
    }
};

template <auto Function>
struct FreeCallable;

template <typename R, typename... Ps, bool NE, R (*Function)(Ps...) noexcept(NE)>
struct FreeCallable<Function> {
    using Result = R;
    static JSValueRef invoke(const ScriptArgs& args)
    {
        return invokeConverted<R, Ps...>(args, [](auto&&... values) -> R { return Function(std::forward<decltype(values)>(values)...); });
    }
};

template <auto Factory>
struct FactoryCall;

template <typename R, typename... Ps, bool NE, R (*Function)(Ps...) noexcept(NE)>
struct FactoryCall<Function> {
    static_assert(std::is_base_of_v<NativeObject, std::remove_pointer_t<R>>, "a factory answers a new native object");
    static NativeObject* make(const ScriptArgs& args)
    {
        PackOf<Ps...> pack(args);
        return [&]<size_t... I>(std::index_sequence<I...>) -> NativeObject* {
            return Function(std::forward<Ps>(pack.template get<I, Ps>())...);
        }(std::index_sequence_for<Ps...> {});
    }
};

// Reading and writing a property through a getter, a setter or a data member.
template <typename T, auto Member>
struct Getter;

template <typename T, typename C, typename V, V C::*Member>
    requires(!std::is_function_v<V>)
struct Getter<T, Member> {
    static JSValueRef get(JSContextRef context, T* self) { return toScript(context, self->*Member); }
};

template <typename T, typename C, typename R, bool NE, R (C::*Function)() const noexcept(NE)>
struct Getter<T, Function> {
    static JSValueRef get(JSContextRef context, T* self) { return toScript(context, (self->*Function)()); }
};

template <typename T, typename C, typename R, bool NE, R (C::*Function)() noexcept(NE)>
struct Getter<T, Function> {
    static JSValueRef get(JSContextRef context, T* self) { return toScript(context, (self->*Function)()); }
};

template <typename T, typename Self, typename R, bool NE, R (*Function)(Self*) noexcept(NE)>
struct Getter<T, Function> {
    static JSValueRef get(JSContextRef context, T* self) { return toScript(context, Function(self)); }
};

template <typename T, auto Member>
struct Setter;

template <typename T, typename C, typename V, V C::*Member>
    requires(!std::is_function_v<V>)
struct Setter<T, Member> {
    static void set(const ScriptArgs& args, T* self) { self->*Member = Arg<Bare<V>>(args, 0).get(); }
};

template <typename T, typename C, typename V, bool NE, void (C::*Function)(V) noexcept(NE)>
struct Setter<T, Function> {
    static void set(const ScriptArgs& args, T* self)
    {
        Arg<Bare<V>> value(args, 0);
        (self->*Function)(value.get());
    }
};

template <typename T, typename Self, typename V, bool NE, void (*Function)(Self*, V) noexcept(NE)>
struct Setter<T, Function> {
    static void set(const ScriptArgs& args, T* self)
    {
        Arg<Bare<V>> value(args, 0);
        Function(self, value.get());
    }
};

template <ScriptName Label, ScriptName Name, typename Body>
bool guarded(Body&& body)
{
    try {
        body();
        return true;
    } catch (const ChangedArrayArgument&) {
        warnRefusedCall(Label.text, Name.text);
    } catch (const std::exception& failure) {
        reportNativeFailure(Label.text, Name.text, failure.what());
    } catch (...) {
        reportNativeFailure(Label.text, Name.text, "unknown failure");
    }
    return false;
}

} // namespace binding

// Rows of a native class T; `Label` names the class in warnings.
template <typename T, ScriptName Label>
struct ScriptBinding {
    static_assert(std::is_base_of_v<NativeObject, T>);

    template <ScriptName Name, auto Function>
    static JSValueRef methodCallback(JSContextRef context, JSObjectRef, JSObjectRef thisObject,
                                     size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception)
    {
        T* self = binding::nativeThis<T>(thisObject);
        if (!self) {
            binding::warnInvalidNativeObject(Label.text, Name.text);
            return binding::undefinedValue(context);
        }
        const ScriptArgs args {context, argumentCount, arguments, exception};
        JSValueRef result = nullptr;
        if (!binding::guarded<Label, Name>([&] { result = binding::Callable<T, Function>::invoke(self, args); }))
            return binding::undefinedValue(context);
        return result;
    }

    template <ScriptName Name, auto Function>
    static constexpr NativeFunctionEntry method()
    {
        return {Name.text, &methodCallback<Name, Function>};
    }

    template <ScriptName Name, auto Get>
    static JSValueRef getterCallback(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
    {
        T* self = binding::nativeThis<T>(object);
        if (!self) {
            binding::warnInvalidNativeObject(Label.text, Name.text);
            return binding::undefinedValue(context);
        }
        JSValueRef result = nullptr;
        if (!binding::guarded<Label, Name>([&] { result = binding::Getter<T, Get>::get(context, self); }))
            return binding::undefinedValue(context);
        return result;
    }

    template <ScriptName Name, auto Set>
    static bool setterCallback(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception)
    {
        T* self = binding::nativeThis<T>(object);
        if (!self) {
            binding::warnInvalidNativeObject(Label.text, Name.text);
            return true;
        }
        const ScriptArgs args {context, 1, &value, exception};
        binding::guarded<Label, Name>([&] { binding::Setter<T, Set>::set(args, self); });
        return true;
    }

    template <ScriptName Name, auto Get, auto Set = nullptr>
    static constexpr NativePropertyEntry property()
    {
        if constexpr (std::is_same_v<decltype(Set), std::nullptr_t>)
            return {Name.text, &getterCallback<Name, Get>, nullptr};
        else
            return {Name.text, &getterCallback<Name, Get>, &setterCallback<Name, Set>};
    }

    // The value of a constant row, read once when the wrapper is made.
    template <ScriptName Name, auto Get>
    static JSValueRef constantValue(JSContextRef context, NativeObject* object)
    {
        T* self = binding::nativeObjectAs<T>(object);
        JSValueRef result = nullptr;
        if (!self || !binding::guarded<Label, Name>([&] { result = binding::Getter<T, Get>::get(context, self); }))
            return binding::undefinedValue(context);
        return result;
    }

    template <ScriptName Name, auto Get>
    static constexpr NativeConstantEntry constant()
    {
        return {Name.text, &constantValue<Name, Get>};
    }

    // A property whose native value is an index into the listed texts. Unknown texts are
    // ignored; an index outside the list reads as undefined.
    template <ScriptName Name, auto Get, auto Set, ScriptName... Texts>
    static JSValueRef enumGetterCallback(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
    {
        static constexpr const char* texts[] = {Texts.text...};
        T* self = binding::nativeThis<T>(object);
        if (!self) {
            binding::warnInvalidNativeObject(Label.text, Name.text);
            return binding::undefinedValue(context);
        }
        int64_t index = -1;
        binding::guarded<Label, Name>([&] {
            if constexpr (std::is_member_object_pointer_v<decltype(Get)>)
                index = int64_t(self->*Get);
            else if constexpr (std::is_member_function_pointer_v<decltype(Get)>)
                index = int64_t((self->*Get)());
            else
                index = int64_t(Get(self));
        });
        if (index < 0 || size_t(index) >= sizeof...(Texts))
            return binding::undefinedValue(context);
        return jsStringFromCString(context, texts[index]);
    }

    template <ScriptName Name, auto Get, auto Set, ScriptName... Texts>
    static bool enumSetterCallback(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
    {
        static constexpr const char* texts[] = {Texts.text...};
        T* self = binding::nativeThis<T>(object);
        if (!self) {
            binding::warnInvalidNativeObject(Label.text, Name.text);
            return true;
        }
        std::string text = jsValueToStdString(context, value);
        for (size_t i = 0; i < sizeof...(Texts); ++i) {
            if (text != texts[i])
                continue;
            binding::guarded<Label, Name>([&] {
                if constexpr (std::is_member_object_pointer_v<decltype(Set)>) {
                    using V = std::remove_cvref_t<decltype(self->*Set)>;
                    self->*Set = V(i);
                } else if constexpr (std::is_member_function_pointer_v<decltype(Set)>) {
                    invokeEnumSetter(self, Set, i);
                } else {
                    invokeEnumSetter(self, Set, i);
                }
            });
            break;
        }
        return true;
    }

    template <ScriptName Name, auto Get, auto Set, ScriptName... Texts>
    static constexpr NativePropertyEntry enumProperty()
    {
        return {Name.text, &enumGetterCallback<Name, Get, Set, Texts...>, &enumSetterCallback<Name, Get, Set, Texts...>};
    }

    // A constructor callable with `new`: `Factory` makes the native object (count 1) from
    // converted arguments; the wrapper then owns it alone. A null answer throws.
    template <auto Factory>
    static JSObjectRef constructorCallback(JSContextRef context, JSObjectRef, size_t argumentCount,
                                           const JSValueRef arguments[], JSValueRef* exception)
    {
        const ScriptArgs args {context, argumentCount, arguments, exception};
        NativeObject* object = nullptr;
        binding::guarded<Label, "constructor">([&] { object = binding::FactoryCall<Factory>::make(args); });
        if (!object) {
            if (exception && !*exception)
                *exception = jsStringFromCString(context, "TypeError: the object could not be constructed");
            return nullptr;
        }
        object->ensureJsObject(context);
        JSObjectRef wrapper = object->jsObject;
        NativeObject::unref(object);
        if (!wrapper && exception && !*exception)
            *exception = jsStringFromCString(context, "TypeError: the object could not be constructed");
        return wrapper;
    }

    template <auto Factory>
    static constexpr JSObjectCallAsConstructorCallback constructor()
    {
        return &constructorCallback<Factory>;
    }

private:
    template <typename V>
    static void invokeEnumSetter(T* self, void (T::*set)(V), size_t index) { (self->*set)(V(index)); }
    template <typename S, typename V>
    static void invokeEnumSetter(T* self, void (*set)(S*, V), size_t index) { set(self, V(index)); }
};

// Rows of a function set: free functions without a this object.
struct ScriptFunctions {
    template <ScriptName Name, auto Function>
    static JSValueRef functionCallback(JSContextRef context, JSObjectRef, JSObjectRef, size_t argumentCount,
                                       const JSValueRef arguments[], JSValueRef* exception)
    {
        const ScriptArgs args {context, argumentCount, arguments, exception};
        JSValueRef result = nullptr;
        if (!binding::guarded<"function", Name>([&] { result = binding::FreeCallable<Function>::invoke(args); }))
            return binding::undefinedValue(context);
        return result;
    }

    template <ScriptName Name, auto Function>
    static constexpr NativeFunctionEntry function()
    {
        return {Name.text, &functionCallback<Name, Function>};
    }
};

} // namespace tolvan
