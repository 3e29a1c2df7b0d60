#pragma once
// The Network's listener of one page-script download: it passes the outcome on to the
// document's callback, and a failure also reaches the native handler "@onError" as a load
// error (the page goes on without the script).

#include "runtime/dom/DomParserHost.h"
#include "runtime/io/IUrlRequestListener.h"

#include <memory>
#include <string>

namespace tolvan {

class ScriptDownloadTask : public IUrlRequestListener {
public:
    explicit ScriptDownloadTask(std::unique_ptr<ScriptDownloadCallback> callback) : callback_(std::move(callback)) {}

    // The load-error event {"error":"load","url":..,"code":".."} of a failed download's
    // result {"url":..,"path":..,"code":..}, as "@onError" hears it.
    static std::string loadErrorEvent(const std::string& result);

    void onSuccessPath(const std::string& text) override;
    void onSuccessData(const std::string&, const uint8_t*, size_t, bool) override {}
    void onError(const std::string& errorJson) override;
    void onTimeout(const std::string& errorJson) override;
    void onHeader(const std::string&) override {}
    void onProgress(int64_t, int64_t) override {}
    void onAbort(int, HttpTask*) override {}

private:
    std::unique_ptr<ScriptDownloadCallback> callback_;
};

} // namespace tolvan
