#!/usr/bin/env python3
"""The module joiner's names, resolved by its loader running in node.

usage: join_modules_test.py [NODE]
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from join_modules import collect, join  # noqa: E402

NODE = "node"

# Each module exports its own name and its require, so a case can require from any module.
MODULE = "'use strict';\nexports.name = module.id;\nexports.require = require;\n"
TREE = ["entry", "top", "a/up", "a/b/deep", "a/b/sibling"]

# (requiring module, name required, module reached or the error thrown)
CASES = [
    ("a/b/deep", "./sibling", "a/b/sibling"),
    ("a/b/deep", "./sibling.js", "a/b/sibling"),
    ("a/b/deep", "../up", "a/up"),
    ("a/b/deep", "../../top", "top"),
    ("a/b/deep", "top", "top"),
    ("a/b/deep", "a/up", "a/up"),
    ("a/b/deep", "sibling", "Error: module not found: sibling"),
    ("a/up", "./b/deep", "a/b/deep"),
    ("top", "./a/up", "a/up"),
]


class JoinModulesTest(unittest.TestCase):
    def join_tree(self):
        with tempfile.TemporaryDirectory() as root:
            for name in TREE:
                path = os.path.join(root, name + ".js")
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(MODULE.replace("module.id", json.dumps(name)))
            return join(collect(root, strict=True), "entry")

    def run_node(self, script):
        result = subprocess.run([NODE, "-e", script], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def test_relative_names_follow_the_requiring_module_and_plain_names_the_root(self):
        reached = self.run_node(
            "var entry = " + self.join_tree() + ";\n"
            "console.log(JSON.stringify(" + json.dumps(CASES) + ".map(function (c) {\n"
            "  try { return entry.require(c[0]).require(c[1]).name; } catch (e) { return String(e); }\n"
            "})));\n")
        for case, got in zip(CASES, reached):
            self.assertEqual(got, case[2], case)

    def test_a_module_runs_once_whatever_name_reaches_it(self):
        same = self.run_node(
            "var entry = " + self.join_tree() + ";\n"
            "var deep = entry.require('a/b/deep');\n"
            "console.log(JSON.stringify([deep === entry.require('./a/b/deep.js'),\n"
            "  deep.require('./sibling') === entry.require('a/up').require('./b/sibling')]));\n")
        self.assertEqual(same, [True, True])


if __name__ == "__main__":
    if len(sys.argv) > 1:
        NODE = sys.argv.pop(1)
    unittest.main()
