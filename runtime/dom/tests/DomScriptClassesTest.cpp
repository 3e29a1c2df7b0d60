// The DOM script classes against a loaded page: queries, tree changes, attributes, and the
// checks of `this` and of arguments.

#include "runtime/dom/tests/support/DomTesting.h"

namespace tolvan {
namespace {

using test::DomTest;

// Each test starts from one small loaded page, with its main elements and two helper functions
// held in script globals that later scripts of the same test can use.
class DomScriptClassesTest : public DomTest {
protected:
    void SetUp() override
    {
        DomTest::SetUp();
        // The line breaks around the div are part of the setup, since the childNodes tests count
        // the whitespace between elements.
        load("<!DOCTYPE html><html><head><meta name=viewport content='width=1'></head><body>\n"
             "<div id=a class='x y' name=n><span id=s>t</span></div>\n"
             "<canvas id=c class=x></canvas><foo id=f></foo><bar id=g></bar><a id=l></a></body></html>");
        // In kind, the canvas and anchor checks come before HTMLElement, because a general check
        // placed first would answer "el" for them too.
        run("var body = D.getElementsByTagName('body')[0], div = D.getElementById('a'), span = D.getElementById('s');"
            "function kind(n) { return n === null ? 'null' : n instanceof HTMLCanvasElement ? 'canvas'"
            " : n instanceof HTMLAnchorElement ? 'a' : n instanceof HTMLText ? 'text' : n instanceof HTMLElement ? 'el' : '?'; }"
            "function ids(list) { return list.map(function (n) { return n.getAttribute('id'); }).join(); }");
    }
};

TEST_F(DomScriptClassesTest, QueriesAnswerAsTheDocumentSays)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // Whitespace between elements shows up in childNodes as null, so the body begins
    // "null,el,null,canvas". A class query with several names needs all of them, in any order: ' y
    // x ' finds a, 'x z' finds nothing. The html element is not found by tag name. A single query
    // without a match gives undefined, while a list query gives an empty list.
    const Case cases[] = {
        {"D.getElementsByTagName('html').length", "0"},
        {"ids(D.getElementsByTagName('BODY'))", ""},
        {"D.getElementsByTagName('body').length", "1"},
        {"ids(D.getElementsByTagName('foo'))", "f,g"},
        // A class query matches any one class of an element's class list.
        {"ids(D.getElementsByClassName('x'))", "a,c"},
        {"ids(D.getElementsByClassName('y'))", "a"},
        {"ids(D.getElementsByClassName(' y  x '))", "a"},
        {"ids(D.getElementsByClassName('x z'))", ""},
        {"ids(D.getElementsByClassName(''))", ""},
        {"ids(D.querySelectorAll('.x'))", "a,c"},
        {"ids(D.querySelectorAll('.x.y'))", "a"},
        {"ids(D.querySelectorAll('div'))", "a"},
        {"ids(D.querySelectorAll('#a'))", "a"},
        {"ids(D.querySelectorAll('body .x span'))", "s"},
        {"ids(D.querySelectorAll('canvas.x, div'))", ""},
        {"ids(D.querySelectorAll('* #s'))", "s"},
        {"D.querySelector('#a') === div", "true"},
        {"D.querySelector('.y') === div", "true"},
        {"D.querySelector('div span') === span", "true"},
        {"D.querySelector('a').getAttribute('id')", "l"},
        {"D.querySelector('#nothing')", "undefined"},
        // A bare name that is no tag of the page still finds an element by id.
        {"D.querySelector('f').getAttribute('id')", "f"},
        {"D.querySelector('s') === span", "true"},
        {"ids(D.getElementsByName('n'))", "a"},
        {"D.getElementById()", "undefined"},
        {"body.childNodes.map(kind).join()", "null,el,null,canvas,el,el,a"},
        {"span.innerText + '|' + span.childNodes[0].nodeValue + '|' + span.childNodes[0].childNodes.length", "t|t|0"},
        {"span.childNodes[0].attributes", "undefined"},
        {"D.getElementsByTagName('meta')[0].content", "width=1"},
        {"div.attributes.map(function (a) { return a.nodeName + '=' + a.nodeValue; }).join()", "id=a,class=x y,name=n"},
        {"D.createElement('br').attributes.length", "0"},
        {"body.parentNode.parentNode", "undefined"},
        {"body.contains(div) + ',' + body.contains(span) + ',' + body.contains({}) + ',' + body.contains()", "true,true,false,false"},
        {"div.contains(div) + ',' + span.contains(div) + ',' + span.contains(span.childNodes[0])", "true,false,true"},
        {"kind(D.createElement('CANVAS')) + kind(D.createElement('a')) + kind(D.createElement(''))", "canvasael"},
        {"var r = div.getBoundingClientRect(); [r.x, r.y, r.left, r.top, r.width === r.right, r.height === r.bottom].join()",
         "0,0,0,0,true,true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runString(c.script), c.expected) << c.script;
    // The comma selector comes back empty although both of its parts match elements of the page,
    // so the log has to say that the selector was not understood.
    EXPECT_NE(log.all().find("ERROR:DomParser::querySelectorAll: selectors [canvas.x, div] not support"), std::string::npos);
}

TEST_F(DomScriptClassesTest, TreeChanges)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // The rows run in order on one document, and later rows depend on earlier ones: span is
    // removed in one and put back in the next. Inserting before a node that is not a child of div,
    // or before nothing, appends at the end. The last row counts 4 attributes: id, class, name and
    // a single data-k. Attribute names are case-sensitive here, so 'ID' finds nothing.
    const Case cases[] = {
        // appendChild of a created element calls onAddToDocument once.
        {"var e = D.createElement('canvas'), added = 0; e.onAddToDocument = function () { added++; };"
         "div.appendChild(e); added + ',' + (e.parentNode === div) + ',' + div.childNodes.length", "1,true,2"},
        {"var p = D.createElement('p'); div.insertBefore(p, span); kind(div.childNodes[0]) + (div.childNodes[0] === p)", "eltrue"},
        {"var q = D.createElement('q'); div.insertBefore(q, body); div.childNodes[div.childNodes.length - 1] === q", "true"},
        {"var r = D.createElement('i'); div.insertBefore(r); div.childNodes[div.childNodes.length - 1] === r", "true"},
        // removeChild takes the child from whatever parent it has.
        {"body.removeChild(span); (D.getElementById('s') === undefined) + ',' + span.parentNode", "true,undefined"},
        {"div.appendChild(span); D.getElementById('s') === span", "true"},
        // A node never goes below itself, and text nodes take no children.
        {"span.appendChild(div); div.parentNode === body", "true"},
        {"span.childNodes[0].appendChild(D.createElement('b')); span.childNodes.length", "1"},
        {"div.appendChild({}) + ',' + div.appendChild()", "undefined,undefined"},
        // setAttribute of an existing name replaces its value.
        {"div.setAttribute('id', 'b'); div.setAttribute('data-k', '1'); div.setAttribute('data-k', '2');"
         "div.getAttribute('id') + ',' + div.getAttribute('data-k') + ',' + div.attributes.length + ',' + div.getAttribute('ID')",
         "b,2,4,undefined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runString(c.script), c.expected) << c.script;
}

TEST_F(DomScriptClassesTest, TheSameNodeIsTheSameObject)
{
    // Index 1 is the div, because the whitespace before it takes index 0. The mark must be visible
    // through both the id lookup and the child list.
    EXPECT_TRUE(runBool("div.mark = 'kept'; D.getElementById('a') === div && body.childNodes[1].mark === 'kept'"));
}

TEST_F(DomScriptClassesTest, WrongThisObjectsWarnAndAnswerUndefined)
{
    struct Case {
        const char* script;
        const char* warning;
    };
    // The warning names the class that defines the method, not the object it was taken from:
    // appendChild taken from div reports HTMLNode. The last row shows that a text node is refused
    // by the methods of HTMLElement.
    const Case cases[] = {
        {"D.getElementById.call({}, 'a')", "WARNING:DomParser.getElementById() : Invalid Native Object"},
        {"div.appendChild.call(D, span)", "WARNING:HTMLNode.appendChild() : Invalid Native Object"},
        {"D.getElementsByTagName.call(div, 'x')", "WARNING:DomParser.getElementsByTagName() : Invalid Native Object"},
        {"HTMLElement.prototype.getAttribute.call(span.childNodes[0], 'id')", "WARNING:HTMLElement.getAttribute() : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        // String() turns the result into text, so an undefined answer can be compared as
        // "undefined".
        EXPECT_EQ(runString("String(" + std::string(c.script) + ")"), "undefined") << c.script;
        EXPECT_NE(log.all().find(c.warning), std::string::npos) << c.warning;
    }
}

TEST_F(DomScriptClassesTest, NodeConstructorsRefuse)
{
    for (const char* name : {"HTMLNode", "HTMLText", "HTMLElement", "HTMLCanvasElement", "HTMLScriptElement"}) {
        // The refusal is thrown as a plain string and not as an Error object, which is why typeof
        // is part of the expected text.
        EXPECT_EQ(runString("(function () { try { new " + std::string(name) + "(); return 'made'; }"
                            " catch (e) { return typeof e + ':' + e; } })()"),
                  "string:TypeError: function is not a constructor")
            << name;
    }
    // The parser's class has no global name; scripts reach the parser through tolvan_native.
    EXPECT_TRUE(runBool("typeof DomParser === 'undefined'"));
}

} // namespace
} // namespace tolvan
