/*
 * Connects a parser, a recording host and a script engine into one fixture. A test loads a page,
 * the parser calls the host for scripts, and the host runs them in the engine or queues their
 * downloads. Answering a download resumes the page, and the lists and counters show what ran and
 * in which order.
 */
#pragma once
// A document on a real JavaScriptCore context: the DomParser is tolvan_native.DomParser,
// the node classes stand on the global object, inline scripts run through the engine, and
// script downloads wait in a list until the test answers them. Scripts log with
// `log(...)`; the lines collect in `out`.

#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/dom/DocumentState.h"
#include "runtime/dom/DomParser.h"
#include "runtime/dom/DomParserHost.h"
#include "runtime/dom/DomScriptClasses.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvan::test {

class DomTest : public ScriptTest {
protected:
    struct Download {
        std::string url;
        std::unique_ptr<ScriptDownloadCallback> callback;
    };

    // The parser owns the host, and the host reaches back to the fixture through test, which must
    // be set before the parser makes its first call.
    struct Host : DomParserHost {
        DomTest* test = nullptr;
        void loadScriptUrl(const std::string& url, std::unique_ptr<ScriptDownloadCallback> callback) override
        {
            if (test->answerAtOnce)
                callback->success(url);
            else
                test->downloads.push_back({url, std::move(callback)});
        }
        void runScriptFile(const std::string& url, const std::string& charset) override
        {
            test->ranFiles.push_back(url);
            test->ranCharsets.push_back(charset);
            auto found = test->files.find(url);
            // A file the test did not supply still counts as run in ranFiles and ranCharsets, but
            // evaluates nothing.
            if (found != test->files.end())
                test->engine->evaluateReporting(found->second.c_str(), url.c_str(), 0);
        }
        void runInlineText(const std::string& text, const std::string& url, int line) override
        {
            test->inlineLines.push_back(line);
            test->engine->evaluateReporting(text.c_str(), url.c_str(), line);
        }
        void onDocumentLoaded() override { ++test->loadedCount; }
    };

    // Tests with several pages call TearDown and SetUp repeatedly on one fixture, so whatever
    // earlier pages recorded is reset here. The supplied files are kept.
    void SetUp() override
    {
        loadedCount = 0;
        answerAtOnce = false;
        ranFiles.clear();
        ranCharsets.clear();
        inlineLines.clear();
        auto host = std::make_unique<Host>();
        host->test = this;
        parser = new DomParser(std::move(host));
        ScriptTest::host.parser = parser;
        // The node classes join the global object through rows, as in the runtime.
        bindings.registrations = domScriptRegistrations();
        ScriptTest::host.bindings = &bindings;
        startEngine();
        // Joining turns undefined and null into empty text, so log('a', undefined) gives "a ".
        run("var out = []; function log() { out.push(Array.prototype.join.call(arguments, ' ')); }"
            "var D = tolvan_native.DomParser;");
    }

    void TearDown() override
    {
        // The parser is closed while the engine still runs, and the fixture's reference to it is
        // dropped last, after the engine has stopped.
        parser->close();
        downloads.clear();
        stopEngine();
        NativeObject::unref(parser);
    }

    void load(const std::string& page, bool ready = true)
    {
        if (ready)
            parser->run();
        parser->pageArrived("http://game.test/index.html", page);
    }

    // Answers the oldest waiting download.
    void answer(bool ok)
    {
        ASSERT_FALSE(downloads.empty());
        // The entry leaves the list before its callback runs, because the answer can resume the
        // page and add new downloads to the same vector.
        Download download = std::move(downloads.front());
        downloads.erase(downloads.begin());
        if (ok)
            download.callback->success(download.url);
        else
            download.callback->failure();
    }

    std::vector<std::string> output()
    {
        return splitLines(runString("out.join('\\n')"));
    }

    static std::vector<std::string> splitLines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        // Empty text gives no lines, while "a\n" gives "a" and an empty line, since start may
        // equal the size once.
        while (start <= text.size() && !text.empty()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    DomParser* parser = nullptr;
    ScriptBindingTable bindings;
    std::vector<Download> downloads;
    std::map<std::string, std::string> files;
    std::vector<std::string> ranFiles;
    std::vector<std::string> ranCharsets;
    std::vector<int> inlineLines;
    int loadedCount = 0;
    bool answerAtOnce = false;
};

} // namespace tolvan::test
