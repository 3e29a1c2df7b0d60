#!/usr/bin/env python3
"""Joins the bootstrap's own script modules into one layer script.

Every *.js file under the given folders becomes a module named after its folder and file
("shared/timers", "web/xhr"); a module is a CommonJS body that gets (module, exports, require)
and requires others by those names. The joined script defines a small module loader and then
runs the entry module once, synchronously. Each module must be strict: its first statement is
the 'use strict' directive. With --node, the joined script is parsed with `node --check`.

usage: join_modules.py [--node NODE] OUTPUT ENTRY FOLDER...
"""
import os
import re
import subprocess
import sys
import tempfile

from build_output import write_if_changed

STRICT = re.compile(r"\A(?:\s*//[^\n]*\n|\s*/\*.*?\*/)*\s*'use strict';", re.S)


def modules(folder):
    base = os.path.basename(os.path.normpath(folder))
    for file in sorted(os.listdir(folder)):
        if file.endswith(".js"):
            with open(os.path.join(folder, file), "r", encoding="utf-8") as source:
                text = source.read()
            if "\0" in text:
                sys.exit(f"{folder}/{file}: a NUL byte would cut the store short")
            if not STRICT.match(text):
                sys.exit(f"{folder}/{file}: the module must begin with 'use strict';")
            yield f"{base}/{file[:-3]}", text


def join(entry, folders):
    parts = ["// The bootstrap's modules joined at build time by join_modules.py.\n",
             "var loadModule = (function () {\n",
             "    var factories = {}, cache = {};\n",
             "    function load(name) {\n",
             "        var record = cache[name];\n",
             "        if (record) return record.exports;\n",
             "        if (!Object.prototype.hasOwnProperty.call(factories, name)) throw new Error('module not found: ' + name);\n",
             "        record = cache[name] = {exports: {}};\n",
             "        factories[name].call(undefined, record, record.exports, load);\n",
             "        return record.exports;\n",
             "    }\n"]
    names = []
    for folder in folders:
        for name, text in modules(folder):
            names.append(name)
            parts.append(f"    factories['{name}'] = function (module, exports, require) {{\n{text}\n}};\n")
    if entry not in names:
        sys.exit(f"entry module {entry} not found")
    parts.append("    return load;\n})();\n")
    parts.append(f"loadModule('{entry}');\n")
    return "".join(parts)


def main():
    args = sys.argv[1:]
    node = None
    if len(args) >= 2 and args[0] == "--node":
        node, args = args[1], args[2:]
    if len(args) < 3:
        sys.exit(__doc__)
    output, entry, folders = args[0], args[1], args[2:]
    text = join(entry, folders)
    if node:
        # The packer runs the layer inside a function that also defines loadES6Promise.
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False, encoding="utf-8") as probe:
            probe.write("(function () {\nfunction loadES6Promise() {}\n" + text + "\n})();\n")
        try:
            result = subprocess.run([node, "--check", probe.name], capture_output=True, text=True)
        finally:
            os.unlink(probe.name)
        if result.returncode != 0:
            sys.exit(f"{output}: the joined script does not parse\n{result.stderr}")
    write_if_changed(output, text)


if __name__ == "__main__":
    main()
