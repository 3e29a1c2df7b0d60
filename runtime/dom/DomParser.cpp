#include "runtime/dom/DomParser.h"

#include "base/RuntimeLog.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/dom/DocumentState.h"
#include "runtime/dom/DomNode.h"
#include "runtime/dom/DomParserHost.h"
#include "runtime/dom/DomScriptClasses.h"
#include "runtime/dom/DomSelector.h"
#include "runtime/dom/HTMLNode.h"

#include <JavaScriptCore/JavaScript.h>

namespace tolvan {

DomParser::DomParser(std::unique_ptr<DomParserHost> host)
    : host_(std::move(host)), document_(std::make_shared<DocumentState>(this, host_.get()))
{
}

DomParser::~DomParser() { close(); }

void DomParser::ensureJsObject(JSContextRef context)
{
    // The context hands its DomParser to scripts once, while it builds its bindings (browser
    // mode only).
    if (jsObject)
        return;
    createJsObject(context, domParserScriptClass(), this);
}

void DomParser::pageArrived(const std::string& url, std::string page) { document_->start(url, std::move(page)); }

void DomParser::run() { document_->setReady(); }

void DomParser::close()
{
    // The host stays: a script that is still on the stack may return into the loader,
    // which then only finds the document closed.
    document_->close();
}

void DomParser::write(const std::string& text) { document_->write(text); }

template <typename Test>
std::vector<HTMLNode*> DomParser::collect(Test&& test, bool firstOnly)
{
    std::vector<HTMLNode*> result;
    document_->flush();
    const DomNode* root = document_->rootElement();
    if (!root)
        return result;
    // Document order through elements only; the root itself is never tested.
    std::vector<DomNode*> work(root->children.rbegin(), root->children.rend());
    while (!work.empty()) {
        DomNode* node = work.back();
        work.pop_back();
        if (!node->isElement())
            continue;
        if (test(node)) {
            if (HTMLNode* wrapper = document_->wrap(node))
                result.push_back(wrapper);
            if (firstOnly)
                break;
        }
        work.insert(work.end(), node->children.rbegin(), node->children.rend());
    }
    return result;
}

std::vector<HTMLNode*> DomParser::getElementsByTagName(const std::string& name)
{
    const int32_t tag = DocumentState::tagCode(name);
    return collect([tag](const DomNode* node) { return node->tag == tag; }, false);
}

std::vector<HTMLNode*> DomParser::getElementsByName(const std::string& value)
{
    return collect([&value](const DomNode* node) {
        const std::string* name = node->attributeIgnoringCase("name");
        return name && *name == value;
    }, false);
}

std::vector<HTMLNode*> DomParser::getElementsByClassName(const std::string& value)
{
    // Every element whose class list holds all the given names, as in browsers.
    const std::vector<std::string> names = DomSelector::classNames(value);
    if (names.empty())
        return {};
    return collect([&names](const DomNode* node) { return node->hasClasses(names); }, false);
}

std::vector<HTMLNode*> DomParser::querySelectorAll(const std::string& selector)
{
    const auto parsed = DomSelector::parse(selector);
    if (!parsed) {
        runtimeLog(LogLevel::Error, "DomParser::querySelectorAll: selectors [%s] not support", selector.c_str());
        return {};
    }
    return collect([&parsed](const DomNode* node) { return parsed->matches(node); }, false);
}

HTMLNode* DomParser::querySelector(const std::string& selector)
{
    const auto parsed = DomSelector::parse(selector);
    if (parsed) {
        auto found = collect([&parsed](const DomNode* node) { return parsed->matches(node); }, true);
        if (!found.empty() || !parsed->isTagName())
            return found.empty() ? nullptr : found.front();
    }
    // Games written for this runtime look elements up by a bare id here.
    return getElementById(selector);
}

HTMLNode* DomParser::getElementById(const std::string& id)
{
    auto found = collect([&id](const DomNode* node) {
        const std::string* value = node->attributeIgnoringCase("id");
        return value && *value == id;
    }, true);
    return found.empty() ? nullptr : found.front();
}

HTMLNode* DomParser::createElement(const std::string& name)
{
    return document_->wrap(document_->createElement(name));
}

void DomParser::announceAdded(HTMLNode* element)
{
    // The element's script object is made here when the page made the element, so that
    // the bootstrap's behaviour for it runs.
    if (!element->jsObject && jsContext)
        toJsObject(jsContext, element);
    callJsMethod(element, ResultType::Ignore, "onAddToDocument", 0, nullptr);
}

} // namespace tolvan
