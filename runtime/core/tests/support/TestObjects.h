/*
 * Supplies small native classes to bind to scripts, and counters that show how often their objects
 * are made and destroyed. Counter and Fixed report to Lifetimes from constructor and destructor;
 * its static state is shared by both, so counts run on until reset is called. Binding tables turn
 * members and free functions into named script entries, and a ScriptClass groups the tables.
 * ensureJsObject passes that description to createJsObject together with the object.
 */
#pragma once
// Native classes for the binding and lifetime tests. Header only.

#include "runtime/core/ListenerList.h"
#include "runtime/core/ObjectRef.h"
#include "runtime/core/ScriptBinding.h"

#include <set>
#include <stdexcept>
#include <string>

namespace tolvan::test {

// Counts constructions and destructions; a second destruction of the same object fails.
struct Lifetimes {
    inline static int made = 0;
    inline static int destroyed = 0;
    inline static bool duplicate = false;
    // Addresses of objects born and not yet died. An address that the allocator reuses is entered
    // again by born, so it does not count as a duplicate.
    inline static std::set<const void*> live;
    inline static bool forbidden = false; // set while no destruction may happen
    inline static bool destroyedWhileForbidden = false;

    // Call this while no counted object is alive: one that outlives the reset is missing from
    // live, and its later destruction sets duplicate.
    static void reset()
    {
        made = destroyed = 0;
        duplicate = destroyedWhileForbidden = forbidden = false;
        live.clear();
    }
    static void born(const void* object)
    {
        ++made;
        live.insert(object);
    }
    static void died(const void* object)
    {
        ++destroyed;
        // erase returns how many entries it removed, so 0 means that this address was not
        // registered as alive.
        if (!live.erase(object))
            duplicate = true;
        if (forbidden)
            destroyedWhileForbidden = true;
    }
};

enum class Mode { Fast = 0, Nice = 1, Exact = 2 };

class Counter : public NativeObject {
public:
    explicit Counter(double start = 0) : start(start), value(start) { Lifetimes::born(this); }
    ~Counter() override { Lifetimes::died(this); }

    void ensureJsObject(JSContextRef context) override;

    static Counter* create(double start) { return new Counter(start); }

    // Accumulates instead of just adding: with value 1, add(2, 3) returns 6 and leaves value at 6.
    double add(double a, double b) { return value += a + b; }
    // Only the result is cut to an integer: with value 1.5, addInt(2) stores 3.5 and returns 3.
    int addInt(int a) noexcept { return int(value += a); }
    std::string describe(const std::string& prefix, bool flag, int number) const
    {
        return prefix + "|" + (flag ? "true" : "false") + "|" + std::to_string(number);
    }
    // A null argument gives -1, which a test can tell from a sum as long as its values do not add
    // up to -1.
    double sumOf(Counter* other) { return other ? value + other->value : -1; }
    // A new object is handed over with its creator's reference: a plain pointer result is
    // only borrowed.
    ScriptValue twin() { return ScriptValue::makeObject(new Counter(value), true); }
    void fail() { throw std::runtime_error("broken counter"); }
    // Without a this object: a listener list holding its own owner would keep it forever.
    void listen(CoreFunction* function) { listeners.add(function, nullptr); }
    void unlisten(CoreFunction* function) { listeners.remove(function, nullptr); }
    void fire(double number)
    {
        const ScriptValue args[] = {ScriptValue::fromDouble(number)};
        listeners.call(1, args);
    }
    std::string label() const { return name; }
    void setLabel(const std::string& text) { name = text; }
    void keep(NativeObject* object) { kept.assign(object); }

    // Keeps the constructor argument while value moves on, so the two differ after the first
    // non-zero add.
    const double start;
    double value = 0;
    std::string name = "counter";
    Mode mode = Mode::Fast;
    ListenerList listeners;
    ObjectRef<> kept;
};

// A class scripts may not construct.
class Fixed : public NativeObject {
public:
    Fixed() { Lifetimes::born(this); }
    ~Fixed() override { Lifetimes::died(this); }
    void ensureJsObject(JSContextRef context) override;
    int answer() const { return 42; }
};

inline Counter* makeCounter(double start) { return Counter::create(start); }
// A free function bound as the method "twice": self takes the place of this. With value 3 and
// factor 2 it returns 12.
inline double counterTwice(Counter* self, double factor) { return self->value * 2 * factor; }
inline Counter* makeNothing() { return nullptr; }

using CounterBinding = ScriptBinding<Counter, "JSCounter">;

inline const NativeFunctionEntry counterMethods[] = {
    CounterBinding::method<"add", &Counter::add>(),
    CounterBinding::method<"addInt", &Counter::addInt>(),
    CounterBinding::method<"describe", &Counter::describe>(),
    CounterBinding::method<"sumOf", &Counter::sumOf>(),
    CounterBinding::method<"twin", &Counter::twin>(),
    CounterBinding::method<"fail", &Counter::fail>(),
    CounterBinding::method<"listen", &Counter::listen>(),
    CounterBinding::method<"unlisten", &Counter::unlisten>(),
    CounterBinding::method<"fire", &Counter::fire>(),
    CounterBinding::method<"keep", &Counter::keep>(),
    CounterBinding::method<"twice", &counterTwice>(),
};

// "fixedName" has the same getter as "label" but no setter, so it follows each change made through
// "label".
inline const NativePropertyEntry counterProperties[] = {
    CounterBinding::property<"value", &Counter::value, &Counter::value>(),
    CounterBinding::property<"label", &Counter::label, &Counter::setLabel>(),
    CounterBinding::property<"fixedName", &Counter::label>(),
    CounterBinding::enumProperty<"mode", &Counter::mode, &Counter::mode, "fast", "nice", "exact">(),
};

inline const NativeConstantEntry counterConstants[] = {
    CounterBinding::constant<"start", &Counter::start>(),
};

inline const ScriptClass counterScriptClass = {
    .name = "Counter",
    .methods = counterMethods,
    .properties = counterProperties,
    .constants = counterConstants,
    .constructor = CounterBinding::constructor<&makeCounter>(),
};

// Defined down here because it needs counterScriptClass, whose tables in turn need the complete
// Counter.
inline void Counter::ensureJsObject(JSContextRef context) { createJsObject(context, counterScriptClass, this); }

using FixedBinding = ScriptBinding<Fixed, "JSFixed">;
inline const NativeFunctionEntry fixedMethods[] = {
    FixedBinding::method<"answer", &Fixed::answer>(),
};
inline const ScriptClass fixedScriptClass = {.name = "Fixed", .methods = fixedMethods};

inline void Fixed::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(fixedScriptClass), this); }

// A class whose constructor declines.
class Broken : public NativeObject {};
inline Broken* makeBroken() { return nullptr; }
// The factory returns null for each call, which exercises a constructor that yields no object.
inline const ScriptClass brokenScriptClass = {
    .name = "Broken",
    .constructor = ScriptBinding<Broken, "JSBroken">::constructor<&makeBroken>(),
};

} // namespace tolvan::test
