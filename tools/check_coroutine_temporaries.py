#!/usr/bin/env python3
"""Finds two temporaries in co_await expressions that g++ 12 mishandles.

A lambda with by-copy captures written inside a co_await expression: g++ 12
destroys the closure temporary twice when the awaited coroutine outlives the
full-expression's first part, corrupting whatever it captured (seen with a
QString capture handed to SerialQueue::run). Bind the task to a local first:

    auto done = queue.run([this, key]() -> QCoro::Task<void> { ... });
    co_await std::move(done);

A task made by a call inside the condition of an if, while or switch
(`if (!co_await store.hasKeyPair())`): when the awaited task suspends, g++ 12
lets the awaiting coroutine run on to its end, and the task's end then
resumes a finished frame (a crash on the Secret Service, which answers
later; a leaked frame where the answer comes at once). Bind the result first:

    const bool hasKeys = co_await store.hasKeyPair();
    if (!hasKeys) ...

A condition that declares its variable (`if (auto x = co_await f())`) and
awaiting a named task (`if (co_await std::move(task))`) are not affected.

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


CONDITION = re.compile(r"\b(if|while|switch)\s*\(")
DECLARATION = re.compile(r"^\s*(const\s+)?[\w:]+(<[^;]*>)?\s*[&*]?\s*\w+\s*=[^=]")
AWAITED_NAME = re.compile(r"co_await\s+(std::move\(\s*)?[\w.]+\s*\)?\s*$")


def condition_texts(text: str):
    for match in CONDITION.finditer(text):
        depth, i = 1, match.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        condition = text[match.end():i - 1]
        # An init-statement (`if (auto x = f(); x)`) is a statement of its own.
        if match.group(1) != "while" and ";" in condition:
            condition = condition.rsplit(";", 1)[1]
        yield match.start(), condition


def awaits_a_made_task(condition: str) -> bool:
    if "co_await" not in condition or DECLARATION.match(condition):
        return False
    for part in re.split(r"(?=\bco_await\b)", condition):
        if not part.startswith("co_await"):
            continue
        awaited = re.split(r"&&|\|\||\?|(?<!:):(?!:)", part)[0].rstrip(") \t\n")
        if not AWAITED_NAME.match(awaited + (")" if awaited.count("(") > awaited.count(")") else "")):
            return True
    return False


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
            for offset, condition in condition_texts(text):
                if awaits_a_made_task(condition):
                    line = text.count("\n", 0, offset) + 1
                    problems.append(f"{path}:{line}: a task made inside a condition is awaited there")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
