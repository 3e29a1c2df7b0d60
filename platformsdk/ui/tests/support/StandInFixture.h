#pragma once
// A screen test against the stand-in platform server under Xvfb: a temporary home with the
// SDK's bundle files, the server for the whole suite, and a host window made the SDK's top
// window for each test.

#include "platform/HttpClient.h"
#include "platformsdk/core/NBJson.h"
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/tests/support/HostWindow.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvan::test {

class StandInFixture : public ::testing::Test {
protected:
    static inline std::unique_ptr<TempHome> home;
    static inline std::unique_ptr<SdkResources> resources;
    static inline std::unique_ptr<LocalServer> server;

    static void SetUpTestSuite()
    {
        home = std::make_unique<TempHome>();
        resources = std::make_unique<SdkResources>();
        resources->writeNBPlist({{"NORBEL_APPKEY", PlistValue("key")},
                                 {"NORBEL_GAMEID", PlistValue("1001")},
                                 {"NORBEL_APPID", PlistValue("2001")},
                                 {"NORBEL_AGENT", PlistValue("agent-7")}});
        server = std::make_unique<LocalServer>(std::vector<std::string>{
            "python3", LocalServer::sourcePath("tools/platformserver/server.py"), "--table", kWireTable});
    }

    static void TearDownTestSuite()
    {
        server.reset();
        resources.reset();
        home.reset();
    }

    // False (the test skipped) without a display.
    bool openWindow(int width, int height)
    {
        if (!window.open(width, height))
            return false;
        setenv("TOLVAN_PLATFORM_SERVICE_URL", server->url("/").c_str(), 1);
        control("reset");
        LayerHost::setCurrent(window.host.get());
        return true;
    }

    static PlistValue control(const std::string& name, const std::string& body = {})
    {
        HttpRequest request{name == "requests" ? "GET" : "POST", server->url("/__control/" + name)};
        request.body = body;
        return NBJson::parse(HttpClient::sendBlocking(request).body);
    }

    // The next `count` answers on `path` are `json`, each held back until the test lets it go
    // with release(path): a service that has not answered yet, however long the screen takes.
    static void holdAnswers(const std::string& path, const std::string& json, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            control("script", R"({"path": ")" + path + R"(", "reply": {"json": )" + json + R"(, "hold": true}})");
    }

    // Lets the answers held on `path` go.
    static void release(const std::string& path) { control("release", R"({"path": ")" + path + R"("})"); }

    // What a refusal's answer says to the player: its one text member.
    static std::string refusalText(const std::string& json)
    {
        PlistValue answer = NBJson::parse(json);
        for (const auto& [key, value] : answer.dict() ? *answer.dict() : PlistValue::Dict()) {
            if (value.isString())
                return value.toString();
        }
        return {};
    }

    // The texts of the toasts standing now, in drawing order.
    std::vector<std::string> toasts() const
    {
        std::vector<std::string> texts;
        std::function<void(Gtk::Widget&, bool)> walk = [&](Gtk::Widget& widget, bool inToast) {
            inToast = inToast || widget.get_style_context()->has_class("nb-toast");
            if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && inToast)
                texts.push_back(label->get_text());
            if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
                for (auto* child : container->get_children())
                    walk(*child, inToast);
        };
        for (auto* layer : window.host->layers())
            walk(*layer, false);
        return texts;
    }

    bool toasted(const std::string& text) const
    {
        auto standing = toasts();
        return std::find(standing.begin(), standing.end(), text) != standing.end();
    }

    // A form posted to a service path on the plain channel, as the list pages send it; the
    // stand-in's JSON answer.
    static PlistValue post(const std::string& path, const std::string& form)
    {
        HttpRequest request{"POST", server->url("/sdkapicoupon2/" + path)};
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = form;
        return NBJson::parse(HttpClient::sendBlocking(request).body);
    }

    // The title of the web page at `url` when it answers 200; empty otherwise.
    static std::string pageTitle(const std::string& url)
    {
        HttpResponse page = HttpClient::sendBlocking(HttpRequest{"GET", url});
        size_t start = page.body.find("<title>");
        size_t end = page.body.find("</title>");
        if (page.status != 200 || start == std::string::npos || end == std::string::npos || end < start)
            return {};
        return page.body.substr(start + 7, end - start - 7);
    }

    static size_t requestsTo(const std::string& path)
    {
        PlistValue all = control("requests");
        const PlistValue::Array& list = all.array() ? *all.array() : PlistValue::Array();
        return std::count_if(list.begin(), list.end(), [&](const PlistValue& r) {
            return r.find("path") && r.find("path")->toString() == path;
        });
    }

    // The fields of every request received on `path`, in order.
    static std::vector<std::map<std::string, std::string>> received(const std::string& path)
    {
        std::vector<std::map<std::string, std::string>> result;
        PlistValue all = control("requests");
        for (const auto& request : all.array() ? *all.array() : PlistValue::Array()) {
            if (request.find("path") && request.find("path")->toString() == path) {
                std::map<std::string, std::string> fields;
                for (const auto& pair : *request.find("params")->array()) {
                    fields[(*pair.array())[0].toString()] = (*pair.array())[1].toString();
                }
                result.push_back(fields);
            }
        }
        return result;
    }

    HostWindow window;
};

} // namespace tolvan::test
