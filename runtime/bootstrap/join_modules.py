#!/usr/bin/env python3
"""Joins CommonJS modules into one script: the bootstrap's own layers and the libraries packed
beside them.

A module is a .js file under a root folder, named by its path from that root without the
extension ("shared/timers", "web/xhr", "dom-parser", "es6-promise/promise/all"). It is a
CommonJS body that gets (module, exports, require). A required name starting with './' or
'../' is taken relative to the folder of the requiring module; any other name is taken from
the root; a trailing '.js' is dropped. Each module runs once, on its first require.

As a command it joins one layer of our own: every module must be strict (its first statement
is the 'use strict' directive), and the joined script runs the entry module once,
synchronously. With --node, the joined script is parsed with `node --check`. With --module, a
module generated elsewhere joins under the given name.

usage: join_modules.py [--node NODE] [--module NAME=FILE]... OUTPUT ENTRY ROOT PATH...
  PATH is a folder (all its modules) or a .js file, relative to ROOT.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

from build_output import write_if_changed

STRICT = re.compile(r"\A(?:\s*//[^\n]*\n|\s*/\*.*?\*/)*\s*'use strict';", re.S)

# The loader: called with the table of module factories, it gives the require of the root.
# The factories are written outside it, so a module sees none of the loader's own names.
LOADER = """(function (factories) {
    var cache = {};
    function has(table, name) {
        return Object.prototype.hasOwnProperty.call(table, name);
    }
    function resolve(base, name) {
        var path = /^\\.\\.?\\//.test(name) ? base.split('/').slice(0, -1) : [];
        name.replace(/\\.js$/, '').split('/').forEach(function (part) {
            if (part === '..') path.pop(); else if (part !== '.') path.push(part);
        });
        return path.join('/');
    }
    function load(name) {
        if (has(cache, name)) return cache[name].exports;
        if (!has(factories, name)) throw new Error('module not found: ' + name);
        var module = cache[name] = {exports: {}};
        factories[name].call(undefined, module, module.exports, function (other) {
            return load(resolve(name, other));
        });
        return module.exports;
    }
    return function (name) {
        return load(resolve('', name));
    };
})"""


def read_module(path, strict):
    with open(path, "r", encoding="utf-8") as source:
        text = source.read()
    if "\0" in text:
        sys.exit(f"{path}: a NUL byte would cut the store short")
    if strict and not STRICT.match(text):
        sys.exit(f"{path}: the module must begin with 'use strict';")
    return text


def collect(root, paths=(".",), strict=False):
    """The modules under root that the given folders (searched through) and .js files
    (relative to root) hold, as {name: text}."""
    files = []
    for path in paths:
        full = os.path.normpath(os.path.join(root, path))
        if os.path.isdir(full):
            for folder, subfolders, names in os.walk(full):
                subfolders.sort()
                files += [os.path.join(folder, name) for name in sorted(names) if name.endswith(".js")]
        elif full.endswith(".js") and os.path.isfile(full):
            files.append(full)
        else:
            sys.exit(f"{full}: neither a folder nor a .js file")
    modules = {}
    for file in files:
        name = os.path.relpath(file, root)[:-3].replace(os.sep, "/")
        if name.startswith("../"):
            sys.exit(f"{file}: outside the root {root}")
        if name in modules:
            sys.exit(f"{file}: the module {name} is given twice")
        modules[name] = read_module(file, strict)
    return modules


def join(modules, entry):
    """An expression that loads every module on demand and yields the entry's exports."""
    if entry not in modules:
        sys.exit(f"entry module {entry} not found")
    parts = [LOADER, "({\n"]
    for name, text in modules.items():
        parts.append(f"{json.dumps(name)}: function (module, exports, require) {{\n{text}\n}},\n")
    parts.append(f"}})({json.dumps(entry)})")
    return "".join(parts)


def check_parses(node, label, text):
    """Exits unless node parses text as a script."""
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False, encoding="utf-8") as probe:
        probe.write(text)
    try:
        result = subprocess.run([node, "--check", probe.name], capture_output=True, text=True)
    finally:
        os.unlink(probe.name)
    if result.returncode != 0:
        sys.exit(f"{label}: the joined script does not parse\n{result.stderr}")


def main():
    args = sys.argv[1:]
    node = None
    generated = {}
    while len(args) >= 2 and args[0] in ("--node", "--module"):
        if args[0] == "--node":
            node = args[1]
        else:
            name, _, path = args[1].partition("=")
            generated[name] = read_module(path, True)
        args = args[2:]
    if len(args) < 4:
        sys.exit(__doc__)
    output, entry, root, paths = args[0], args[1], args[2], args[3:]
    modules = collect(root, paths, strict=True)
    for name, text in generated.items():
        if name in modules:
            sys.exit(f"{name}: the module is given twice")
        modules[name] = text
    text = ("// The bootstrap's modules joined at build time by join_modules.py.\n"
            + join(modules, entry) + ";\n")
    if node:
        # The packer runs the layer inside a function that also defines loadES6Promise.
        check_parses(node, output, "(function () {\nfunction loadES6Promise() {}\n" + text + "\n})();\n")
    write_if_changed(output, text)


if __name__ == "__main__":
    main()
