#!/usr/bin/env python3
"""Builds the emoji picker's catalogue from the Unicode data files into C++.

Inputs (the Debian packages unicode-data and unicode-cldr-core):
  <emoji-dir>/emoji-test.txt    the emoji, their groups and qualification
  <emoji-dir>/emoji-data.txt    which code points take a skin-tone modifier
  <cldr-dir>/annotations/<lang>.xml and annotationsDerived/<lang>.xml
                                names and keywords per language

The catalogue holds every fully-qualified emoji without a skin-tone
modifier, in eight categories (the file's two people groups form the first,
its "Component" group is left out), each with its English name, whether it
takes a skin tone, and keyword texts (" | " between keywords) in English,
Russian, Spanish, French and Portuguese. A missing input file stops the build.

Output: one C++ source defining facetkit::builtInEmojiCatalogue(); it is
only rewritten when its content changes.
"""

import argparse
import os
import sys
import xml.etree.ElementTree as ET

# The catalogue's categories in the picker's order, and the emoji-test.txt
# groups each one takes (its position is the catalogue category: 0 is the
# picker's own recent list, which holds no catalogue emoji).
CATEGORIES = (
    ("SMILEYS", ("Smileys & Emotion", "People & Body")),
    ("ANIMALS", ("Animals & Nature",)),
    ("FOODS", ("Food & Drink",)),
    ("ACTIVITIES", ("Activities",)),
    ("TRAVEL", ("Travel & Places",)),
    ("OBJECTS", ("Objects",)),
    ("SYMBOLS", ("Symbols",)),
    ("FLAGS", ("Flags",)),
)
SKIPPED_GROUPS = ("Component",)
KEYWORD_LANGUAGES = ("en", "ru", "es", "fr", "pt")
TONE_MODIFIERS = tuple(range(0x1F3FB, 0x1F400))
VS16 = 0xFE0F


class InputError(Exception):
    pass


def read_text(path):
    if not os.path.isfile(path):
        raise InputError(f"missing input file: {path}")
    with open(path, encoding="utf-8") as f:
        return f.read()


def parse_code_points(field):
    return tuple(int(part, 16) for part in field.split())


def parse_emoji_test(text):
    """Yields (group, code points, status, comment name) per data line."""
    group = None
    for line in text.splitlines():
        if line.startswith("# group:"):
            group = line[len("# group:"):].strip()
            continue
        line_body = line.split("#", 1)
        fields = line_body[0].split(";")
        if len(fields) != 2 or not fields[0].strip():
            continue
        if group is None:
            raise InputError("emoji-test.txt: a data line before the first group")
        comment = line_body[1].strip() if len(line_body) > 1 else ""
        # "😀 E1.0 grinning face": the emoji, its version, then the name.
        parts = comment.split(" ", 2)
        name = parts[2] if len(parts) == 3 else ""
        yield group, parse_code_points(fields[0]), fields[1].strip(), name


def parse_modifier_bases(text):
    bases = set()
    for line in text.splitlines():
        fields = line.split("#", 1)[0].split(";")
        if len(fields) != 2 or fields[1].strip() != "Emoji_Modifier_Base":
            continue
        span = fields[0].strip()
        if ".." in span:
            first, last = span.split("..")
            bases.update(range(int(first, 16), int(last, 16) + 1))
        else:
            bases.add(int(span, 16))
    return bases


def without_vs16(text):
    return text.replace(chr(VS16), "")


def parse_annotations(paths):
    """Keyword texts and spoken names by emoji (U+FE0F removed); the first
    file that has an emoji wins."""
    keywords, names = {}, {}
    for path in paths:
        try:
            root = ET.fromstring(read_text(path))
        except ET.ParseError as error:
            raise InputError(f"{path}: {error}") from error
        for node in root.iter("annotation"):
            cp = without_vs16(node.get("cp", ""))
            value = (node.text or "").strip()
            if not cp or not value:
                continue
            target = names if node.get("type") == "tts" else keywords
            target.setdefault(cp, value)
    return keywords, names


def keyword_text(keywords, name):
    """The keyword text with the spoken name added when it is not among the
    keywords (derived entries such as flags carry only "flag" otherwise)."""
    if keywords is None:
        return name
    if name is not None and name not in [part.strip() for part in keywords.split(" | ")]:
        return f"{keywords} | {name}"
    return keywords


def title_case(name):
    return " ".join(word[:1].upper() + word[1:] for word in name.split(" "))


def toned(code_points, modifier):
    """The emoji with a skin tone: the modifier right after the first code
    point, which then drops its emoji-presentation selector."""
    rest = code_points[1:]
    if rest and rest[0] == VS16:
        rest = rest[1:]
    return (code_points[0], modifier) + rest


def to_text(code_points):
    return "".join(chr(cp) for cp in code_points)


def build_catalogue(emoji_dir, cldr_dir):
    """Returns {"categories": [(name, [entry, ...]), ...]} where an entry is
    a dict of emoji, name, hasSkinTone and keywords (language -> text or
    None)."""
    lines = list(parse_emoji_test(read_text(os.path.join(emoji_dir, "emoji-test.txt"))))
    bases = parse_modifier_bases(read_text(os.path.join(emoji_dir, "emoji-data.txt")))
    annotations = {}
    for language in KEYWORD_LANGUAGES:
        annotations[language] = parse_annotations([
            os.path.join(cldr_dir, "annotations", f"{language}.xml"),
            os.path.join(cldr_dir, "annotationsDerived", f"{language}.xml"),
        ])

    category_of_group = {}
    for index, (_, groups) in enumerate(CATEGORIES):
        for group in groups:
            category_of_group[group] = index
    fully_qualified = {cps for _, cps, status, _ in lines if status == "fully-qualified"}

    entries = [[] for _ in CATEGORIES]
    for group, cps, status, comment_name in lines:
        if status != "fully-qualified" or group in SKIPPED_GROUPS:
            continue
        if any(cp in TONE_MODIFIERS for cp in cps):
            continue
        if group not in category_of_group:
            raise InputError(f"emoji-test.txt: unknown group '{group}'")
        emoji = to_text(cps)
        key = without_vs16(emoji)
        english_keywords, english_names = annotations["en"]
        name = english_names.get(key) or comment_name
        has_skin_tone = cps[0] in bases and all(toned(cps, m) in fully_qualified for m in TONE_MODIFIERS)
        keywords = {}
        for language in KEYWORD_LANGUAGES:
            language_keywords, language_names = annotations[language]
            if key in language_keywords or key in language_names:
                keywords[language] = keyword_text(language_keywords.get(key), language_names.get(key))
            else:
                keywords[language] = None
        entries[category_of_group[group]].append({
            "emoji": emoji,
            "name": title_case(name),
            "hasSkinTone": has_skin_tone,
            "keywords": keywords,
        })
    return {"categories": [(name, entries[i]) for i, (name, _) in enumerate(CATEGORIES)]}


def cpp_string(text):
    if text is None:
        return "nullptr"
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return f'"{escaped}"'


def render_cpp(catalogue):
    out = [
        "// Generated by tools/gen_emoji_catalogue.py from the Unicode emoji and CLDR",
        "// data files (see emoji/UNICODE-LICENSE); do not edit.",
        '#include "app/facetkit/emoji/emoji_catalogue.h"',
        "",
        "namespace facetkit {",
        "namespace {",
        "",
    ]
    all_entries = []
    for index, (name, entries) in enumerate(catalogue["categories"]):
        out.append(f"// {name}")
        out.append(f"const EmojiCatalogueEntry kGroup{index}[] = {{")
        for entry in entries:
            flag = "true" if entry["hasSkinTone"] else "false"
            out.append(f"    {{{cpp_string(entry['emoji'])}, {cpp_string(entry['name'])}, {flag}}},")
        out.append("};")
        all_entries.extend(entries)
    out.append("")
    out.append("const EmojiCatalogueGroup kGroups[] = {")
    for index, _ in enumerate(catalogue["categories"]):
        out.append(f"    {{{index + 1}, kGroup{index}}},")
    out.append("};")
    for language in KEYWORD_LANGUAGES:
        out.append("")
        out.append(f"const EmojiKeywordRow kKeywords_{language}[] = {{")
        for entry in all_entries:
            text = entry["keywords"][language]
            if text is not None:
                out.append(f"    {{{cpp_string(entry['emoji'])}, {cpp_string(text)}}},")
        out.append("};")
    out.append("")
    out.append("const EmojiKeywordSet kLocalized[] = {")
    for language in KEYWORD_LANGUAGES[1:]:
        out.append(f'    {{"{language}", kKeywords_{language}}},')
    out.append("};")
    out += [
        "",
        "} // namespace",
        "",
        "const EmojiCatalogue &builtInEmojiCatalogue()",
        "{",
        "    static const EmojiCatalogue catalogue{kGroups, kKeywords_en, kLocalized};",
        "    return catalogue;",
        "}",
        "",
        "} // namespace facetkit",
        "",
    ]
    return "\n".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--emoji-dir", required=True, help="folder of emoji-test.txt and emoji-data.txt")
    parser.add_argument("--cldr-dir", required=True, help="CLDR's common/ folder")
    parser.add_argument("--out", required=True, help="the C++ source to write")
    args = parser.parse_args(argv)
    try:
        catalogue = build_catalogue(args.emoji_dir, args.cldr_dir)
    except InputError as error:
        print(f"gen_emoji_catalogue: {error}", file=sys.stderr)
        return 1
    write_if_changed(args.out, render_cpp(catalogue))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
