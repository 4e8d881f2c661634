"""The emoji catalogue generator on small input files written here."""

import os
import subprocess
import sys
import tempfile
import unittest

import gen_emoji_catalogue as gen

EMOJI_TEST = """\
# group: Smileys & Emotion
1F600 ; fully-qualified # 😀 E1.0 grinning face
263A FE0F ; fully-qualified # ☺️ E0.6 smiling face
263A ; unqualified # ☺ E0.6 smiling face
# group: People & Body
261D FE0F ; fully-qualified # ☝️ E0.6 index pointing up
261D ; unqualified # ☝ E0.6 index pointing up
261D 1F3FB ; fully-qualified # ☝🏻 E1.0 index pointing up: light skin tone
261D 1F3FC ; fully-qualified # ☝🏼 E1.0 index pointing up: medium-light skin tone
261D 1F3FD ; fully-qualified # ☝🏽 E1.0 index pointing up: medium skin tone
261D 1F3FE ; fully-qualified # ☝🏾 E1.0 index pointing up: medium-dark skin tone
261D 1F3FF ; fully-qualified # ☝🏿 E1.0 index pointing up: dark skin tone
1F44D ; fully-qualified # 👍 E0.6 thumbs up
1F9D1 200D 1F91D 200D 1F9D1 ; fully-qualified # 🧑‍🤝‍🧑 E12.0 people holding hands
1F9D1 1F3FB 200D 1F91D 200D 1F9D1 1F3FB ; fully-qualified # 🧑🏻‍🤝‍🧑🏻 E12.0 people holding hands: light skin tone
# group: Component
1F3FB ; fully-qualified # 🏻 E1.0 light skin tone
# group: Animals & Nature
1FACE ; fully-qualified # 🫎 E15.0 moose
# group: Food & Drink
1F347 ; fully-qualified # 🍇 E0.6 grapes
# group: Travel & Places
1F697 ; fully-qualified # 🚗 E0.6 automobile
# group: Activities
26BD ; fully-qualified # ⚽ E0.6 soccer ball
# group: Objects
1F4A1 ; fully-qualified # 💡 E1.0 light bulb
# group: Symbols
0023 FE0F 20E3 ; fully-qualified # #️⃣ E0.6 keycap: #
# group: Flags
1F1E9 1F1EA ; fully-qualified # 🇩🇪 E2.0 flag: Germany
"""

EMOJI_DATA = """\
261D          ; Emoji_Modifier_Base  # E0.6   [1] (☝️)       index pointing up
1F44A..1F450  ; Emoji_Modifier_Base  # E0.6   [7] (👊..👐)    oncoming fist..open hands
1F9D1..1F9DD  ; Emoji_Modifier_Base  # E5.0  [13] (🧑..🧝)    person..elf
1F600         ; Emoji_Presentation   # E1.0   [1] (😀)       grinning face
"""


def annotations(rows):
    body = "".join(
        f'<annotation cp="{cp}">{keywords}</annotation><annotation cp="{cp}" type="tts">{tts}</annotation>'
        for cp, keywords, tts in rows)
    return f'<?xml version="1.0" encoding="UTF-8"?><ldml><annotations>{body}</annotations></ldml>'


ENGLISH = [
    ("😀", "face | grin | grinning face", "grinning face"),
    ("☝", "finger | index", "index pointing up"),
    ("#⃣", "keycap", "keycap: #"),
]
ENGLISH_DERIVED = [("🇩🇪", "flag", "flag: Germany")]
RUSSIAN = [("😀", "лицо | улыбка", "широко улыбается")]


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        root = self.folder.name
        self.emoji_dir = os.path.join(root, "emoji")
        self.cldr_dir = os.path.join(root, "common")
        self.write(os.path.join(self.emoji_dir, "emoji-test.txt"), EMOJI_TEST)
        self.write(os.path.join(self.emoji_dir, "emoji-data.txt"), EMOJI_DATA)
        for language in gen.KEYWORD_LANGUAGES:
            plain = {"en": ENGLISH, "ru": RUSSIAN}.get(language, [])
            derived = ENGLISH_DERIVED if language == "en" else []
            self.write(os.path.join(self.cldr_dir, "annotations", f"{language}.xml"), annotations(plain))
            self.write(os.path.join(self.cldr_dir, "annotationsDerived", f"{language}.xml"), annotations(derived))

    def tearDown(self):
        self.folder.cleanup()

    @staticmethod
    def write(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def catalogue(self):
        return gen.build_catalogue(self.emoji_dir, self.cldr_dir)

    def entries(self):
        return {e["emoji"]: e for _, entries in self.catalogue()["categories"] for e in entries}

    def test_categories_in_the_pickers_order_without_components(self):
        categories = [(name, [e["emoji"] for e in entries]) for name, entries in self.catalogue()["categories"]]
        self.assertEqual(categories, [
            ("SMILEYS", ["😀", "☺️", "☝️", "👍", "🧑‍🤝‍🧑"]),
            ("ANIMALS", ["🫎"]),
            ("FOODS", ["🍇"]),
            ("ACTIVITIES", ["⚽"]),
            ("TRAVEL", ["🚗"]),
            ("OBJECTS", ["💡"]),
            ("SYMBOLS", ["#️⃣"]),
            ("FLAGS", ["🇩🇪"]),
        ])

    def test_names_and_keywords(self):
        entries = self.entries()
        # CLDR's spoken name, found without U+FE0F, else the file's name.
        self.assertEqual(entries["☝️"]["name"], "Index Pointing Up")
        self.assertEqual(entries["#️⃣"]["name"], "Keycap: #")
        self.assertEqual(entries["🫎"]["name"], "Moose")
        self.assertEqual(entries["🫎"]["keywords"]["en"], None)
        # The spoken name joins the keywords when they lack it.
        self.assertEqual(entries["😀"]["keywords"]["en"], "face | grin | grinning face")
        self.assertEqual(entries["☝️"]["keywords"]["en"], "finger | index | index pointing up")
        self.assertEqual(entries["🇩🇪"]["keywords"]["en"], "flag | flag: Germany")
        self.assertEqual(entries["😀"]["keywords"]["ru"], "лицо | улыбка | широко улыбается")
        self.assertEqual(entries["☝️"]["keywords"]["ru"], None)

    def test_skin_tone_only_where_every_single_tone_is_an_emoji(self):
        tones = {emoji: e["hasSkinTone"] for emoji, e in self.entries().items() if e["hasSkinTone"]}
        # 👍 takes tones but the file lists none of its toned forms; the
        # people holding hands only have a form with two tones.
        self.assertEqual(tones, {"☝️": True})

    def test_output_and_missing_input(self):
        out = os.path.join(self.folder.name, "out", "catalogue.cpp")
        run = [sys.executable, gen.__file__, "--emoji-dir", self.emoji_dir, "--cldr-dir", self.cldr_dir,
               "--out", out]
        subprocess.run(run, check=True)
        with open(out, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('{"☝️", "Index Pointing Up", true},', text)
        self.assertIn('{"#️⃣", "keycap | keycap: #"},', text)
        os.remove(os.path.join(self.cldr_dir, "annotationsDerived", "fr.xml"))
        failed = subprocess.run(run, capture_output=True, text=True)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("annotationsDerived/fr.xml", failed.stderr)


if __name__ == "__main__":
    unittest.main()
