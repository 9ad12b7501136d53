"""Locales in other character sets, built for a test with localedef in a scratch directory
that LOCPATH names, so that no locale needs to be installed or changed system-wide."""

import os
import subprocess

# The character sets the tests use: Python's codec, and the charmap localedef builds from.
CHARSETS = {"KOI8-R": ("koi8_r", "KOI8-R"), "CP866": ("cp866", "IBM866"),
            "CP1251": ("cp1251", "CP1251"), "ISO-8859-5": ("iso8859_5", "ISO-8859-5"),
            "UTF-8": ("utf-8", "UTF-8")}


def build_locale(directory, charset):
    """A Russian locale in `charset`, built under `directory`: the environment that selects it."""
    codec, charmap = CHARSETS[charset]
    name = "ru_RU." + charset
    if not os.path.isdir(os.path.join(directory, name)):
        os.makedirs(directory, exist_ok=True)
        done = subprocess.run(["localedef", "-f", charmap, "-i", "ru_RU",
                               os.path.join(directory, name)],
                              capture_output=True, text=True, env={"PATH": "/usr/bin:/bin"})
        if not os.path.isdir(os.path.join(directory, name)):
            raise RuntimeError("localedef could not build %s (scripts/deps installs locales): %s"
                               % (name, done.stderr))
    return {"LOCPATH": directory, "LC_ALL": name}
