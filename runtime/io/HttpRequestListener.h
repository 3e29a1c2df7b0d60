#pragma once
// Turns the outcome of a script's request into calls on its callback object: "onSuccess",
// "onError", "onTimeout", "onHeader" and "onAbort". The callback object is held from the
// listener's making to its deletion, so the script may drop it at once. Main thread only.

#include "runtime/io/IUrlRequestListener.h"

#include <string>

namespace tolvan {

class NativeObject;

class HttpRequestListener : public IUrlRequestListener {
public:
    HttpRequestListener(std::string url, NativeObject* callback);
    ~HttpRequestListener() override;
    HttpRequestListener(const HttpRequestListener&) = delete;
    HttpRequestListener& operator=(const HttpRequestListener&) = delete;

    void onSuccessPath(const std::string& text) override;
    void onSuccessData(const std::string& result, const uint8_t* bytes, size_t length, bool responseAsBytes) override;
    void onError(const std::string& errorJson) override;
    void onTimeout(const std::string& errorJson) override;
    void onHeader(const std::string& headerJson) override;
    void onProgress(int64_t bytesWritten, int64_t expectedLength) override;
    void onAbort(int code, HttpTask* task) override;

    const std::string& url() const { return url_; }

private:
    std::string url_;
    NativeObject* callback_;
};

} // namespace tolvan
