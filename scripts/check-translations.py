#!/usr/bin/env python3
"""Fails when a Qt Linguist file has a message without a finished translation, or a translation
whose placeholders (%1..%9, %n, and the positional %@) differ from its source's."""
import re
import sys
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(?:\d|n|@)")


def problems(path):
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            where = f"{name}: {source!r}"
            forms = translation.findall("numerusform") if translation is not None else []
            texts = [f.text or "" for f in forms] if forms else [translation.text or "" if translation is not None else ""]
            if translation is None or translation.get("type") in ("unfinished", "vanished", "obsolete"):
                yield f"{where}: not translated"
            elif any(not t.strip() for t in texts):
                yield f"{where}: empty translation"
            else:
                wanted = sorted(PLACEHOLDER.findall(source))
                for text in texts:
                    found = sorted(PLACEHOLDER.findall(text))
                    # A plural form may leave its number out ("one message").
                    if found != wanted and not (forms and set(found) <= set(wanted)):
                        yield f"{where}: placeholders {found} instead of {wanted}"


def main():
    found = 0
    for path in sys.argv[1:]:
        for problem in problems(path):
            print(problem)
            found += 1
    if found:
        print(f"{found} message(s) need a translation", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
