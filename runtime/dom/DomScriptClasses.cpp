/*
 * Exposes the page's document and its nodes to scripts through JavaScriptCore. A script call goes
 * through a table entry to a small function here, which calls DomParser or HTMLNode and turns the
 * C++ answer into a script value with the shared helpers at the top. The tables feed class
 * descriptions linked by parent pointers, so a member written once for HTMLNode serves the classes
 * below it. The functions at the end hand these classes out: the global ones as a registration
 * list, a wrapper's class by its kind, and DomParser's class on its own.
 */
#include "runtime/dom/DomScriptClasses.h"

#include "runtime/core/JsStringTable.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/dom/DomParser.h"

#include <cstdio>
#include <optional>
#include <type_traits>

namespace tolvan {
namespace {

// An array the engine could not make leaves its exception reported and answers what the
// engine gave.
JSValueRef makeArray(JSContextRef context, const std::vector<JSValueRef>& values)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(context, values.size(), values.data(), &exception);
    if (!array) {
        printf("Failed to make array.\n");
        reportJsException(context, exception);
        // This is an ordinary return value, so the script sees the exception object as the result
        // of its call and nothing is thrown; undefined stands in when the engine gave no
        // exception.
        return exception ? exception : JSValueMakeUndefined(context);
    }
    return array;
}

JSValueRef makeNodeArray(JSContextRef context, const std::vector<HTMLNode*>& nodes)
{
    std::vector<JSValueRef> values;
    values.reserve(nodes.size());
    // A null entry becomes script null instead of being left out, so the array keeps the length
    // and order of `nodes`.
    for (HTMLNode* node : nodes)
        values.push_back(node ? toJsObject(context, node) : JSValueMakeNull(context));
    return makeArray(context, values);
}

JSValueRef nodeOrUndefined(JSContextRef context, HTMLNode* node)
{
    // A missing node is undefined to scripts, not the null that browsers give, so a page testing
    // `=== null` does not see it as missing.
    return node ? toJsObject(context, node) : JSValueMakeUndefined(context);
}

JSValueRef textOrUndefined(JSContextRef context, const std::optional<std::string>& text)
{
    // Only an absent text becomes undefined; an empty one is still passed on as a string.
    return text ? jsMakeString(context, *text) : JSValueMakeUndefined(context);
}

// Getters that need the engine's context for their result (arrays, undefined for none).
template <ScriptName Label, ScriptName Name, JSValueRef (*Get)(HTMLNode*, JSContextRef)>
JSValueRef contextGetter(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    // There may be no HTMLNode behind the object the getter is read on. That is answered with a
    // warning and undefined instead of a script exception.
    HTMLNode* self = binding::nativeThis<HTMLNode>(object);
    if (!self) {
        binding::warnInvalidNativeObject(Label.text, Name.text);
        return JSValueMakeUndefined(context);
    }
    JSValueRef result = nullptr;
    // `result` starts as null, so a getter that fails inside `guarded` and one that answers null
    // both end as undefined. Null must not reach JavaScriptCore, which takes it to mean that this
    // getter does not handle the property and looks further along the class and prototype chain.
    if (!binding::guarded<Label, Name>([&] { result = Get(self, context); }) || !result)
        return JSValueMakeUndefined(context);
    return result;
}

template <ScriptName Label, ScriptName Name, JSValueRef (*Get)(HTMLNode*, JSContextRef), auto Set = nullptr>
constexpr NativePropertyEntry contextProperty()
{
    // `Set` left at its default has the type std::nullptr_t, which gives an entry without a
    // setter. The test has to be `if constexpr`, so that setterCallback is not instantiated with a
    // null function.
    if constexpr (std::is_same_v<decltype(Set), std::nullptr_t>)
        return {Name.text, &contextGetter<Label, Name, Get>, nullptr};
    else
        return {Name.text, &contextGetter<Label, Name, Get>, &ScriptBinding<HTMLNode, Label>::template setterCallback<Name, Set>};
}

// DomParser members.
JSValueRef parserGetElementsByTagName(DomParser* self, JSContextRef context, std::string name)
{
    return makeNodeArray(context, self->getElementsByTagName(name));
}
JSValueRef parserGetElementsByName(DomParser* self, JSContextRef context, std::string value)
{
    return makeNodeArray(context, self->getElementsByName(value));
}
JSValueRef parserGetElementsByClassName(DomParser* self, JSContextRef context, std::string value)
{
    // A value such as "a b" asks for elements that hold both names, in whatever order; a value
    // without names gives an empty array without a walk of the tree.
    return makeNodeArray(context, self->getElementsByClassName(value));
}
JSValueRef parserQuerySelectorAll(DomParser* self, JSContextRef context, std::string selector)
{
    // A selector that cannot be parsed is logged by DomParser and gives an empty array, where
    // browsers throw.
    return makeNodeArray(context, self->querySelectorAll(selector));
}
JSValueRef parserQuerySelector(DomParser* self, JSContextRef context, std::string selector)
{
    // A selector that is just a tag name and matches no element, or one that cannot be parsed, is
    // tried as an id before the answer becomes undefined.
    return nodeOrUndefined(context, self->querySelector(selector));
}
JSValueRef parserGetElementById(DomParser* self, JSContextRef context, std::string id)
{
    return nodeOrUndefined(context, self->getElementById(id));
}
void parserWrite(DomParser* self, std::string text) { self->write(text); }
JSValueRef parserCreateElement(DomParser* self, JSContextRef context, std::string name)
{
    // The new element is not in the tree yet; a script has to insert it, and until then the
    // queries above do not find it.
    return nodeOrUndefined(context, self->createElement(name));
}

using P = ScriptBinding<DomParser, "DomParser">;
// Scripts call the members by these strings, so renaming one breaks pages, while the C++ function
// behind it can be renamed freely.
const NativeFunctionEntry domParserMethods[] = {
    P::method<"getElementsByTagName", &parserGetElementsByTagName>(),
    P::method<"getElementsByName", &parserGetElementsByName>(),
    P::method<"getElementsByClassName", &parserGetElementsByClassName>(),
    P::method<"querySelectorAll", &parserQuerySelectorAll>(),
    P::method<"querySelector", &parserQuerySelector>(),
    P::method<"getElementById", &parserGetElementById>(),
    P::method<"write", &parserWrite>(),
    P::method<"createElement", &parserCreateElement>(),
};

// HTMLNode members.
void nodeAppendChild(HTMLNode* self, HTMLNode* child) { self->appendChild(child); }
void nodeInsertBefore(HTMLNode* self, HTMLNode* newChild, HTMLNode* refChild) { self->insertBefore(newChild, refChild); }
void nodeRemoveChild(HTMLNode* self, HTMLNode* child) { self->removeChild(child); }
bool nodeContains(HTMLNode* self, HTMLNode* other) { return self->contains(other); }
// Each read builds a new array. It does not follow later changes to the tree, and a loop that
// reads `childNodes.length` on every turn builds the array every time.
JSValueRef nodeChildNodes(HTMLNode* self, JSContextRef context) { return makeNodeArray(context, self->childNodes()); }
JSValueRef nodeInnerText(HTMLNode* self, JSContextRef context) { return textOrUndefined(context, self->innerText()); }
JSValueRef nodeContent(HTMLNode* self, JSContextRef context) { return textOrUndefined(context, self->content()); }
JSValueRef nodeNodeValue(HTMLNode* self, JSContextRef context) { return textOrUndefined(context, self->nodeValue()); }
JSValueRef nodeParentNode(HTMLNode* self, JSContextRef context) { return nodeOrUndefined(context, self->parentNode()); }

using N = ScriptBinding<HTMLNode, "HTMLNode">;
const NativeFunctionEntry htmlNodeMethods[] = {
    N::method<"appendChild", &nodeAppendChild>(),
    N::method<"insertBefore", &nodeInsertBefore>(),
    N::method<"removeChild", &nodeRemoveChild>(),
    N::method<"contains", &nodeContains>(),
};
const NativePropertyEntry htmlNodeProperties[] = {
    contextProperty<"HTMLNode", "childNodes", &nodeChildNodes>(),
    contextProperty<"HTMLNode", "innerText", &nodeInnerText>(),
    contextProperty<"HTMLNode", "content", &nodeContent>(),
    contextProperty<"HTMLNode", "nodeValue", &nodeNodeValue>(),
    contextProperty<"HTMLNode", "parentNode", &nodeParentNode>(),
};

// HTMLElement members. Their prototype is reachable from a text node too (through the
// global constructors), so the element check is made here as well.
bool isElementThis(HTMLNode* self, const char* member)
{
    // For example, `HTMLElement.prototype.getAttribute.call(textNode, "id")` arrives with a valid
    // HTMLNode, so the check for a native object passes and only the kind tells that it is no
    // element.
    if (self->kind() != HTMLNode::Kind::Text)
        return true;
    binding::warnInvalidNativeObject("HTMLElement", member);
    return false;
}

JSValueRef elementGetAttribute(HTMLNode* self, JSContextRef context, std::string name)
{
    if (!isElementThis(self, "getAttribute"))
        return JSValueMakeUndefined(context);
    // An absent value reaches the script as undefined, where browsers answer null.
    return textOrUndefined(context, self->getAttribute(name));
}

void elementSetAttribute(HTMLNode* self, std::string name, std::string value)
{
    if (isElementThis(self, "setAttribute"))
        self->setAttribute(name, value);
}

JSValueRef elementGetBoundingClientRect(HTMLNode* self, JSContextRef context)
{
    if (!isElementThis(self, "getBoundingClientRect"))
        return JSValueMakeUndefined(context);
    // The rectangle comes as four edges, and the sizes are derived from them: left 10 and right
    // 110 give width 100, while x and y repeat left and top.
    const ClientRect rect = self->getBoundingClientRect();
    // With no class given this is a plain script object, filled once; it does not change when the
    // element moves.
    JSObjectRef object = JSObjectMake(context, nullptr, nullptr);
    auto set = [&](JsStringIndex name, int32_t value) {
        // The names come ready made from the shared string table, so no engine string is created
        // and released for each of the eight properties. The null last argument means that an
        // exception raised while setting is dropped.
        JSObjectSetProperty(context, object, jsStringTable[int(name)], JSValueMakeNumber(context, value),
                            kJSPropertyAttributeNone, nullptr);
    };
    set(JsStringIndex::X, rect.left);
    set(JsStringIndex::Y, rect.top);
    set(JsStringIndex::Width, rect.right - rect.left);
    set(JsStringIndex::Height, rect.bottom - rect.top);
    set(JsStringIndex::Left, rect.left);
    set(JsStringIndex::Top, rect.top);
    set(JsStringIndex::Right, rect.right);
    set(JsStringIndex::Bottom, rect.bottom);
    return object;
}

JSValueRef elementAttributes(HTMLNode* self, JSContextRef context)
{
    if (!isElementThis(self, "attributes"))
        return JSValueMakeUndefined(context);
    const auto attributes = self->attributes();
    // No list at all gives undefined, which differs from an empty list, which gives an empty
    // array.
    if (!attributes)
        return JSValueMakeUndefined(context);
    std::vector<JSValueRef> values;
    values.reserve(attributes->size());
    for (const auto& [name, value] : *attributes) {
        // Each pair is copied into a plain object, in list order. Writing to its `nodeValue`
        // leaves the element as it was; scripts change attributes through setAttribute.
        JSObjectRef object = JSObjectMake(context, nullptr, nullptr);
        setNamedProperty(context, object, "nodeName", jsMakeString(context, name));
        setNamedProperty(context, object, "nodeValue", jsMakeString(context, value));
        values.push_back(object);
    }
    return makeArray(context, values);
}

using E = ScriptBinding<HTMLNode, "HTMLElement">;
const NativeFunctionEntry htmlElementMethods[] = {
    E::method<"getAttribute", &elementGetAttribute>(),
    E::method<"setAttribute", &elementSetAttribute>(),
    E::method<"getBoundingClientRect", &elementGetBoundingClientRect>(),
};
const NativePropertyEntry htmlElementProperties[] = {
    contextProperty<"HTMLElement", "attributes", &elementAttributes>(),
};

// HTMLScriptElement members.
JSValueRef scriptText(HTMLNode* self, JSContextRef context) { return textOrUndefined(context, self->text()); }
void scriptSetText(HTMLNode* self, std::string value) { self->setText(value); }

// The one property in these tables with a setter, so contextProperty takes its second branch here.
const NativePropertyEntry htmlScriptElementProperties[] = {
    contextProperty<"HTMLScriptElement", "text", &scriptText, &scriptSetText>(),
};

} // namespace

const ScriptClass domParserClass = {.name = "DomParser", .methods = domParserMethods};
const ScriptClass htmlNodeClass = {.name = "HTMLNode", .methods = htmlNodeMethods, .properties = htmlNodeProperties};
// The parent is HTMLNode and not HTMLElement, so text nodes inherit the tree members but not the
// attribute ones.
const ScriptClass htmlTextClass = {.name = "HTMLText", .parent = &htmlNodeClass};
const ScriptClass htmlElementClass = {
    .name = "HTMLElement", .methods = htmlElementMethods, .properties = htmlElementProperties, .parent = &htmlNodeClass};
// This class and the canvas, video, input and textarea ones add no members; they give each kind a
// name of its own below HTMLElement.
const ScriptClass htmlAnchorElementClass = {.name = "HTMLAnchorElement", .parent = &htmlElementClass};
const ScriptClass htmlCanvasElementClass = {.name = "HTMLCanvasElement", .parent = &htmlElementClass};
const ScriptClass htmlVideoElementClass = {.name = "HTMLVideoElement", .parent = &htmlElementClass};
const ScriptClass htmlInputElementClass = {.name = "HTMLInputElement", .parent = &htmlElementClass};
const ScriptClass htmlTextareaElementClass = {.name = "HTMLTextareaElement", .parent = &htmlElementClass};
const ScriptClass htmlScriptElementClass = {
    .name = "HTMLScriptElement", .properties = htmlScriptElementProperties, .parent = &htmlElementClass};

// DomParser is missing from the registration rows below because its object is made separately, in
// DomParser::ensureJsObject.
JSClassRef domParserScriptClass() { return scriptClassRef(domParserClass); }

std::span<const ScriptRegistration> domScriptRegistrations()
{
    // The rows are static because the returned span only points at them and must stay valid after
    // the call.
    static const ScriptRegistration rows[] = {
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlNodeClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlTextClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlAnchorElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlCanvasElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlVideoElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlInputElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlTextareaElementClass},
        {ScriptTarget::Global, ScriptMode::BrowserOnly, &htmlScriptElementClass},
    };
    return rows;
}

JSClassRef domScriptClassFor(HTMLNode::Kind kind)
{
    // A canvas, for example, gets HTMLCanvasElement, finds getAttribute one step up in HTMLElement
    // and appendChild two steps up in HTMLNode. There is no default label, so compilers that check
    // enum switches can report a kind added later; until it has a case it is treated as a plain
    // element.
    switch (kind) {
    case HTMLNode::Kind::Text: return scriptClassRef(htmlTextClass);
    case HTMLNode::Kind::Anchor: return scriptClassRef(htmlAnchorElementClass);
    case HTMLNode::Kind::Canvas: return scriptClassRef(htmlCanvasElementClass);
    case HTMLNode::Kind::Video: return scriptClassRef(htmlVideoElementClass);
    case HTMLNode::Kind::Input: return scriptClassRef(htmlInputElementClass);
    case HTMLNode::Kind::Textarea: return scriptClassRef(htmlTextareaElementClass);
    case HTMLNode::Kind::Script: return scriptClassRef(htmlScriptElementClass);
    case HTMLNode::Kind::Element: break;
    }
    return scriptClassRef(htmlElementClass);
}

} // namespace tolvan
