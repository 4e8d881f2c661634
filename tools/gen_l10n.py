#!/usr/bin/env python3
"""Turns the message catalog sources (src/app/l10n/app_<lang>.json) into C++.

The English catalog is the template: it fixes the keys, their order, the
arguments of every text with values and which texts are plural. Every other
catalog must hold exactly the same keys, may move or repeat values but never
add one, and must supply exactly the plural forms its language needs. Any
deviation stops the build with a message that names the file and the key,
so a half-translated or mistyped catalog never reaches a user.

Output (all in --out): app_localizations.h/.cpp (the abstract catalog, the
lookup) and app_localizations_<lang>.h/.cpp (one class per language). Files
are only rewritten when their content changes, so editing one catalog
recompiles one language.
"""

import argparse
import json
import os
import re
import sys
from collections import OrderedDict

TEMPLATE_LANGUAGE = "en"
CATEGORIES = ("zero", "one", "two", "few", "many", "other")

# The plural forms each language's texts supply. A plural text picks a form
# through the CLDR rules of its language at run time; these sets only say
# which forms a catalog must write down (the "other" form catches the rest).
PLURAL_FORMS = {
    "ar": ("one", "two", "few", "many", "other"),
    "bn": ("one", "other"),
    "en": ("one", "other"),
    "es": ("one", "other"),
    "fa": ("other",),
    "fr": ("one", "other"),
    "pt": ("one", "other"),
    "ru": ("one", "few", "many", "other"),
    "tr": ("other",),
}
# Texts whose wording needs fewer (or more) forms than the language's default.
PLURAL_FORMS_BY_KEY = {
    "dropUnlockTitle": {
        "ar": ("one", "two", "other"),
        "fa": ("one", "other"),
        "ru": ("one", "other"),
        "tr": ("one", "other"),
    },
}
RIGHT_TO_LEFT = {"ar", "fa", "he", "ur"}

# Members of the catalog type that are not messages; a key must not hide them.
RESERVED_MEMBERS = {"localeName", "textDirection", "of", "isSupported", "supportedLanguages"}
CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq""".split())

KEY_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
NAME_RE = re.compile(r"[A-Za-z][A-Za-z0-9_]*")
ARG_TYPES = ("int", "text")


class CatalogError(Exception):
    pass


class Problems:
    def __init__(self):
        self.items = []

    def add(self, path, key, message):
        where = path
        if key is not None:
            where += ': key "%s"' % key
        self.items.append("%s: %s" % (where, message))


def cpp_identifier(key):
    return key + "_" if key in CPP_KEYWORDS else key


def class_name(lang):
    return "AppLocalizations" + lang[:1].upper() + lang[1:]


# ---------------------------------------------------------------- reading


def load_json(path):
    """Reads one catalog, keeping member order and refusing duplicates."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise CatalogError("cannot be read: %s" % e.strerror)
    if data.startswith(b"\xef\xbb\xbf"):
        raise CatalogError("starts with a byte order mark; save it as UTF-8 without one")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise CatalogError("is not valid UTF-8 (byte %d)" % e.start)

    def pairs(items):
        seen = OrderedDict()
        for k, v in items:
            if k in seen:
                raise CatalogError('key "%s" appears twice' % k)
            seen[k] = v
        return seen

    try:
        root = json.loads(text, object_pairs_hook=pairs)
    except json.JSONDecodeError as e:
        raise CatalogError("is not valid JSON: %s (line %d, column %d)" % (e.msg, e.lineno, e.colno))
    if not isinstance(root, OrderedDict):
        raise CatalogError("must hold one JSON object")
    return root


def parse_template(text):
    """Splits a text into literal pieces and placeholder names.

    Returns a list of ("lit", str) and ("arg", name). "{{" and "}}" stand for
    literal braces; any other brace that is not part of "{name}" is an error.
    """
    pieces = []
    buf = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "{":
            if text.startswith("{{", i):
                buf.append("{")
                i += 2
                continue
            m = NAME_RE.match(text, i + 1)
            if not m or m.end() >= n or text[m.end()] != "}":
                raise CatalogError('has a "{" at offset %d that opens no {name} placeholder (write "{{" for a brace)' % i)
            if buf:
                pieces.append(("lit", "".join(buf)))
                buf = []
            pieces.append(("arg", m.group(0)))
            i = m.end() + 1
            continue
        if c == "}":
            if text.startswith("}}", i):
                buf.append("}")
                i += 2
                continue
            raise CatalogError('has a lone "}" at offset %d (write "}}" for a brace)' % i)
        if ord(c) < 0x20 and c not in "\n\t":
            raise CatalogError("contains the control character U+%04X" % ord(c))
        if 0xD800 <= ord(c) <= 0xDFFF:
            raise CatalogError("contains the lone surrogate U+%04X" % ord(c))
        buf.append(c)
        i += 1
    if buf:
        pieces.append(("lit", "".join(buf)))
    return pieces


def apply_defines(pieces, defines):
    out = []
    for kind, value in pieces:
        if kind == "arg" and value in defines:
            kind, value = "lit", defines[value]
        if kind == "lit" and out and out[-1][0] == "lit":
            out[-1] = ("lit", out[-1][1] + value)
        else:
            out.append((kind, value))
    return out


def placeholders(pieces):
    return {v for k, v in pieces if k == "arg"}


class Message:
    def __init__(self, key):
        self.key = key
        self.args = OrderedDict()  # name -> "int" | "text"
        self.plural = None  # name of the count argument of a plural text
        self.text = None  # pieces of a plain text or template
        self.forms = None  # category -> pieces


def required_forms(lang, key):
    return PLURAL_FORMS_BY_KEY.get(key, {}).get(lang, PLURAL_FORMS[lang])


def read_texts(path, lang, root, defines, problems, template=None):
    """Reads the texts of one catalog; with template None it is the English one."""
    messages = OrderedDict()
    members = list(root.items())
    if not members or members[0][0] != "@@locale":
        problems.add(path, None, 'the first member must be "@@locale"')
    elif members[0][1] != lang:
        problems.add(path, None, '"@@locale" is "%s" but the file is for "%s"' % (members[0][1], lang))
    for key, value in members:
        if key == "@@locale":
            continue
        if key.startswith("@"):
            if template is not None:
                problems.add(path, key[1:], "metadata belongs in the English catalog only")
            continue
        if not KEY_RE.match(key):
            problems.add(path, key, "is not a valid key name (a lowerCamelCase identifier)")
            continue
        if key in RESERVED_MEMBERS:
            problems.add(path, key, "clashes with a member of the catalog type")
            continue
        msg = Message(key)
        try:
            if isinstance(value, str):
                msg.text = apply_defines(parse_template(value), defines)
            elif isinstance(value, OrderedDict):
                msg.forms = OrderedDict()
                for cat, form in value.items():
                    if cat not in CATEGORIES:
                        raise CatalogError('has the plural form "%s", which is no CLDR category' % cat)
                    if not isinstance(form, str):
                        raise CatalogError('plural form "%s" must be a text' % cat)
                    try:
                        msg.forms[cat] = apply_defines(parse_template(form), defines)
                    except CatalogError as e:
                        raise CatalogError('plural form "%s" %s' % (cat, e))
            else:
                raise CatalogError("must be a text, or an object of plural forms")
        except CatalogError as e:
            problems.add(path, key, str(e))
            continue
        messages[key] = msg
    return messages


def read_metadata(path, root, messages, defines, problems):
    for key, value in root.items():
        if not key.startswith("@") or key == "@@locale":
            continue
        name = key[1:]
        msg = messages.get(name)
        if msg is None:
            problems.add(path, name, "has metadata but no text")
            continue
        if not isinstance(value, OrderedDict):
            problems.add(path, name, "metadata must be an object")
            continue
        unknown = [m for m in value if m not in ("args", "plural", "note")]
        if unknown:
            problems.add(path, name, "metadata has unknown member(s): %s" % ", ".join(unknown))
        args = value.get("args", OrderedDict())
        if not isinstance(args, OrderedDict) or not args:
            problems.add(path, name, 'metadata "args" must be a non-empty object of name: "int" or "text"')
            continue
        for arg, kind in args.items():
            if not NAME_RE.fullmatch(arg) or arg in CPP_KEYWORDS:
                problems.add(path, name, 'argument "%s" is not a valid name' % arg)
            elif arg in defines:
                problems.add(path, name, 'argument "%s" clashes with a build setting of that name' % arg)
            elif kind not in ARG_TYPES:
                problems.add(path, name, 'argument "%s" has type "%s"; use "int" or "text"' % (arg, kind))
            else:
                msg.args[arg] = kind
        plural = value.get("plural")
        if plural is not None:
            if args.get(plural) != "int":
                problems.add(path, name, '"plural" must name an "int" argument')
            msg.plural = plural
    for msg in messages.values():
        if (msg.forms is not None) != (msg.plural is not None):
            problems.add(path, msg.key, 'a plural text needs an object of forms and "plural" in its metadata, and only then')


def check_english(path, messages, problems):
    for msg in messages.values():
        for cat, pieces in all_variants(msg):
            extra = placeholders(pieces) - set(msg.args)
            for name in sorted(extra):
                problems.add(path, msg.key, "uses {%s}, which is no argument in its metadata" % name)
        if msg.forms is not None:
            check_forms(path, TEMPLATE_LANGUAGE, msg, msg.forms, problems)


def check_forms(path, lang, msg, forms, problems):
    want = required_forms(lang, msg.key)
    if set(forms) != set(want):
        problems.add(path, msg.key, "has plural forms [%s]; %s needs exactly [%s]"
                     % (", ".join(forms), lang, ", ".join(want)))


def all_variants(msg):
    if msg.forms is not None:
        return list(msg.forms.items())
    return [(None, msg.text)]


def check_translation(path, lang, english, messages, problems):
    for key in english:
        if key not in messages:
            problems.add(path, key, "is missing (the English catalog has it)")
    for key, msg in messages.items():
        en = english.get(key)
        if en is None:
            problems.add(path, key, "is not in the English catalog")
            continue
        if (en.forms is None) != (msg.forms is None):
            problems.add(path, key, "must be %s, as in the English catalog"
                         % ("an object of plural forms" if en.forms is not None else "a plain text"))
            continue
        allowed = set()
        for _, pieces in all_variants(en):
            allowed |= placeholders(pieces)
        for cat, pieces in all_variants(msg):
            for name in sorted(placeholders(pieces) - allowed):
                where = ' (plural form "%s")' % cat if cat else ""
                problems.add(path, key, "has the placeholder {%s}%s, which the English text does not have" % (name, where))
        if msg.forms is not None:
            check_forms(path, lang, msg, msg.forms, problems)
        msg.args = en.args
        msg.plural = en.plural


# ---------------------------------------------------------------- writing


def cpp_string(s):
    out = []
    for c in s:
        o = ord(c)
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif o < 0x80:
            out.append(c)
        elif o <= 0xFFFF:
            out.append("\\u%04x" % o)
        else:
            out.append("\\U%08x" % o)
    return '"' + "".join(out) + '"'


def cpp_expression(pieces, args):
    if not pieces:
        return "QString()"
    parts = []
    for kind, value in pieces:
        if kind == "lit":
            parts.append("QStringLiteral(%s)" % cpp_string(value))
        elif args[value] == "int":
            parts.append("corvane::l10n::AsciiDigits(%s).view()" % value)
        else:
            parts.append(value)
    if len(parts) == 1:
        return parts[0] if pieces[0][0] == "lit" or args[pieces[0][1]] == "text" else "QString(%s)" % parts[0]
    # QStringBuilder: one allocation for the finished text.
    return " % ".join(parts)


def parameter(name, kind):
    return "int %s" % name if kind == "int" else "const QString &%s" % name


def signature(msg):
    return ", ".join(parameter(n, k) for n, k in msg.args.items())


def definition_params(msg):
    # A language may leave a value out of its text (the companion's name is
    # written into the sentence), so unused parameters are expected.
    return ", ".join("[[maybe_unused]] " + parameter(n, k) for n, k in msg.args.items())


def write_if_changed(path, content):
    try:
        with open(path, "r", encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(content)
    os.replace(tmp, path)


HEADER_NOTE = "// Generated by tools/gen_l10n.py from src/app/l10n/app_*.json; do not edit.\n"


def base_header(ns, languages, english):
    decls = []
    for msg in english.values():
        ident = cpp_identifier(msg.key)
        if ident != msg.key:
            decls.append('    // The text of the key "%s", renamed because it is a C++ keyword.' % msg.key)
        if msg.args:
            decls.append("    virtual QString %s(%s) const = 0;" % (ident, signature(msg)))
        else:
            decls.append("    virtual QString %s() const = 0;" % ident)
    return HEADER_NOTE + """#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class QWidget;

namespace %(ns)s {

// The texts of the interface in one language. Catalogs hold no state besides
// their language: every accessor returns a constant text, or a text built from
// its arguments at the moment of the call. Integer arguments appear as ASCII
// digits in every language; text arguments are inserted unchanged.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // The canonical language code ("ar", "bn", "en", ...): plural texts
    // choose their form by it.
    const QString &localeName() const { return m_localeName; }
    virtual Qt::LayoutDirection textDirection() const = 0;

    // The catalog of the current interface language (see LocaleScope). The
    // language is process-wide, so the widget only documents who asks.
    // Calling it before the application root installed a LocaleScope is a
    // programming error and throws StateError.
    static const AppLocalizations &of(const QWidget *widget);

    // The language code of the locale (country and script ignored) is one of
    // the catalogs' languages; "pt_PT" and "pt_BR" are both Portuguese.
    static bool isSupported(const QLocale &locale);
    static bool isSupported(QStringView locale);
    // The canonical codes of the catalogs, in the order they are matched.
    static QStringList supportedLanguages();

%(decls)s

protected:
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

private:
    QString m_localeName;
};

// A new catalog for the locale's language. Throws platform::ArgumentError
// with the exact text the start-up code reports for a locale that has no
// catalog.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);
// The same for a locale name such as "pt_BR", "pt-BR" or "ru".
std::unique_ptr<AppLocalizations> lookupAppLocalizations(QStringView locale);

} // namespace %(ns)s
""" % {"ns": ns, "decls": "\n".join(decls)}


def base_source(ns, languages):
    includes = "\n".join('#include "app_localizations_%s.h"' % l for l in languages)
    makers = "\n".join('    if (code == u"%s")\n        return std::make_unique<%s>();' % (l, class_name(l))
                       for l in languages)
    codes = ", ".join('QStringLiteral("%s")' % l for l in languages)
    return HEADER_NOTE + """#include "app_localizations.h"

%(includes)s

#include "app/l10n/locale_code.h"
#include "platform/core/errors.h"

namespace %(ns)s {

namespace {

std::unique_ptr<AppLocalizations> make(const QString &code)
{
%(makers)s
    return nullptr;
}

[[noreturn]] void refuse(const QString &shownLocale)
{
    throw platform::ArgumentError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \\"") + shownLocale
        + QStringLiteral("\\". This is likely a fault of the catalog generator; please report it to the "
                         "makers of the catalog generator with the locale and the catalog sources used."));
}

} // namespace

QStringList AppLocalizations::supportedLanguages()
{
    return {%(codes)s};
}

bool AppLocalizations::isSupported(const QLocale &locale)
{
    return supportedLanguages().contains(corvane::l10n::languageCode(locale));
}

bool AppLocalizations::isSupported(QStringView locale)
{
    return supportedLanguages().contains(corvane::l10n::languageCode(locale));
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)
{
    if (auto catalog = make(corvane::l10n::languageCode(locale)))
        return catalog;
    refuse(corvane::l10n::displayName(locale));
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(QStringView locale)
{
    if (auto catalog = make(corvane::l10n::languageCode(locale)))
        return catalog;
    refuse(locale.toString());
}

} // namespace %(ns)s
""" % {"ns": ns, "includes": includes, "makers": makers, "codes": codes}


def language_header(ns, lang, english):
    cls = class_name(lang)
    decls = []
    for msg in english.values():
        ident = cpp_identifier(msg.key)
        decls.append("    QString %s(%s) const override;" % (ident, signature(msg)))
    return HEADER_NOTE + """#pragma once

#include "app_localizations.h"

namespace %(ns)s {

class %(cls)s final : public AppLocalizations {
public:
    %(cls)s() : AppLocalizations(QStringLiteral("%(lang)s")) {}
    Qt::LayoutDirection textDirection() const override { return Qt::%(dir)s; }

%(decls)s
};

} // namespace %(ns)s
""" % {"ns": ns, "cls": cls, "lang": lang, "decls": "\n".join(decls),
       "dir": "RightToLeft" if lang in RIGHT_TO_LEFT else "LeftToRight"}


def plural_body(lang, msg):
    forms = msg.forms
    supplied = ", ".join(".%s = true" % c for c in CATEGORIES[:-1] if c in forms)
    lines = ["    using corvane::l10n::PluralCategory;",
             '    switch (corvane::l10n::choosePluralForm("%s", %s, {%s})) {' % (lang, msg.plural, supplied)]
    for cat in CATEGORIES[:-1]:
        if cat in forms:
            lines.append("    case PluralCategory::%s:" % cat)
            lines.append("        return %s;" % cpp_expression(forms[cat], msg.args))
    lines.append("    default:")
    lines.append("        return %s;" % cpp_expression(forms["other"], msg.args))
    lines.append("    }")
    return "\n".join(lines)


def language_source(ns, lang, english, messages):
    cls = class_name(lang)
    defs = []
    uses_plural = False
    for key in english:
        msg = messages[key]
        ident = cpp_identifier(key)
        if msg.forms is not None:
            uses_plural = True
            body = plural_body(lang, msg)
        else:
            body = "    return %s;" % cpp_expression(msg.text, msg.args)
        defs.append("QString %s::%s(%s) const\n{\n%s\n}\n" % (cls, ident, definition_params(msg), body))
    return HEADER_NOTE + """#include "app_localizations_%(lang)s.h"

#include <QStringBuilder>

#include "app/l10n/ascii_digits.h"
%(plural_include)s
namespace %(ns)s {

%(defs)s
} // namespace %(ns)s
""" % {"ns": ns, "lang": lang, "defs": "\n".join(defs),
       "plural_include": '#include "app/l10n/plural_rules.h"\n' if uses_plural else ""}


# ---------------------------------------------------------------- main


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--sources", required=True, help="folder with app_<lang>.json")
    p.add_argument("--out", required=True, help="folder for the generated C++")
    p.add_argument("--languages", required=True, help="comma-separated codes in lookup order")
    p.add_argument("--namespace", default="corvane")
    p.add_argument("--define", action="append", default=[], metavar="NAME=VALUE",
                   help="a build setting that {NAME} in any text stands for")
    a = p.parse_args(argv)

    languages = [l for l in a.languages.split(",") if l]
    defines = {}
    for d in a.define:
        name, sep, value = d.partition("=")
        if not sep or not NAME_RE.fullmatch(name):
            p.error("--define needs NAME=VALUE, got %r" % d)
        defines[name] = value
    if TEMPLATE_LANGUAGE not in languages:
        p.error("the languages must include %s, the template catalog" % TEMPLATE_LANGUAGE)
    unknown = [l for l in languages if l not in PLURAL_FORMS]
    if unknown:
        p.error("no plural forms are known for: %s" % ", ".join(unknown))

    problems = Problems()
    roots = {}
    for lang in languages:
        path = os.path.join(a.sources, "app_%s.json" % lang)
        try:
            roots[lang] = (path, load_json(path))
        except CatalogError as e:
            problems.add(path, None, str(e))

    english = OrderedDict()
    if TEMPLATE_LANGUAGE in roots:
        path, root = roots[TEMPLATE_LANGUAGE]
        english = read_texts(path, TEMPLATE_LANGUAGE, root, defines, problems)
        read_metadata(path, root, english, defines, problems)
        check_english(path, english, problems)

    catalogs = {TEMPLATE_LANGUAGE: english}
    for lang in languages:
        if lang == TEMPLATE_LANGUAGE or lang not in roots:
            continue
        path, root = roots[lang]
        messages = read_texts(path, lang, root, defines, problems, template=english)
        check_translation(path, lang, english, messages, problems)
        catalogs[lang] = messages

    if problems.items:
        for item in problems.items:
            print("error: %s" % item, file=sys.stderr)
        print("error: message catalogs: %d problem(s); nothing generated" % len(problems.items), file=sys.stderr)
        return 1

    os.makedirs(a.out, exist_ok=True)
    write_if_changed(os.path.join(a.out, "app_localizations.h"), base_header(a.namespace, languages, english))
    write_if_changed(os.path.join(a.out, "app_localizations.cpp"), base_source(a.namespace, languages))
    for lang in languages:
        write_if_changed(os.path.join(a.out, "app_localizations_%s.h" % lang),
                         language_header(a.namespace, lang, english))
        write_if_changed(os.path.join(a.out, "app_localizations_%s.cpp" % lang),
                         language_source(a.namespace, lang, english, catalogs[lang]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
