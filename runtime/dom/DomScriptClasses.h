#pragma once
// The DOM's script classes (browser mode only): the one DomParser object that scripts reach
// as tolvan_native.DomParser, and the node classes HTMLNode, HTMLText, HTMLElement and the
// six element kinds, whose refusing constructors stand on the global object so that the
// browser bootstrap can extend their prototypes. Include only in binding files.

#include "runtime/core/ScriptBinding.h"
#include "runtime/dom/HTMLNode.h"

#include <span>

namespace tolvan {

struct ScriptRegistration;

// In registration order: the DomParser class, then the node classes, parents first.
extern const ScriptClass domParserClass;
extern const ScriptClass htmlNodeClass;
extern const ScriptClass htmlTextClass;
extern const ScriptClass htmlElementClass;
extern const ScriptClass htmlAnchorElementClass;
extern const ScriptClass htmlCanvasElementClass;
extern const ScriptClass htmlVideoElementClass;
extern const ScriptClass htmlInputElementClass;
extern const ScriptClass htmlTextareaElementClass;
extern const ScriptClass htmlScriptElementClass;

JSClassRef domParserScriptClass();
// The node classes as the rows that put their refusing constructors on the global object
// (browser mode only), parents first.
std::span<const ScriptRegistration> domScriptRegistrations();
JSClassRef domScriptClassFor(HTMLNode::Kind kind);

} // namespace tolvan
