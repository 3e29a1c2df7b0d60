/*
 * Builds a page's node tree step by step, so that each script sees only what precedes it and can
 * write text that is parsed next. The source is parsed with gumbo, and the part up to the next
 * script end tag is merged into lasting DomNodes; then the script runs, its written text is
 * inserted at parsedEnd_, and the loop goes on. A script with a src puts the document in Waiting
 * until the host reports back. limits_, writtenSpans_ and parsedEnd_ are offsets into source_ and
 * must move together. Scripts can re-enter or close the document, so phase_ is checked after each
 * run.
 */
#include "runtime/dom/DocumentState.h"

#include "base/RuntimeLog.h"
#include "base/TextDecoding.h"
#include "runtime/dom/DomNestingLimit.h"
#include "runtime/dom/DomParser.h"
#include "runtime/dom/DomParserHost.h"
#include "runtime/dom/HTMLNode.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace tolvan {
namespace {

// Larger than any real offset, so it also works as "no limit" in the minimum and the comparison
// made with wholeServesUpTo_.
constexpr size_t kNoStop = size_t(-1);

// The library's defaults, except that parse errors are not recorded: nobody reads them,
// and every unclosed element of a deep page would copy the whole open-element stack.
const GumboOptions& parserOptions()
{
    // One shared object, because gumbo frees an output through the options it was parsed with;
    // ParseDeleter uses the same ones.
    static const GumboOptions options = [] {
        GumboOptions value = kGumboDefaultOptions;
        value.max_errors = 0;
        return value;
    }();
    return options;
}

// Nodes that the parser made or moved after their own token: from the first of them on, the
// tree of the whole text differs from the tree of a part of it.
constexpr unsigned kMovedByParser = GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT
    | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED | GUMBO_INSERTION_ADOPTION_AGENCY_MOVED | GUMBO_INSERTION_FOSTER_PARENTED;

const GumboVector* childrenOf(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

// Turns " Text/JavaScript " into "text/javascript". The cast to unsigned char is needed because
// tolower is undefined for negative values, which bytes above 127 can be.
std::string trimmedLower(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Whether a script element holds JavaScript, as browsers decide (HTML, "prepare the script
// element"): no type and no language, an empty type, or a JavaScript MIME type. Games keep
// shaders, JSON and templates in script elements of other types.
bool holdsJavaScript(const DomNode* script)
{
    std::string type;
    if (const std::string* value = script->attributeIgnoringCase("type")) {
        if (value->empty())
            return true;
        // A type attribute settles the matter even when a language is present. A value of spaces
        // alone is not empty above, becomes empty here and matches nothing.
        type = trimmedLower(*value);
    } else if (const std::string* language = script->attributeIgnoringCase("language")) {
        if (language->empty())
            return true;
        // For example, language="JavaScript1.2" becomes "text/javascript1.2", which is in the
        // list.
        type = "text/" + trimmedLower(*language);
    } else {
        return true;
    }
    static const char* const javaScriptTypes[] = {
        "application/ecmascript", "application/javascript", "application/x-ecmascript", "application/x-javascript",
        "text/ecmascript", "text/javascript", "text/javascript1.0", "text/javascript1.1", "text/javascript1.2",
        "text/javascript1.3", "text/javascript1.4", "text/javascript1.5", "text/jscript", "text/livescript",
        "text/x-ecmascript", "text/x-javascript",
    };
    // The whole string has to match, so a type with parameters after a semicolon does not count as
    // JavaScript.
    return std::any_of(std::begin(javaScriptTypes), std::end(javaScriptTypes),
                       [&type](const char* known) { return type == known; });
}

bool isElementLike(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

uint32_t sourceOffsetOf(const GumboNode* node)
{
    switch (node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return node->v.element.start_pos.offset;
    case GUMBO_NODE_DOCUMENT:
        return 0;
    default:
        return node->v.text.start_pos.offset;
    }
}

// The end of a script element's own end tag; kNoStop when the element has none (closed by
// the end of the input), since the page never stops at such a script.
size_t scriptStopOf(const GumboNode* node)
{
    if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_SCRIPT)
        return kNoStop;
    const GumboElement& element = node->v.element;
    if (element.original_end_tag.length == 0 || (node->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG))
        return kNoStop;
    // With the end tag at offset 20 and "</script>" being 9 bytes long, the stop is 29, the first
    // byte after the script.
    return size_t(element.end_pos.offset) + element.original_end_tag.length;
}

DomNode::Type nodeTypeOf(const GumboNode* node)
{
    switch (node->type) {
    case GUMBO_NODE_ELEMENT:
        return DomNode::Type::Element;
    case GUMBO_NODE_TEMPLATE:
        return DomNode::Type::Template;
    case GUMBO_NODE_TEXT:
        return DomNode::Type::Text;
    case GUMBO_NODE_WHITESPACE:
        return DomNode::Type::Whitespace;
    case GUMBO_NODE_CDATA:
        return DomNode::Type::CData;
    case GUMBO_NODE_COMMENT:
        return DomNode::Type::Comment;
    case GUMBO_NODE_DOCUMENT:
        break;
    }
    return DomNode::Type::Document;
}

// Text, white space and CDATA share one identity: more input can turn one into another.
int identityKindOf(const GumboNode* node)
{
    switch (node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return 1;
    case GUMBO_NODE_COMMENT:
        return 2;
    default:
        return 3;
    }
}

} // namespace

void DocumentState::ParseDeleter::operator()(GumboInternalOutput* output) const
{
    gumbo_destroy_output(&parserOptions(), output);
}

// The document node exists before start, but rootElement hides the tree while the phase is Idle.
DocumentState::DocumentState(DomParser* owner, DomParserHost* host) : owner_(owner), host_(host)
{
    document_ = newNode(DomNode::Type::Document);
}

// Runs during destruction, so close must not use shared_from_this: no shared owner is left by
// then.
DocumentState::~DocumentState() { close(); }

// nodes_ owns each node until close, whether or not it is in the tree. Since it holds pointers,
// growth of the vector does not move the nodes, and raw DomNode pointers stay valid until then.
DomNode* DocumentState::newNode(DomNode::Type type)
{
    nodes_.push_back(std::make_unique<DomNode>());
    DomNode* node = nodes_.back().get();
    node->type = type;
    return node;
}

// Names that gumbo does not know share GUMBO_TAG_UNKNOWN, so the code alone cannot tell two of
// them apart.
int32_t DocumentState::tagCode(std::string_view name)
{
    if (name.empty())
        return GUMBO_TAG_UNKNOWN;
    std::string lower(name);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return gumbo_tagn_enum(lower.data(), unsigned(lower.size()));
}

bool DocumentState::isUnknownTag(int32_t tag) { return tag == GUMBO_TAG_UNKNOWN; }

bool DocumentState::hasTag(const DomNode* node, std::string_view name)
{
    return node && (node->type == DomNode::Type::Element || node->type == DomNode::Type::Template)
        && node->tag == tagCode(name);
}

DomNode* DocumentState::rootElement() const
{
    if (phase_ == Phase::Idle || phase_ == Phase::Closed || !document_)
        return nullptr;
    for (DomNode* child : document_->children) {
        if (child->isElement())
            return child;
    }
    return nullptr;
}

// The new node has no parent and is not entered in parsedNodes_, so later merges do not match it
// against parsed nodes.
DomNode* DocumentState::createElement(const std::string& name)
{
    if (phase_ == Phase::Closed)
        return nullptr;
    DomNode* node = newNode(DomNode::Type::Element);
    node->tag = tagCode(name);
    return node;
}

DomNode* DocumentState::createText(const std::string& text)
{
    if (phase_ == Phase::Closed)
        return nullptr;
    DomNode* node = newNode(DomNode::Type::Text);
    node->text = text;
    return node;
}

// Makes the wrapper on first use and returns the same one afterwards, so a node keeps one identity
// for scripts. Document, template, white space, CDATA and comment nodes get null.
HTMLNode* DocumentState::wrap(DomNode* node)
{
    if (!node || phase_ == Phase::Closed)
        return nullptr;
    if (node->wrapper)
        return node->wrapper;
    HTMLNode::Kind kind;
    if (node->type == DomNode::Type::Text) {
        kind = HTMLNode::Kind::Text;
    } else if (node->type == DomNode::Type::Element) {
        switch (node->tag) {
        case GUMBO_TAG_SCRIPT: kind = HTMLNode::Kind::Script; break;
        case GUMBO_TAG_A: kind = HTMLNode::Kind::Anchor; break;
        case GUMBO_TAG_VIDEO: kind = HTMLNode::Kind::Video; break;
        case GUMBO_TAG_CANVAS: kind = HTMLNode::Kind::Canvas; break;
        case GUMBO_TAG_INPUT: kind = HTMLNode::Kind::Input; break;
        case GUMBO_TAG_TEXTAREA: kind = HTMLNode::Kind::Textarea; break;
        default: kind = HTMLNode::Kind::Element; break;
        }
    } else {
        return nullptr;
    }
    // The wrapper's first reference is the document's, dropped when it closes.
    auto* wrapper = new HTMLNode(owner_, node, kind);
    node->wrapper = wrapper;
    wrapped_.push_back(wrapper);
    return wrapper;
}

// Works once, from Idle. The pump may run scripts and reach the end of the page before this
// returns, so the members it reads are set first.
void DocumentState::start(const std::string& url, std::string page, std::string charset)
{
    if (phase_ != Phase::Idle)
        return;
    url_ = url;
    responseCharset_ = std::move(charset);
    source_ = std::move(page);
    phase_ = Phase::Parsing;
    pump(-1);
}

void DocumentState::setReady()
{
    if (ready_)
        return;
    ready_ = true;
    // A script that finished downloading before the host was ready left its address in
    // pendingScriptUrl_; without one there is nothing to catch up on.
    if (phase_ != Phase::Waiting || !pendingScriptUrl_)
        return;
    auto keepAlive = shared_from_this();
    const std::string scriptUrl = std::move(*pendingScriptUrl_);
    pendingScriptUrl_.reset();
    // Set before the script runs, so that a flush from inside it takes the Parsing path through
    // resume rather than the waiting one.
    phase_ = Phase::Parsing;
    host_->runScriptFile(scriptUrl, scriptCharset_);
    resume(true);
}

void DocumentState::scriptDownloaded(uint64_t wait, const std::string& url)
{
    // Each wait has its own number. A late report for wait 3 is ignored once wait 4 has begun, and
    // a report after the wait has ended fails the phase test.
    if (phase_ != Phase::Waiting || wait != waitId_)
        return;
    if (!ready_) {
        pendingScriptUrl_ = url;
        return;
    }
    auto keepAlive = shared_from_this();
    phase_ = Phase::Parsing;
    host_->runScriptFile(url, scriptCharset_);
    resume(true);
}

// Goes on as if the script had run. Nothing is executed here, so ready_ does not matter.
void DocumentState::scriptSkipped(uint64_t wait)
{
    if (phase_ != Phase::Waiting || wait != waitId_)
        return;
    phase_ = Phase::Parsing;
    resume(true);
}

// Only collects the text; flush or the pump inserts it into the page later, so several writes in a
// row are joined into one fragment.
void DocumentState::write(std::string_view text)
{
    runtimeLog(LogLevel::Info, "write:> (%.*s)", int(std::min<size_t>(text.size(), 4096)), text.data());
    // After the page there is no parse left for the text to join.
    if (phase_ == Phase::Finished || phase_ == Phase::Closed)
        return;
    // The budget covers the document's whole life. A text that would exceed it is dropped entirely
    // and not counted, so a shorter one may still fit later.
    if (writtenBytes_ + text.size() > kMaxWrittenBytes) {
        if (!limitLogged_)
            runtimeLog(LogLevel::Error, "write: more than %zu bytes written, the rest is dropped", kMaxWrittenBytes);
        limitLogged_ = true;
        return;
    }
    writtenBytes_ += text.size();
    pendingWrite_.append(text);
    hasPendingWrite_ = true;
}

// Makes written text part of the tree at once. While a download is pending it is parsed without
// running scripts; otherwise resume runs the scripts in it too.
void DocumentState::flush()
{
    if (!hasPendingWrite_)
        return;
    if (phase_ == Phase::Waiting)
        flushWhileWaiting();
    else
        resume(false);
}

// A script is downloading and a timer wrote text: the text is parsed up to its first script
// element, so that a query sees it; that script runs once the page goes on, before the
// rest of the text.
void DocumentState::flushWhileWaiting()
{
    // parsedEnd_ now lies just behind the held script. Further text stays in pendingWrite_ until
    // that script has run, because it belongs after whatever the script itself causes.
    if (heldScript_)
        return;
    auto keepAlive = shared_from_this();
    const size_t limit = spliceWrite();
    const size_t stop = nextStop(limit);
    // Without a script in the fragment, all of it is merged; otherwise the rest stays in source_
    // behind parsedEnd_ for the next pump.
    const size_t end = stop == kNoStop ? limit : stop;
    DomNode* script = mergePrefix(end, false);
    parsedEnd_ = end;
    if (stop != kNoStop && script && !script->scriptStarted)
        heldScript_ = script;
    announceAddedElements();
}

// With true, parsing goes on after an awaited script; with false, only the text just written is
// parsed, and control returns to the script that flushed it.
void DocumentState::resume(bool continueAfterFragment)
{
    if (phase_ != Phase::Parsing)
        return;
    auto keepAlive = shared_from_this();
    if (continueAfterFragment) {
        spliceWrite();
        // limits_ is non-empty here when the host reports back while a fragment is still being
        // pumped. Then only the innermost fragment is continued, and the outer pumps do the rest
        // as they return.
        pump(limits_.empty() ? -1 : int(limits_.size()) - 1);
        return;
    }
    // At the depth limit the text is not lost: it stays pending, and the enclosing pump inserts it
    // after its current script.
    if (!hasPendingWrite_ || int(limits_.size()) >= kMaxFlushDepth)
        return;
    // With parsedEnd_ at 100 and 20 bytes written, the limit is 120, so the pump stops before the
    // page text that follows.
    limits_.push_back(spliceWrite());
    pump(int(limits_.size()) - 1);
    if (!limits_.empty())
        limits_.pop_back();
}

// Inserts the pending text at parsedEnd_ and returns the offset where it ends; parsedEnd_ itself
// does not move, as nothing is parsed yet. With nothing pending, it returns parsedEnd_.
size_t DocumentState::spliceWrite()
{
    if (!hasPendingWrite_)
        return parsedEnd_;
    const size_t at = parsedEnd_;
    const size_t length = pendingWrite_.size();
    source_.insert(at, pendingWrite_);
    pendingWrite_.clear();
    hasPendingWrite_ = false;
    // A limit equal to the insertion point grows as well: 5 bytes written at the end of a fragment
    // with limit 120 still belong to it, which makes 125.
    for (size_t& limit : limits_) {
        if (limit >= at)
            limit += length;
    }
    // Unlike a limit, a span that ends at the insertion point stays as it is. With a span of 100
    // to 120, 5 bytes at 110 stretch it to 125, while 5 bytes at 120 only add a separate span.
    for (Span& span : writtenSpans_) {
        if (span.start >= at) {
            span.start += length;
            span.end += length;
        } else if (span.end > at) {
            span.end += length;
        }
    }
    writtenSpans_.push_back({at, at + length});
    // Both the parse text and the parse derive from source_. stops_ is stale from here on too,
    // until wholeParse fills it again.
    parseSourceValid_ = false;
    whole_.reset();
    return at + length;
}

// Parsing uses a copy because the nesting limit edits the text. Offsets found in the copy are used
// as positions in source_, so the edit has to leave byte positions unchanged.
const std::string& DocumentState::parseSource()
{
    if (!parseSourceValid_) {
        parseSource_ = source_;
        if (DomNestingLimit::apply(parseSource_) && !depthLogged_) {
            depthLogged_ = true;
            runtimeLog(LogLevel::Warning, "page: elements nested deeper than %zu are dropped, their content is kept",
                       DomNestingLimit::kMaxDepth);
        }
        parseSourceValid_ = true;
    }
    return parseSource_;
}

const GumboOutput* DocumentState::wholeParse()
{
    if (whole_)
        return whole_.get();
    const std::string& text = parseSource();
    // Gumbo's tag pieces point into the parsed buffer, so parseSource_ must not change while
    // whole_ is in use; finish and close release whole_ first.
    whole_.reset(gumbo_parse_with_options(&parserOptions(), text.data(), text.size()));
    stops_.clear();
    wholeServesUpTo_ = kNoStop;
    // An explicit stack instead of recursion, so the depth of the page does not use up the call
    // stack.
    std::vector<const GumboNode*> work {whole_->document};
    while (!work.empty()) {
        const GumboNode* node = work.back();
        work.pop_back();
        // Such a node is made or moved at a token after its own offset, so stops before
        // that offset never see it.
        if (node->parse_flags & kMovedByParser)
            wholeServesUpTo_ = std::min<size_t>(wholeServesUpTo_, sourceOffsetOf(node));
        const size_t stop = scriptStopOf(node);
        if (stop != kNoStop)
            stops_.push_back(stop);
        const GumboVector* children = childrenOf(node);
        for (unsigned i = 0; children && i < children->length; ++i)
            work.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    // The walk does not meet scripts in page order, and both upper_bound and binary_search need
    // sorted offsets.
    std::sort(stops_.begin(), stops_.end());
    return whole_.get();
}

size_t DocumentState::nextStop(size_t limit)
{
    wholeParse();
    // Looks strictly after parsedEnd_, so a stop already handled is not returned again. With stops
    // 40 and 90 and parsedEnd_ 40, a limit of 120 gives 90 and a limit of 80 gives kNoStop.
    auto found = std::upper_bound(stops_.begin(), stops_.end(), parsedEnd_);
    return found != stops_.end() && *found <= limit ? *found : kNoStop;
}

// Takes an index into limits_, or a negative number for the whole page. A value would go stale,
// since written text moves the limits while the loop runs.
void DocumentState::pump(int limitIndex)
{
    auto keepAlive = shared_from_this();
    if (heldScript_ && phase_ == Phase::Parsing) {
        // Cleared before the script runs, so that a nested pump started by its flush does not find
        // it again.
        DomNode* script = std::exchange(heldScript_, nullptr);
        if (!script->scriptStarted)
            runScript(script);
        // The script may have closed the document or begun a download of its own; in both cases
        // this pump must not go on.
        if (phase_ != Phase::Parsing)
            return;
        spliceWrite();
    }
    while (phase_ == Phase::Parsing) {
        const bool toEnd = limitIndex < 0;
        const size_t limit = toEnd ? source_.size() : limits_[size_t(limitIndex)];
        // A nested flush may already have parsed up to this limit.
        if (!toEnd && parsedEnd_ >= limit)
            return;
        const size_t stop = nextStop(limit);
        if (stop == kNoStop) {
            mergePrefix(limit, toEnd);
            parsedEnd_ = limit;
            announceAddedElements();
            if (toEnd && phase_ == Phase::Parsing)
                finish();
            return;
        }
        // The script element and all before it are merged and announced first, so the script can
        // find them when it runs.
        DomNode* script = mergePrefix(stop, false);
        // Has to precede runScript: text the script writes is inserted at parsedEnd_, directly
        // behind its end tag.
        parsedEnd_ = stop;
        announceAddedElements();
        if (phase_ != Phase::Parsing)
            return;
        if (script && !script->scriptStarted)
            runScript(script);
        if (phase_ != Phase::Parsing)
            return;
        // Done before the next stop is looked up, so scripts in the written text run ahead of the
        // remaining page.
        spliceWrite();
    }
}

// Marks the script first, so it runs at most once, then runs inline text at once or starts a
// download. A script with a src ignores its own text.
void DocumentState::runScript(DomNode* script)
{
    script->scriptStarted = true;
    if (!holdsJavaScript(script)) {
        if (const std::string* type = script->attributeIgnoringCase("type"); type && trimmedLower(*type) == "module")
            runtimeLog(LogLevel::Warning, "page: module scripts are not supported, one is not run");
        return;
    }
    // Only JavaScript from written text is counted; the page's own scripts fail the first test.
    // The cap ends a chain in which each script writes another.
    if (inWrittenText(script->sourceOffset) && ++writtenScripts_ > kMaxWrittenScripts) {
        if (writtenScripts_ == kMaxWrittenScripts + 1)
            runtimeLog(LogLevel::Error, "write: more than %d written scripts, the rest are not run", kMaxWrittenScripts);
        return;
    }
    if (const std::string* src = script->attributeIgnoringCase("src")) {
        // The phase and wait number are set before the load, because the host may report back from
        // inside loadScriptUrl and the report is checked against both.
        phase_ = Phase::Waiting;
        const uint64_t wait = ++waitId_;
        const std::string url = *src;
        const std::string* charset = script->attributeIgnoringCase("charset");
        // The element's own charset counts only if charsetEncoding knows it; otherwise the
        // document's applies.
        scriptCharset_ = charset && charsetEncoding(*charset) ? *charset : documentCharset();
        // The callback holds a weak reference, so a pending download does not keep the document
        // alive.
        host_->loadScriptUrl(url, std::make_unique<ScriptDownloadCallback>(weak_from_this(), wait));
        return;
    }
    // Copies: the script may change its own element.
    std::vector<std::pair<std::string, int>> texts;
    for (const DomNode* child : script->children) {
        if (child->isText())
            texts.emplace_back(child->text, scriptLine(child->sourceOffset));
    }
    for (const auto& [text, line] : texts) {
        host_->runInlineText(text, url_, line);
        if (phase_ != Phase::Parsing)
            return;
    }
}

// The response's charset wins. Otherwise the first meta element in page order that names a known
// encoding decides, among the elements merged so far. The result is empty if there is none.
std::string DocumentState::documentCharset() const
{
    if (!responseCharset_.empty())
        return responseCharset_;
    std::vector<const DomNode*> pending{document_};
    while (!pending.empty()) {
        const DomNode* node = pending.back();
        pending.pop_back();
        if (node->isElement() && hasTag(node, "meta")) {
            std::string charset;
            if (const std::string* value = node->attributeIgnoringCase("charset"))
                charset = *value;
            else if (const std::string* equiv = node->attributeIgnoringCase("http-equiv");
                     equiv && trimmedLower(*equiv) == "content-type") {
                if (const std::string* content = node->attributeIgnoringCase("content"))
                    charset = charsetOfContentType(*content);
            }
            // A page cannot be UTF-16 by its own say: such a declaration means UTF-8.
            if (const char* encoding = charsetEncoding(charset))
                return std::string_view(encoding).starts_with("UTF-16") ? "utf-8" : charset;
        }
        // Children last to first: the walk then meets elements in page order.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.push_back(*child);
    }
    return {};
}

// Drops what only parsing needs; the nodes and source_ remain. The phase changes first, so text
// written from onDocumentLoaded is ignored by write.
void DocumentState::finish()
{
    phase_ = Phase::Finished;
    pendingWrite_.clear();
    hasPendingWrite_ = false;
    stops_.clear();
    whole_.reset();
    parseSource_.clear();
    parseSourceValid_ = false;
    host_->onDocumentLoaded();
}

void DocumentState::announceAddedElements()
{
    if (addedElements_.empty())
        return;
    std::vector<DomNode*> added;
    // The list is taken over first, since announcing can lead to another merge that adds to
    // addedElements_.
    added.swap(addedElements_);
    for (DomNode* node : added) {
        // Closing frees the nodes, so the remaining pointers in added must not be touched.
        if (phase_ == Phase::Closed)
            return;
        if (HTMLNode* wrapper = wrap(node))
            owner_->announceAdded(wrapper);
    }
}

bool DocumentState::inWrittenText(size_t offset) const
{
    return std::any_of(writtenSpans_.begin(), writtenSpans_.end(),
                       [offset](const Span& span) { return offset >= span.start && offset < span.end; });
}

// Gives the line to report for a script's text. If 10 line breaks precede the offset and 3 of them
// are in an earlier written fragment, the page line is 1 + 10 - 3 = 8.
int DocumentState::scriptLine(size_t offset) const
{
    offset = std::min(offset, source_.size());
    // Inside written text, lines count from 0 at the start of the innermost fragment.
    const Span* innermost = nullptr;
    for (const Span& span : writtenSpans_) {
        if (offset >= span.start && offset < span.end && (!innermost || span.start >= innermost->start))
            innermost = &span;
    }
    if (innermost)
        return int(std::count(source_.begin() + long(innermost->start), source_.begin() + long(offset), '\n'));
    // In the page's own text, written fragments before the offset do not count.
    int line = 1 + int(std::count(source_.begin(), source_.begin() + long(offset), '\n'));
    for (const Span& span : writtenSpans_) {
        if (span.end > offset)
            continue;
        // A fragment inside a larger one is skipped, because its line breaks are already
        // subtracted with the outer one.
        const bool nested = std::any_of(writtenSpans_.begin(), writtenSpans_.end(), [&span](const Span& other) {
            return &other != &span && other.start <= span.start && other.end >= span.end
                && (other.start != span.start || other.end != span.end);
        });
        if (!nested)
            line -= int(std::count(source_.begin() + long(span.start), source_.begin() + long(span.end), '\n'));
    }
    return line;
}

// Merges the page up to end and returns the script that stops there, if any. The whole parse can
// stand in for a partial one at a script stop that no moved node precedes, which saves parsing
// again for each script.
DomNode* DocumentState::mergePrefix(size_t end, bool atEnd)
{
    const GumboOutput* whole = wholeParse();
    if (atEnd || (end <= wholeServesUpTo_ && std::binary_search(stops_.begin(), stops_.end(), end)))
        return mergeParse(whole, end, atEnd);
    const Parse part(gumbo_parse_with_options(&parserOptions(), parseSource().data(), end));
    return mergeParse(part.get(), end, atEnd);
}

DomNode* DocumentState::mergeParse(const GumboOutput* parsed, size_t end, bool atEnd)
{
    DomNode* stoppedScript = nullptr;
    // Starts empty for each merge, so a node gets the same occurrence number as in the merge
    // before.
    Occurrences occurrences;
    std::vector<std::pair<const GumboVector*, DomNode*>> work {{&parsed->document->v.document.children, document_}};
    while (!work.empty()) {
        auto [children, parent] = work.back();
        work.pop_back();
        const size_t count = children->length;
        std::vector<Merged> merged(count);
        for (size_t i = 0; i < count; ++i) {
            const auto* node = static_cast<const GumboNode*>(children->data[i]);
            // Not part of the page yet: what comes after the stop, and what the end of a
            // partial parse made up (an implied body, say).
            if (!atEnd && sourceOffsetOf(node) >= end)
                continue;
            merged[i] = mergeNode(node, parent, occurrences);
            if (!atEnd && scriptStopOf(node) == end)
                stoppedScript = merged[i].node;
        }
        // Waits until all siblings are merged, because the position of a new node depends on the
        // existing ones after it.
        placeNewChildren(parent, merged);
        // Pushed last to first, so they are popped in page order. Occurrence numbers depend on a
        // steady order of visits.
        for (size_t i = count; i-- > 0;) {
            const auto* node = static_cast<const GumboNode*>(children->data[i]);
            if (merged[i].node && isElementLike(node))
                work.emplace_back(&node->v.element.children, merged[i].node);
        }
    }
    return stoppedScript;
}

DocumentState::NodeKey DocumentState::keyOf(const GumboNode* node, Occurrences& occurrences)
{
    const bool elementLike = isElementLike(node);
    NodeKey key {sourceOffsetOf(node), identityKindOf(node), elementLike ? int32_t(node->v.element.tag) : -1,
                 elementLike ? int32_t(node->v.element.tag_namespace) : -1, 0};
    // Clones of a formatting element share its offset and tag and differ only here: the first gets
    // 0, the next 1. The count is looked up while occurrence is still 0, so they share one
    // counter.
    key.occurrence = occurrences[key]++;
    return key;
}

// Finds the node made for the same key earlier, or creates it; the flag says whether it still has
// to be placed. An element met again keeps its attributes, so changes scripts made to them
// survive.
DocumentState::Merged DocumentState::mergeNode(const GumboNode* node, DomNode* parent, Occurrences& occurrences)
{
    const NodeKey key = keyOf(node, occurrences);
    auto found = parsedNodes_.find(key);
    if (found == parsedNodes_.end()) {
        DomNode* mine = nodeFromParse(node, key);
        mine->parserParent = parent;
        return {mine, true};
    }
    DomNode* mine = found->second;
    if (!isElementLike(node)) {
        // A text that ran to the end of the last parse may have grown since.
        const char* text = node->v.text.text ? node->v.text.text : "";
        if (mine->text != text)
            mine->text = text;
        mine->type = nodeTypeOf(node);
    }
    // Compares with the parent the parser gave it, not the current one, so a node that a script
    // moved or removed is not put back.
    if (mine->parserParent == parent)
        return {mine, false};
    // The parser moved the node (misnested formatting tags do that).
    mine->detach();
    mine->parserParent = parent;
    return {mine, true};
}

// Copies names, values and text, because the gumbo output is freed while the node lives on.
DomNode* DocumentState::nodeFromParse(const GumboNode* node, const NodeKey& key)
{
    DomNode* mine = newNode(nodeTypeOf(node));
    mine->fromParser = true;
    mine->sourceOffset = key.offset;
    if (isElementLike(node)) {
        mine->tag = key.tag;
        mine->nameSpace = key.nameSpace;
        const GumboVector& attributes = node->v.element.attributes;
        mine->attributes.reserve(attributes.length);
        for (unsigned a = 0; a < attributes.length; ++a) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[a]);
            mine->attributes.emplace_back(attribute->name ? attribute->name : "", attribute->value ? attribute->value : "");
        }
        if (mine->tag == GUMBO_TAG_CANVAS && mine->nameSpace == GUMBO_NAMESPACE_HTML)
            addedElements_.push_back(mine);
    } else {
        mine->text = node->v.text.text ? node->v.text.text : "";
    }
    parsedNodes_.emplace(key, mine);
    return mine;
}

void DocumentState::placeNewChildren(DomNode* parent, const std::vector<Merged>& merged)
{
    // New nodes go to the end of their parent, as the parser appends, unless a node
    // already there follows them in the parse (text foster-parented before a table).
    const size_t count = merged.size();
    // before[i] is the nearest sibling from i onward that is already in place. For new A, existing
    // T, new B it holds T, T, null, null, so A goes before T and B to the end.
    std::vector<DomNode*> before(count + 1, nullptr);
    for (size_t i = count; i-- > 0;) {
        const bool stays = merged[i].node && !merged[i].toPlace && merged[i].node->parent == parent;
        before[i] = stays ? merged[i].node : before[i + 1];
    }
    for (size_t i = 0; i < count; ++i) {
        DomNode* node = merged[i].node;
        // Placing a node beneath its own descendant would turn the tree into a loop, so such a
        // node is left out.
        if (!merged[i].toPlace || node->isAncestorOf(parent))
            continue;
        DomNode* next = before[i + 1];
        auto position = next ? std::find(parent->children.begin(), parent->children.end(), next) : parent->children.end();
        parent->children.insert(position, node);
        node->parent = parent;
    }
}

void DocumentState::close()
{
    if (phase_ == Phase::Closed)
        return;
    // Set before anything is released: from here on, wrap and the create methods return null, and
    // download reports are ignored.
    phase_ = Phase::Closed;
    std::vector<HTMLNode*> wrapped;
    wrapped.swap(wrapped_);
    for (HTMLNode* wrapper : wrapped) {
        // Scripts may hold a wrapper longer than the document lives, so it loses its node pointer
        // before the nodes are freed.
        if (DomNode* node = wrapper->node()) {
            node->wrapper = nullptr;
            wrapper->clearNode();
        }
        NativeObject::unref(wrapper);
    }
    // These containers hold plain pointers into nodes_, so they are emptied before the nodes go.
    parsedNodes_.clear();
    addedElements_.clear();
    document_ = nullptr;
    nodes_.clear();
    source_.clear();
    pendingWrite_.clear();
    hasPendingWrite_ = false;
    stops_.clear();
    whole_.reset();
    parseSource_.clear();
    parseSourceValid_ = false;
    heldScript_ = nullptr;
}

} // namespace tolvan
