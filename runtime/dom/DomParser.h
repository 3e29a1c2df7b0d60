#pragma once
// The context's document: the entry-page loader (see DocumentState) and the queries and
// changes that scripts make through tolvan_native.DomParser. Created with the context's
// other systems and closed when the player stops. Main thread only.

#include "runtime/core/NativeObject.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class DocumentState;
class DomParserHost;
class HTMLNode;
struct DomNode;

class DomParser : public NativeObject {
public:
    explicit DomParser(std::unique_ptr<DomParserHost> host);
    ~DomParser() override;

    void ensureJsObject(JSContextRef context) override;

    // The page is in: its URL and its text.
    void pageArrived(const std::string& url, std::string page);
    void run();
    void close();
    void write(const std::string& text);

    std::vector<HTMLNode*> getElementsByTagName(const std::string& name);
    std::vector<HTMLNode*> getElementsByName(const std::string& value);
    std::vector<HTMLNode*> getElementsByClassName(const std::string& value);
    std::vector<HTMLNode*> querySelectorAll(const std::string& selector);
    HTMLNode* querySelector(const std::string& selector);
    HTMLNode* getElementById(const std::string& id);
    HTMLNode* createElement(const std::string& name);

    DocumentState& document() { return *document_; }
    // For listeners that may answer after the document closed.
    std::weak_ptr<DocumentState> documentHandle() const { return document_; }
    DomParserHost* host() const { return host_.get(); }
    // Calls the script method "onAddToDocument" of an element that joined the page.
    void announceAdded(HTMLNode* element);

private:
    template <typename Test>
    std::vector<HTMLNode*> collect(Test&& test, bool firstOnly);

    std::unique_ptr<DomParserHost> host_;
    std::shared_ptr<DocumentState> document_;
};

} // namespace tolvan
