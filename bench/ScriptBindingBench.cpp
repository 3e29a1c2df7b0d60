// A native method called from a script loop through the binding mechanism, against the same
// work done by a bare engine callback made with JSObjectMakeFunctionWithCallback. Both are
// called as methods of an object, so that only the call path differs.

#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptEngine.h"
#include "runtime/core/ScriptEngineHost.h"

#include <benchmark/benchmark.h>

namespace tolvan {
namespace {

struct QuietHost : ScriptEngineHost {
    bool boolOption(const char*) const override { return false; }
    bool isMiniGame() const override { return true; }
};

class Adder : public NativeObject {
public:
    double add(double a, double b) { return total += a + b; }
    double total = 0;
};

using AdderBinding = ScriptBinding<Adder, "JSAdder">;
const NativeFunctionEntry adderMethods[] = {AdderBinding::method<"add", &Adder::add>()};
const ScriptClass adderScriptClass = {.name = "Adder", .methods = adderMethods};

double bareTotal = 0;

JSValueRef bareAdd(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef*)
{
    double a = count > 0 ? JSValueToNumber(context, arguments[0], nullptr) : 0;
    double b = count > 1 ? JSValueToNumber(context, arguments[1], nullptr) : 0;
    return JSValueMakeNumber(context, bareTotal += a + b);
}

constexpr int CallsPerRun = 100000;

class ScriptBindingFixture : public benchmark::Fixture {
public:
    void SetUp(benchmark::State&) override
    {
        engine = std::make_unique<ScriptEngine>(host);
        engine->createGlobalContext();
        JSGlobalContextRef context = engine->globalContext();
        JSObjectRef global = JSContextGetGlobalObject(context);
        adder = new Adder;
        createJsObject(context, scriptClassRef(adderScriptClass), adder);
        setNamedProperty(context, global, "adder", adder->jsObject);
        JSObjectRef bare = makePlainObject(context);
        setNamedProperty(context, bare, "add", makeJsFunction(context, "add", bareAdd));
        setNamedProperty(context, global, "bare", bare);
    }
    void TearDown(benchmark::State&) override
    {
        engine->destroy();
        engine.reset();
        NativeObject::unref(adder);
    }

    void runLoop(benchmark::State& state, const char* target)
    {
        std::string source = std::string("(function () { var s = 0; for (var i = 0; i < ") + std::to_string(CallsPerRun)
            + "; ++i) s = " + target + ".add(i, 1); return s; })()";
        for (auto _ : state)
            benchmark::DoNotOptimize(engine->evaluate(source.c_str(), "bench.js").raw());
        state.SetItemsProcessed(state.iterations() * CallsPerRun);
    }

    QuietHost host;
    std::unique_ptr<ScriptEngine> engine;
    Adder* adder = nullptr;
};

BENCHMARK_F(ScriptBindingFixture, BindingMethod)(benchmark::State& state) { runLoop(state, "adder"); }
BENCHMARK_F(ScriptBindingFixture, BareCallback)(benchmark::State& state) { runLoop(state, "bare"); }
// The mechanism with its value-encoding shortcuts off: every conversion through the engine.
BENCHMARK_F(ScriptBindingFixture, BindingMethodPublicApi)(benchmark::State& state)
{
    setValueEncodingFastPaths(false);
    runLoop(state, "adder");
    setValueEncodingFastPaths(true);
}

} // namespace
} // namespace tolvan

BENCHMARK_MAIN();
