// The databases through their script class in a real JavaScriptCore context, over real
// SQLite files in a temporary work directory.

#include "base/FileHelpers.h"
#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/indexeddb/IndexedDbBinding.h"
#include "runtime/io/indexeddb/IndexedDbFiles.h"
#include "tools/testing/ShellCommand.h"

#include <iostream>

using namespace tolvan;

namespace {

// log(tag) makes a callback object that records its calls as "tag:event:answer";
// open(name, version, upgrade) opens a database into dbs[name].
const char* const kRecorder = R"JS(
var seen = [];
var dbs = {};
function describe(value) {
    if (value === undefined) return 'undefined';
    if (typeof value === 'object' && value !== null) return 'db';
    return typeof value === 'string' ? JSON.stringify(value) : String(value);
}
function log(tag) {
    return {
        onSuccess: function (value) { seen.push(tag + ':ok:' + describe(value)); },
        onError: function (value) { seen.push(tag + ':error:' + describe(value)); }
    };
}
function open(name, version, upgrade) {
    var callbacks = log('open ' + name);
    callbacks.onSuccess = function (db) { dbs[name] = db; seen.push('open ' + name + ':ok'); };
    callbacks.onUpgradeNeeded = function (db) { seen.push('upgrade ' + name); if (upgrade) upgrade(db); };
    indexedDB.open(name, version, callbacks);
}
function answers() { var list = seen; seen = []; return list.join('|'); }
)JS";

class IndexedDbTest : public test::ScriptTest {
protected:
    void SetUp() override
    {
        test::ScriptTest::SetUp();
        createWorkerPool();
        FileTool::setWorkDirectory(log.home().file("games"));
        registerScriptClass(context, indexedDbScriptClass(), global());
        run(kRecorder);
    }
    void TearDown() override
    {
        closeAllDatabases();
        destroyWorkerPool();
        test::ScriptTest::TearDown();
    }

    // Runs the queued answers, and those they queue, to the end; answers what they recorded.
    std::string settle()
    {
        for (int round = 0; round < 20; ++round)
            runFrameTasks();
        return runString("answers()");
    }
    std::string file(const std::string& name) const { return log.home().file("games/databases/" + name); }
};

TEST_F(IndexedDbTest, UpgradeRequestsAndCursorsOverOneFile)
{
    run("open('save', 1, function (db) {"
        "  db.db_createObjectStore('saves', {keyPath: 'id'});"
        "  db.store_createIndex('saves', 'byLevel', 'level', false);"
        "});");
    // Nothing answers inside the call that asked.
    EXPECT_EQ(runString("answers()"), "");
    EXPECT_EQ(settle(), "upgrade save|open save:ok");
    ASSERT_TRUE(isRegularFile(file("save")));

    run("var db = dbs.save;"
        "var nested = {id: 'n', level: 2, tiny: 0.0000001, third: 1/3, big: 1e300, neg: -0.5, flag: true, none: null,"
        "  list: [1, 'two', {three: [3]}], deep: {a: {b: {c: '名前'}}}};"
        "db.store_add('saves', log('add n'), nested);"
        "db.store_add('saves', log('add 10'), {id: 10, level: 1});"
        "db.store_add('saves', log('add 9'), {id: 9, level: 2});"
        "db.store_add('saves', log('add 2e-7'), {id: 0.0000002, level: 3});"
        "db.store_add('saves', log('add 1e-7'), {id: 0.0000001, level: 3});"
        "db.store_add('saves', log('add a'), {id: 'a'});"
        "db.store_add('saves', log('again 9'), {id: 9, level: 5});");
    EXPECT_EQ(settle(), "add n:ok:\"\"|add 10:ok:\"\"|add 9:ok:\"\"|add 2e-7:ok:\"\"|add 1e-7:ok:\"\"|add a:ok:\"\"|"
                        "again 9:error:false");

    // Nested values, small and long numbers come back equal.
    run("var got; db.store_get('saves', {onSuccess: function (text) { got = JSON.parse(text); }}, 'id', 'n');");
    settle();
    EXPECT_TRUE(runBool("JSON.stringify(got) === JSON.stringify(nested)")) << runString("JSON.stringify(got)");
    run("db.store_get('saves', log('get 1e-7'), 'id', 0.0000001);"
        "db.store_get('saves', log('get none'), 'id', 'missing');"
        "db.store_get('saves', log('by level'), 'level', 3);"
        "db.store_get('saves', log('object key'), 'id', {});");
    EXPECT_EQ(settle(), "get 1e-7:ok:\"{\\\"id\\\":1e-7,\\\"level\\\":3.0}\"|get none:ok:\"\"|"
                        "by level:ok:\"[{\\\"id\\\":1e-7,\\\"level\\\":3.0},{\\\"id\\\":2e-7,\\\"level\\\":3.0}]\"|"
                        "object key:error:false");

    // Cursors in the web's key order: numbers by value, then texts.
    run("var keys; db.store_openCursor('saves', {onSuccess: function (text) {"
        "  keys = JSON.parse(text).map(function (row) { return row.id; }).join(','); }});"
        "db.store_openKeyCursor('saves', log('key cursor'), 'id');");
    EXPECT_EQ(settle(), "key cursor:ok:\"[{\\\"id\\\":1e-7},{\\\"id\\\":2e-7},{\\\"id\\\":9.0},{\\\"id\\\":10.0},"
                        "{\\\"id\\\":\\\"a\\\"},{\\\"id\\\":\\\"n\\\"}]\"");
    EXPECT_EQ(runString("keys"), "1e-7,2e-7,9,10,a,n");

    // Put replaces the whole record; count counts the key column, or every row.
    run("db.store_put('saves', log('put'), 'id', {id: 9, name: 'nine'});"
        "db.store_get('saves', log('get 9'), 'id', 9);"
        "db.store_count('saves', log('count all'));"
        "db.store_count('saves', log('count 9'), 9);"
        "db.store_count('saves', log('count \"9\"'), '9');"
        "db.store_delete('saves', log('delete 10'), 10);"
        "db.store_count('saves', log('count after'));");
    EXPECT_EQ(settle(), "put:ok:\"\"|get 9:ok:\"{\\\"id\\\":9.0,\\\"name\\\":\\\"nine\\\"}\"|count all:ok:6|count 9:ok:1|"
                        "count \"9\":ok:0|delete 10:ok:\"\"|count after:ok:5");

    // Indexes: a unique one refuses a second equal value until it is dropped.
    run("db.store_createIndex('saves', 'byName', 'name', true);"
        "db.store_add('saves', log('same name'), {id: 'x', name: 'nine'});"
        "seen.push('index ' + db.store_indexKeyPath('saves', 'byName') + ' ' + db.store_indexKeyPath('other', 'byName'));"
        "db.store_deleteIndex('saves', 'byName');"
        "db.store_add('saves', log('same name later'), {id: 'x', name: 'nine'});");
    EXPECT_EQ(settle(), "index name |same name:error:false|same name later:ok:\"\"");

    run("db.store_clear('saves', log('clear'));"
        "db.store_openCursor('saves', log('empty cursor'));"
        "seen.push('still there ' + db.trans_objectStore('saves') + ' ' + db.db_objectStoreNames());");
    EXPECT_EQ(settle(), "still there true [\"saves\"]|clear:ok:\"\"|empty cursor:ok:\"[]\"");
}

TEST_F(IndexedDbTest, TheVersionRisesOnlyWhenTheUpgradeFinishes)
{
    run("open('game', 2, function () { throw new Error('broken upgrade'); });");
    EXPECT_EQ(settle(), "upgrade game|open game:error:false");
    EXPECT_THAT(host.jsErrors, testing::Contains(testing::HasSubstr("broken upgrade")));
    // Nothing of the failed upgrade stayed, and the next open upgrades again.
    run("open('game', 2, function (db) { db.db_createObjectStore('s', {keyPath: 'id'}); db.store_add('s', log('in upgrade'), {id: 1}); });");
    EXPECT_EQ(settle(), "upgrade game|in upgrade:ok:\"\"|open game:ok");
    run("dbs.game.db_close(); open('game', 2); open('game', 1);");
    EXPECT_EQ(settle(), "open game:ok|open game:ok");
    // The data outlives the connection that wrote it, and a lower version asked for opens the
    // stored one.
    run("seen.push('version ' + dbs.game.db_version()); dbs.game.store_count('s', log('count'));");
    EXPECT_EQ(settle(), "version 2|count:ok:1");
    const test::ShellCommand version = test::ShellCommand::run("sqlite3 '" + file("game") + "' 'PRAGMA user_version;'");
    EXPECT_EQ(version.out, "2\n");
    // No callback object: nothing is opened.
    run("indexedDB.open('silent', 1);");
    EXPECT_EQ(settle(), "");
    EXPECT_FALSE(isRegularFile(file("silent")));
}

TEST_F(IndexedDbTest, EveryRequestAnswers)
{
    run("open('db', 1, function (db) { db.db_createObjectStore('s', {keyPath: 'id'}); });");
    settle();
    run("var db = dbs.db;"
        "db.store_add('s', log('number'), 5);"
        "db.store_add('s', log('undefined'));"
        "db.store_add('s', log('empty object'), {});"
        "db.store_add('', log('no store'), {id: 1});"
        "db.store_add('missing', log('missing store'), {id: 1});"
        "db.store_put('s', log('put string'), 'id', 'text');"
        "db.store_delete('s', log('delete object key'), {a: 1});"
        "db.store_clear('', log('clear no store'));"
        "db.store_count('s', null);"
        "db.store_get.call({}, 's', log('other this'), 'id', 1);");
    EXPECT_EQ(settle(), "number:error:false|undefined:error:false|empty object:error:false|no store:error:false|"
                        "missing store:error:false|put string:error:false|delete object key:error:false|"
                        "clear no store:error:false");
    EXPECT_NE(log.all().find("IndexedDB.store_get() : Invalid Native Object"), std::string::npos);

    // A deleted database closes its connections: writes fail instead of reaching the
    // removed file, and a new open starts empty.
    run("db.store_add('s', log('before'), {id: 1});"
        "indexedDB.deleteDatabase('db', log('delete db'));"
        "db.store_add('s', log('after'), {id: 2});");
    EXPECT_EQ(settle(), "before:ok:\"\"|delete db:ok:\"\"|after:error:false");
    EXPECT_FALSE(isRegularFile(file("db")));
    run("open('db', 1);");
    EXPECT_EQ(settle(), "upgrade db|open db:ok");
}

TEST_F(IndexedDbTest, HostileNamesStayNames)
{
    const char* const names[] = {
        "a\"b", "x\" (id); DROP TABLE \"keep", "'; DELETE FROM keep; --", "名前 with space", "[bracket]", "`tick`",
        "id",
    };
    run("open('names', 1, function (db) { db.db_createObjectStore('keep', {keyPath: 'id'}); });");
    settle();
    run("var db = dbs.names; db.store_add('keep', log('keep'), {id: 'kept'});");
    EXPECT_EQ(settle(), "keep:ok:\"\"");
    for (const char* name : names) {
        const std::string quoted = jsValueToJson(context, jsMakeString(context, name));
        run("var n = " + quoted + "; db.db_createObjectStore(n, {keyPath: n});"
            "db.store_createIndex(n, n + ' index', n + ' field', true);"
            "var record = {}; record[n] = 'key ' + n; record[n + ' field'] = 'value';"
            "db.store_add(n, log('add'), record);"
            "db.store_get(n, log('get'), n, 'key ' + n);"
            "seen.push('store ' + db.trans_objectStore(n) + ' ' + (db.store_getKeyPath(n) === n) + ' '"
            "  + (db.store_indexKeyPath(n, n + ' index') === n + ' field'));");
        const std::string expectedGet = jsValueToJson(context, run("JSON.stringify(record)"));
        EXPECT_EQ(settle(), "store true true true|add:ok:\"\"|get:ok:" + expectedGet) << name;
    }
    // Names SQLite keeps for itself ("sqlite_" first) and a name with NUL are refused, not used.
    run("db.db_createObjectStore('sqlite_master'); db.store_add('sqlite_master', log('reserved'), {id: 1});"
        "db.db_createObjectStore('sqlite_like'); db.store_add('sqlite_like', log('reserved prefix'), {id: 1});"
        "db.db_createObjectStore('a\\u0000b'); db.store_add('a\\u0000b', log('nul'), {id: 1});"
        "db.store_count('keep', log('keep count'));");
    EXPECT_EQ(settle(), "reserved:error:false|reserved prefix:error:false|nul:error:false|keep count:ok:1");

    struct DatabaseName {
        const char* script;
        bool allowed;
    };
    const DatabaseName databases[] = {
        {"'../escape'", false}, {"'a/b'", false}, {"'.'", false}, {"'..'", false}, {"''", false},
        {"'a\\u0000b'", false}, {"'save-journal'", false}, {"'save-wal'", false}, {"'save-shm'", false},
        {"'..hidden'", true}, {"'名前 \"quoted\"'", true},
    };
    for (const DatabaseName& database : databases) {
        run(std::string("indexedDB.open(") + database.script + ", 1, log('open'));");
        EXPECT_EQ(settle(), database.allowed ? "open:ok:db" : "open:error:false") << database.script;
    }
    EXPECT_FALSE(isRegularFile(log.home().file("games/escape")));

    const test::ShellCommand schema = test::ShellCommand::run("sqlite3 '" + file("names") + "' .schema");
    std::cout << "sqlite3 .schema of " << file("names") << ":\n" << schema.out;
    EXPECT_NE(schema.out.find("CREATE TABLE IF NOT EXISTS \"x\"\" (id); DROP TABLE \"\"keep\""), std::string::npos) << schema.out;
}

TEST_F(IndexedDbTest, FilesWrittenByEarlierVersionsStillRead)
{
    // The layout earlier versions wrote: a keyless store keyed by its "id" column, structured
    // values as BLOBs of plain JSON (one with a key that begins with NUL).
    ASSERT_EQ(test::ShellCommand::run("mkdir -p '" + log.home().file("games/databases") + "' && sqlite3 '" + file("old")
                                      + "' \"PRAGMA user_version = 3; CREATE TABLE saves (id PRIMARY KEY, level, data);"
                                        " INSERT INTO saves VALUES ('a', 2.0, CAST('{\\\"k\\\":[1,\\\"two\\\"],\\\"when\\\":\\\"2023-11-14\\\"}' AS BLOB));"
                                        " INSERT INTO saves VALUES ('b', 1.0, CAST('{\\\"\\\\u0000x\\\":true}' AS BLOB));\"")
                  .status,
              0);
    run("open('old', 0);");
    EXPECT_EQ(settle(), "open old:ok");
    run("var db = dbs.old; seen.push('version ' + db.db_version() + ' key ' + db.store_getKeyPath('saves'));"
        "db.store_openCursor('saves', log('cursor'));"
        "db.store_put('saves', log('put'), 'id', {id: 'c', level: 3, data: new Uint8Array([1, 2])});"
        "db.store_get('saves', log('get c'), 'id', 'c');");
    EXPECT_EQ(settle(), "version 3 key id|"
                        "cursor:ok:\"[{\\\"id\\\":\\\"a\\\",\\\"level\\\":2.0,\\\"data\\\":{\\\"k\\\":[1,\\\"two\\\"],\\\"when\\\":\\\"2023-11-14\\\"}},"
                        "{\\\"id\\\":\\\"b\\\",\\\"level\\\":1.0,\\\"data\\\":{\\\"\\\\u0000\\\\u0000x\\\":true}}]\"|put:ok:\"\"|"
                        "get c:ok:\"{\\\"id\\\":\\\"c\\\",\\\"level\\\":3.0,\\\"data\\\":{\\\"\\\\u0000\\\":\\\"Uint8Array\\\",\\\"v\\\":\\\"AQI=\\\"}}\"");
}

TEST_F(IndexedDbTest, AValueThatCannotBeClonedThrowsAndWritesNothing)
{
    run("open('clone', 1, function (db) { db.db_createObjectStore('s', {keyPath: 'id'}); });");
    settle();
    const char* const values[] = {
        "{id: 1, run: function () {}}",
        "{id: 1, nested: {deeper: [Symbol('s')]}}",
        "(function () { var o = {id: 1}; o.self = {back: o}; return o; })()",
        "(function () { var o = {id: 1}, at = o; for (var i = 0; i < 5000; ++i) at = at.next = {}; return o; })()",
    };
    for (const char* value : values) {
        run(std::string("var thrown = 'none'; try { dbs.clone.store_put('s', log('put'), 'id', ") + value
            + "); } catch (e) { thrown = e.name; }"
              "seen.push(thrown); dbs.clone.store_count('s', log('count'));");
        EXPECT_EQ(settle(), "DataCloneError|count:ok:0") << value;
    }
    // Methods a prototype lends are no part of the value.
    run("function Hero() { this.id = 'h'; } Hero.prototype.heal = function () {};"
        "dbs.clone.store_put('s', log('put hero'), 'id', new Hero());");
    EXPECT_EQ(settle(), "put hero:ok:\"\"");
}

// A record made for one store has that store's shape: any other store, of this database or
// another, refuses it as it refuses a value it cannot take a key from, and keeps nothing of it.
TEST_F(IndexedDbTest, APreparedRecordGoesOnlyIntoItsOwnStore)
{
    run("open('shape', 1, function (db) {"
        "  db.db_createObjectStore('plain'); db.db_createObjectStore('kp', {keyPath: 'kp'});"
        "  db.db_createObjectStore('id', {keyPath: 'id'});"
        "});"
        "open('elsewhere', 1, function (db) { db.db_createObjectStore('plain'); });");
    settle();
    struct Case {
        const char* made; // the store_record call, on dbs.shape
        const char* write; // a write of it as `r`
    };
    const Case cases[] = {
        {"store_record('plain', 'put', 42)", "dbs.shape.store_put('kp', log('put'), 'kp', r)"},
        {"store_record('plain', 'add', {kp: 1})", "dbs.shape.store_add('kp', log('add'), r)"},
        {"store_record('id', 'put', {id: 1, kp: 2})", "dbs.shape.store_put('kp', log('put'), 'kp', r)"},
        {"store_record('kp', 'add', {kp: 1})", "dbs.shape.store_add('plain', log('add'), r, 'key')"},
        {"store_record('plain', 'put', 42)", "dbs.elsewhere.store_put('plain', log('put'), '', r, 'key')"},
    };
    for (const Case& c : cases) {
        run(std::string("var r = dbs.shape.") + c.made + ", thrown = 'none';"
            "try { " + c.write + "; } catch (e) { thrown = e.name; }"
            "seen.push(thrown);"
            "['plain', 'kp', 'id'].forEach(function (store) { dbs.shape.store_count(store, log(store)); });"
            "dbs.elsewhere.store_count('plain', log('elsewhere'));");
        EXPECT_EQ(settle(), "DataError|plain:ok:0|kp:ok:0|id:ok:0|elsewhere:ok:0") << c.made << " " << c.write;
    }
    // Its own store takes it.
    run("var r = dbs.shape.store_record('plain', 'put', 42);"
        "dbs.shape.store_put('plain', log('own store'), '', r, 'key');"
        "dbs.shape.store_get('plain', log('get'), '', 'key');");
    EXPECT_EQ(settle(), "own store:ok:\"\"|get:ok:\"{\\\"\\\\u0000key\\\":\\\"key\\\",\\\"\\\\u0000value\\\":42.0}\"");
}

TEST_F(IndexedDbTest, KeysCompareInTheWebsOrder)
{
    struct Case {
        const char* first;
        const char* second;
        int expected;
    };
    const Case cases[] = {
        {"1", "1", 0},       {"10", "9", 1},          {"'10'", "'9'", -1},       {"9", "'1'", -1},
        {"'abc'", "'abd'", -1}, {"'ab'", "'abc'", -1}, {"'b'", "'abc'", 1},       {"-Infinity", "0", -1},
        {"1e-7", "2e-7", -1},   {"'\\uffff'", "'\\ud83d\\ude00'", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runNumber(std::string("indexedDB.cmp(") + c.first + ", " + c.second + ")"), c.expected) << c.first << " " << c.second;
    EXPECT_EQ(runString("try { new indexedDB(); } catch (e) { String(e) }"), "TypeError: function is not a constructor");
}

} // namespace
