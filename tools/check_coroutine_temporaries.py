#!/usr/bin/env python3
"""Finds lambdas with by-copy captures written inside a co_await expression.

g++ 12 destroys such a closure temporary twice when the awaited coroutine
outlives the full-expression's first part, corrupting whatever it captured
(seen with a QString capture handed to SerialQueue::run). Bind the task to a
local first:

    auto done = queue.run([this, key]() -> QCoro::Task<void> { ... });
    co_await std::move(done);

Usage: check_coroutine_temporaries.py DIR... ; exits 1 and lists the places.
"""
import pathlib
import re
import sys

LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(\([^()]*\))?\s*(mutable\s*)?(->|\{)")


def copies_something(captures: str) -> bool:
    for item in (c.strip() for c in captures.split(",")):
        if not item or item == "this" or item == "&" or item.startswith("&"):
            continue
        return True  # "=", "*this", "name", "name = expr"
    return False


def strip_comments_and_strings(text: str) -> str:
    text = re.sub(r"//[^\n]*", lambda m: " " * len(m.group()), text)
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group()), text, flags=re.S)
    return re.sub(r'"(\\.|[^"\\\n])*"', lambda m: '"' + " " * (len(m.group()) - 2) + '"', text)


def awaited_expressions(text: str):
    for match in re.finditer(r"\bco_await\b", text):
        start, depth, i = match.end(), 0, match.end()
        while i < len(text):
            c = text[i]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                if depth == 0:
                    break
                depth -= 1
            elif c == ";" and depth == 0:
                break
            i += 1
        yield match.start(), text[start:i]


def main() -> int:
    problems = []
    for root in sys.argv[1:]:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            text = strip_comments_and_strings(path.read_text(encoding="utf-8", errors="replace"))
            for offset, expr in awaited_expressions(text):
                for lam in LAMBDA.finditer(expr):
                    if copies_something(lam.group(1)):
                        line = text.count("\n", 0, offset) + 1
                        problems.append(f"{path}:{line}: lambda with by-copy captures inside co_await")
                        break
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
