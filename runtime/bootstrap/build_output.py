"""Writing the bootstrap's generated files at build time."""
import os


def write_if_changed(path, text):
    """Writes text to path unless the file already holds it: an untouched file keeps its
    time, so what is built from it is not built again."""
    if os.path.exists(path):
        with open(path, "r", encoding="utf-8") as existing:
            if existing.read() == text:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
