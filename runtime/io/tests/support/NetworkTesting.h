#pragma once
// Helpers for tests of the Network against the local cache server: a listener that records
// what it is told, the server's own request log, and the bytes the server serves.

#include "runtime/io/HttpResponseHeader.h"
#include "runtime/io/IUrlRequestListener.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvan::test {

struct Outcome {
    std::vector<std::string> calls; // "success", "data", "error", "timeout", "header", "abort"
    std::string text;               // the final call's text
    std::string body;
    bool asBytes = false;
    std::string headerJson;
    int64_t lastProgress = 0;
    bool finished = false;
    bool destroyed = false;
};

class RecordingListener : public IUrlRequestListener {
public:
    explicit RecordingListener(std::shared_ptr<Outcome> outcome) : outcome_(std::move(outcome)) {}
    ~RecordingListener() override { outcome_->destroyed = true; }

    void onFinish(const HttpResult& result) override
    {
        static const char* const calls[] = {"success", "error", "timeout", "abort"};
        const bool data = result.outcome == HttpResult::Succeeded && !result.inFile();
        if (data) {
            outcome_->body.assign(reinterpret_cast<const char*>(result.body.data()), result.body.size());
            outcome_->asBytes = result.asBytes;
        }
        outcome_->calls.push_back(data ? "data" : calls[result.outcome]);
        outcome_->text = result.scriptText();
        outcome_->finished = true;
    }
    void onHeader(const HttpResponseHeader& headers) override
    {
        outcome_->calls.push_back("header");
        outcome_->headerJson = headers.toJson();
    }
    void onProgress(int64_t written, int64_t) override { outcome_->lastProgress = written; }

private:
    std::shared_ptr<Outcome> outcome_;
};

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string range;
    std::string ifNoneMatch;
    int64_t bodyLength = 0;
};

// The requests the server saw since its last reset (fetched outside the Network under test).
std::vector<LoggedRequest> serverLog(const std::string& baseUrl);
void resetServerLog(const std::string& baseUrl);
// The bytes /file/<name>?size=N serves.
std::string servedBytes(const std::string& name, size_t size);
std::string cacheServerScript();

} // namespace tolvan::test
