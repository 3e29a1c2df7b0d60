#include "base/ParsedUrl.h"
#include "platform/MainThread.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"
#include "runtime/io/LocalStorage.h"
#include "runtime/io/Network.h"
#include "runtime/io/ScriptRequestFunctions.h"
#include "runtime/io/ScriptStorageFunctions.h"
#include "runtime/io/tests/support/NetworkTesting.h"
#include "tools/testing/LocalServer.h"

using namespace tolvan;

namespace {

const NativeFunctionEntry netFunctions[] = {
    ScriptFunctions::function<"loadResource", &loadResource>(),
    ScriptFunctions::function<"loadResourceSync", &loadResourceSync>(),
    ScriptFunctions::function<"httpRequest", &httpRequest>(),
    ScriptFunctions::function<"abortNetworkTask", &abortNetworkTask>(),
    ScriptFunctions::function<"localStorageSetItem", &localStorageSetItem>(),
    ScriptFunctions::function<"localStorageGetItem", &localStorageGetItem>(),
    ScriptFunctions::function<"localStorageRemoveItem", &localStorageRemoveItem>(),
    ScriptFunctions::function<"localStorageClear", &localStorageClear>(),
    ScriptFunctions::function<"localStorageGetItemKeyList", &localStorageGetItemKeyList>(),
    ScriptFunctions::function<"sessionStorageSetItem", &sessionStorageSetItem>(),
    ScriptFunctions::function<"sessionStorageGetItem", &sessionStorageGetItem>(),
};
const ScriptFunctionSet netFunctionSet = {"net", netFunctions};

// Records every call a callback object gets, with the body's form.
const char* const recorder = R"JS(
var log = [];
function describe(body) {
    if (body === undefined) return 'none';
    if (body instanceof ArrayBuffer) return 'ArrayBuffer:' + body.byteLength + ':' + String.fromCharCode.apply(null, new Uint8Array(body).slice(0, 8));
    return 'text:' + body;
}
function callbacks(tag) {
    return {
        onSuccess: function (result, body) { log.push([tag, 'onSuccess', JSON.parse(result), describe(body)]); },
        onError: function (json) { log.push([tag, 'onError', JSON.parse(json)]); },
        onTimeout: function (json) { log.push([tag, 'onTimeout', JSON.parse(json)]); },
        onHeader: function (json) { log.push([tag, 'onHeader', JSON.parse(json)]); },
        onAbort: function () { log.push([tag, 'onAbort']); }
    };
}
function calls(tag) { return log.filter(function (e) { return e[0] === tag; }); }
function names(tag) { return calls(tag).map(function (e) { return e[1]; }).join(','); }
)JS";

class ScriptRequestsTest : public test::ScriptTest {
protected:
    void SetUp() override
    {
        test::ScriptTest::SetUp();
        FileTool::setWorkDirectory(log.home().file("games"));
        network = std::make_unique<Network>();
        network->init();
        network->resolver().setBaseUrl(server.url("/index.html").c_str());
        setScriptNetwork(network.get());
        installFunctionSet(context, netFunctionSet, global());
        run(recorder);
    }
    void TearDown() override
    {
        setScriptNetwork(nullptr);
        network.reset();
        closeLocalStorage();
        test::ScriptTest::TearDown();
    }

    bool waitFor(const std::string& condition)
    {
        return MainThread::runUntil([&] { return runBool(condition); });
    }

    test::LocalServer server {{"python3", test::cacheServerScript()}};
    std::unique_ptr<Network> network;
};

} // namespace

TEST_F(ScriptRequestsTest, RequestsReachTheirCallbacks)
{
    const std::string echo = server.url("/echo");
    const std::string file = server.url("/file/data.bin?size=20");
    EXPECT_GE(runNumber("net.httpRequest('" + echo + "', 'GET', '{\"X-A\":\"1\"}', '', false, callbacks('text'), 0)"), 1);
    runNumber("net.httpRequest('" + file + "', 'get', '', '', true, callbacks('bytes'), 0)");
    runNumber("net.httpRequest('" + echo + "', 'post', '', new Uint8Array([104, 105]), false, callbacks('post'), 0)");
    runNumber("net.httpRequest('" + server.url("/status/404") + "', 'GET', '', '', false, callbacks('missing'), 0)");
    runNumber("net.httpRequest('" + server.url("/slow?ms=3000") + "', 'GET', '', '', false, callbacks('slow'), 200)");
    // A caller without onTimeout (a script element's loader) hears the time-out as its error.
    run("var errorOnly = callbacks('errorOnly'); delete errorOnly.onTimeout;"
        "net.httpRequest('" + server.url("/slow?ms=3000") + "', 'GET', '', '', false, errorOnly, 200);");
    ASSERT_TRUE(waitFor("['text','bytes','post','missing','slow','errorOnly'].every(function (t) { return /onSuccess|onError|onTimeout/.test(names(t)); })"));

    EXPECT_EQ(runString("names('text')"), "onHeader,onSuccess");
    EXPECT_EQ(runString("calls('text')[0][2]['X-Echo']"), "yes");
    EXPECT_EQ(runString("JSON.stringify(calls('text')[1][2])"), "{\"url\":\"" + echo + "\",\"path\":\"\",\"redirect\":0}");
    EXPECT_TRUE(runBool("/\"X-A\": \"1\"/.test(calls('text')[1][3])"));
    EXPECT_EQ(runString("calls('bytes')[1][3]"), "ArrayBuffer:20:data.bin");
    EXPECT_TRUE(runBool("/\"body\": \"hi\"/.test(calls('post')[1][3])"));
    EXPECT_EQ(runString("names('missing')"), "onHeader,onError");
    EXPECT_EQ(runString("JSON.stringify(calls('missing')[1][2])"), "{\"url\":\"" + server.url("/status/404") + "\",\"path\":\"\",\"code\":404}");
    EXPECT_EQ(runString("names('slow')"), "onTimeout");
    EXPECT_EQ(runNumber("calls('slow')[0][2].code"), 0);
    EXPECT_EQ(runString("names('errorOnly')"), "onError");
    EXPECT_EQ(runNumber("calls('errorOnly')[0][2].code"), 0);
}

TEST_F(ScriptRequestsTest, ResourceLoadsSynchronousLoadsAndMissingCallbacks)
{
    const std::string script = server.url("/file/game.js?cc=max-age%3D600");
    EXPECT_TRUE(runBool("net.loadResource('" + script + "', callbacks('first')) === undefined"));
    ASSERT_TRUE(waitFor("names('first') === 'onHeader,onSuccess'"));
    EXPECT_EQ(runString("calls('first')[1][2].path"), FileTool::getWorkDirectory() + urlToCachePath(parseUrl(script)).full);

    // Fresh in the cache: answered after the call returned -1, without the network.
    EXPECT_EQ(runNumber("net.loadResource('" + script + "', 'GET', '', '', false, callbacks('again'), 0)"), -1);
    EXPECT_EQ(runString("names('again')"), "");
    ASSERT_TRUE(waitFor("names('again') === 'onSuccess'"));

    // The synchronous form has called back, without headers, when it returns.
    run("net.loadResourceSync('" + server.url("/redirect?to=/file/sync.txt") + "', 'GET', '', '', false, callbacks('sync'), 0)");
    EXPECT_EQ(runString("names('sync')"), "onSuccess");
    EXPECT_EQ(runString("calls('sync')[0][2].url"), server.url("/file/sync.txt"));

    // Aborting stops the request: the script hears onAbort at once and nothing later.
    run("var id = net.httpRequest('" + server.url("/slow?ms=200") + "', 'GET', '', '', false, callbacks('aborted'), 0); net.abortNetworkTask(id);");
    EXPECT_EQ(runString("names('aborted')"), "onAbort");
    EXPECT_FALSE(MainThread::runUntil([&] { return runString("names('aborted')") != "onAbort"; }, std::chrono::milliseconds(600)));

    EXPECT_EQ(runNumber("net.httpRequest('" + server.url("/echo") + "', 'GET', '', '', false, undefined, 0)"), -1);
    EXPECT_TRUE(runBool("net.loadResource('x') === undefined"));
}

TEST_F(ScriptRequestsTest, StorageFunctions)
{
    EXPECT_TRUE(runBool("net.localStorageGetItem('k') === null")); // nothing open yet
    openLocalStorage(server.url("/index.html"), false, "");
    run("net.localStorageSetItem('k', 'v'); net.localStorageSetItem('only');");
    EXPECT_EQ(runString("net.localStorageGetItem('k')"), "v");
    EXPECT_EQ(runString("net.localStorageGetItem('only')"), "undefined");
    EXPECT_TRUE(runBool("net.localStorageGetItem('never') === null"));
    EXPECT_EQ(runString("JSON.parse(net.localStorageGetItemKeyList()).sort().join(',')"), "k,only");
    run("net.localStorageRemoveItem('k'); net.sessionStorageSetItem('s', 1);");
    EXPECT_TRUE(runBool("net.localStorageGetItem('k') === null"));
    EXPECT_EQ(runString("net.sessionStorageGetItem('s')"), "1");
    run("net.localStorageSetItem('nul', 'a\\u0000b');");
    EXPECT_TRUE(runBool("net.localStorageGetItem('nul') === 'a\\u0000b'"));
    run("net.localStorageClear();");
    EXPECT_EQ(runString("net.localStorageGetItemKeyList()"), "[]");
}

TEST_F(ScriptRequestsTest, RepeatedHeadersAndBinaryBodiesReachScriptsWhole)
{
    // The raw texts: parsing the header JSON would fold the two Set-Cookie keys into one.
    run("var raw = {};"
        "function rawCallbacks(tag) { return {"
        "  onHeader: function (json) { raw[tag + ':header'] = json; },"
        "  onSuccess: function (result, body) { raw[tag] = body; },"
        "  onError: function (json) { raw[tag] = 'error ' + json; } }; }"
        "function counts(values, size) {"
        "  if (values.length !== size) return false;"
        "  for (var i = 0; i < size; ++i) if (values[i] !== i % 256) return false;"
        "  return true; }");
    run("net.httpRequest('" + server.url("/bytes?size=1000") + "', 'GET', '', '', true, rawCallbacks('bytes'), 0);"
        "net.httpRequest('" + server.url("/bytes?size=128") + "', 'GET', '', '', false, rawCallbacks('text'), 0);");
    ASSERT_TRUE(waitFor("'bytes' in raw && 'text' in raw"));

    EXPECT_TRUE(runBool("raw.bytes instanceof ArrayBuffer && counts(new Uint8Array(raw.bytes), 1000)"));
    // Text from the first 128 byte values, NUL included.
    EXPECT_TRUE(runBool("typeof raw.text === 'string' && counts(Array.from(raw.text, function (c) { return c.charCodeAt(0); }), 128)"));
    for (const char* tag : {"bytes", "text"}) {
        SCOPED_TRACE(tag);
        const std::string header = runString(std::string("raw['") + tag + ":header']");
        EXPECT_NE(header.find(R"("X-Twice":"a, b")"), std::string::npos) << header;
        EXPECT_NE(header.find(R"("Set-Cookie":"a=1","Set-Cookie":"b=2")"), std::string::npos) << header;
    }
}
