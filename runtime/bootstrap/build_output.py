"""Writing the bootstrap's generated files at build time."""
import os
import sys


def write_if_changed(path, text):
    """Writes text to path unless the file already holds it: an untouched file keeps its
    time, so what is built from it is not built again."""
    if os.path.exists(path):
        with open(path, "r", encoding="utf-8") as existing:
            if existing.read() == text:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def read_command_list(path):
    """The rows of a command list (the GL batch's, the display list's): one command a line, its
    number, its name, then its words; "#" starts a comment. Yields (line number, number, name,
    words); a row that does not start with a number and a name stops the build."""
    name = os.path.basename(path)
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            tokens = line.split("#", 1)[0].split()
            if not tokens:
                continue
            if not tokens[0].isdigit() or len(tokens) < 2:
                sys.exit(f"{name}: line {number}: expected a command number and a name")
            yield number, int(tokens[0]), tokens[1], tokens[2:]
