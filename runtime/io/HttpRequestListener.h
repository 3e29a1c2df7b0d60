#pragma once
// Turns the outcome of a script's request into calls on its callback object: "onSuccess",
// "onError", "onTimeout", "onHeader" and "onAbort", with the texts scripts know. The
// callback object is held from the listener's making to its deletion, so the script may
// drop it at once. Main thread only.

#include "runtime/io/IUrlRequestListener.h"

#include <string>

namespace tolvan {

class NativeObject;

class HttpRequestListener : public IUrlRequestListener {
public:
    explicit HttpRequestListener(NativeObject* callback);
    ~HttpRequestListener() override;
    HttpRequestListener(const HttpRequestListener&) = delete;
    HttpRequestListener& operator=(const HttpRequestListener&) = delete;

    void onFinish(const HttpResult& result) override;
    void onHeader(const HttpResponseHeader& headers) override;

private:
    void succeed(const HttpResult& result);
    void fail(const std::string& text);
    void timeOut(const std::string& text);

    NativeObject* callback_;
};

} // namespace tolvan
