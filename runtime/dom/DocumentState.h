#pragma once
// The entry page's document and its loader. The HTML parser we have parses whole texts
// only, so the loader keeps the page's source and merges, at every stop (after the end tag
// of each script element, at the end of a written fragment and at the end of the page), the
// part of the page's tree that the page has reached into our own tree (nodes are recognised
// by their place in the source), which keeps every node and every wrapper that scripts hold,
// together with what scripts did to the tree. Text that scripts write is spliced into the
// source right where the parse stands, so it is parsed exactly as if the page had held it
// there.
//
// One parse of the whole source serves every stop until written text changes the source:
// up to a script's end tag the tree of the whole text is the tree of the text so far, until
// the first node that the parser moved or copied after making it. Past such a node
// (misnested formatting tags, text moved out of tables), and at the end of a written
// fragment, the text up to the stop is parsed on its own.
//
// Main thread only. Scripts run from inside the loader (and re-enter it through `write` and
// the DOM operations), so every step checks the phase again after each script.

#include "runtime/dom/DomNode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace tolvan {

class DomParser;
class DomParserHost;
class HTMLNode;

class DocumentState : public std::enable_shared_from_this<DocumentState> {
public:
    enum class Phase { Idle, Parsing, Waiting, Finished, Closed };

    DocumentState(DomParser* owner, DomParserHost* host);
    ~DocumentState();
    DocumentState(const DocumentState&) = delete;
    DocumentState& operator=(const DocumentState&) = delete;

    // The page arrived: parse it and run its scripts up to the first one that downloads.
    // `charset` is the one its response declared, which wins over the page's own.
    void start(const std::string& url, std::string page, std::string charset = {});
    // The built-in scripts have run: a script that downloaded meanwhile runs now.
    void setReady();
    // Parses pending written text; with `continueAfterFragment` also the page after it.
    void resume(bool continueAfterFragment);
    void write(std::string_view text);
    // What every DOM operation does before it reads or changes the tree.
    void flush();
    void close();

    // The script download asked for by wait `wait` finished (`url` is the script's URL).
    void scriptDownloaded(uint64_t wait, const std::string& url);
    void scriptSkipped(uint64_t wait);

    Phase phase() const { return phase_; }
    bool isReady() const { return ready_; }
    const std::string& url() const { return url_; }
    bool hasPendingWrite() const { return hasPendingWrite_; }

    // The html root element, or null before the page arrived.
    DomNode* rootElement() const;
    // A new element outside the tree; null when the document is closed.
    DomNode* createElement(const std::string& name);
    // A new text node outside the tree; null when the document is closed.
    DomNode* createText(const std::string& text);
    // The node's wrapper, made when missing; null for nodes that get none.
    HTMLNode* wrap(DomNode* node);

    static int32_t tagCode(std::string_view name);
    // The code shared by every name that is not an HTML tag name.
    static bool isUnknownTag(int32_t tag);
    static bool hasTag(const DomNode* node, std::string_view name);

    // Limits against pages that never end; written text past them is dropped.
    static constexpr size_t kMaxWrittenBytes = size_t(16) << 20;
    static constexpr int kMaxWrittenScripts = 500;
    static constexpr int kMaxFlushDepth = 32;

private:
    struct ParseDeleter {
        void operator()(GumboInternalOutput* output) const;
    };
    using Parse = std::unique_ptr<GumboInternalOutput, ParseDeleter>;

    struct Span {
        size_t start;
        size_t end;
    };
    // What makes a parsed node the same node in the next parse: where its token starts,
    // what it is, and how many nodes of that kind started there before it.
    struct NodeKey {
        uint32_t offset;
        int32_t identity;
        int32_t tag;
        int32_t nameSpace;
        uint32_t occurrence;
        bool operator==(const NodeKey&) const = default;
    };
    struct NodeKeyHash {
        size_t operator()(const NodeKey& key) const
        {
            uint64_t value = (uint64_t(key.offset) << 32) ^ (uint64_t(uint32_t(key.tag)) << 12)
                ^ (uint64_t(uint32_t(key.nameSpace)) << 8) ^ (uint64_t(uint32_t(key.identity)) << 4) ^ key.occurrence;
            value ^= value >> 29;
            value *= 0xbf58476d1ce4e5b9ull;
            return size_t(value ^ (value >> 32));
        }
    };
    using Occurrences = std::unordered_map<NodeKey, uint32_t, NodeKeyHash>;
    // One parsed child as our tree has it: the node, and whether it must be put (back) in
    // its parent's children.
    struct Merged {
        DomNode* node = nullptr;
        bool toPlace = false;
    };

    void pump(int limitIndex);
    void runScript(DomNode* script);
    // The page's encoding: its response's charset, else its first meta declaration.
    std::string documentCharset() const;
    void finish();
    void announceAddedElements();
    size_t spliceWrite();
    size_t nextStop(size_t limit);
    // The source as the parser gets it (over-deep tags blanked out).
    const std::string& parseSource();
    // The parse of the whole source, with its stops.
    const GumboInternalOutput* wholeParse();
    // Merges the tree of source[0, end); answers the script whose end tag ends at `end`.
    DomNode* mergePrefix(size_t end, bool atEnd);
    DomNode* mergeParse(const GumboInternalOutput* parsed, size_t end, bool atEnd);
    // The steps of a merge, child by child: the node's key, our node for it (found or
    // made), and the new and moved children put in place.
    static NodeKey keyOf(const GumboInternalNode* node, Occurrences& occurrences);
    Merged mergeNode(const GumboInternalNode* node, DomNode* parent, Occurrences& occurrences);
    DomNode* nodeFromParse(const GumboInternalNode* node, const NodeKey& key);
    static void placeNewChildren(DomNode* parent, const std::vector<Merged>& merged);
    void flushWhileWaiting();
    DomNode* newNode(DomNode::Type type);
    bool inWrittenText(size_t offset) const;
    int scriptLine(size_t offset) const;

    DomParser* owner_;
    DomParserHost* host_;
    Phase phase_ = Phase::Idle;
    bool ready_ = false;
    std::string url_;
    std::string source_;
    size_t parsedEnd_ = 0;
    std::string pendingWrite_;
    bool hasPendingWrite_ = false;
    size_t writtenBytes_ = 0;
    int writtenScripts_ = 0;
    bool limitLogged_ = false;
    std::vector<Span> writtenSpans_;
    // Ends of the written fragments being flushed, innermost last.
    std::vector<size_t> limits_;
    std::string parseSource_;
    bool parseSourceValid_ = false;
    bool depthLogged_ = false;
    Parse whole_;
    // The whole parse serves the script stops up to here: the parser moved no node before.
    size_t wholeServesUpTo_ = 0;
    std::vector<size_t> stops_;
    // A script that written text brought in while another one downloaded: it runs first
    // when the page goes on.
    DomNode* heldScript_ = nullptr;
    uint64_t waitId_ = 0;
    std::optional<std::string> pendingScriptUrl_;
    // What decodes the script being downloaded when its response declares nothing.
    std::string scriptCharset_;
    std::string responseCharset_;

    std::vector<std::unique_ptr<DomNode>> nodes_;
    DomNode* document_ = nullptr;
    std::unordered_map<NodeKey, DomNode*, NodeKeyHash> parsedNodes_;
    std::vector<DomNode*> addedElements_;
    std::vector<HTMLNode*> wrapped_;
};

} // namespace tolvan
