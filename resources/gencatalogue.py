#!/usr/bin/env python3
"""Builds the message table of the resource library from the catalogue's text files.

A text file holds one message a line: the id, a tab, the text. Lines starting with "#" and blank
lines are skipped. A text that starts with a double quote runs to the last double quote of the
line, a doubled quote inside standing for one; that keeps leading and trailing blanks. Markers are
"%s1".."%s9", "%sx10".. for texts and "%d1".."%d9", "%dx10".. for numbers; any other "%" is
refused, so that a text can never show a stray marker. The build fails on any fault.

    gencatalogue.py --output table.cpp texts/*.txt

The check in tests/checks imports this module to read the same catalogue.
"""
import re
import sys

# The ids the program may give texts; anything else is a typing error.
RANGES = [
    (151, 266),       # default texts of the error kinds (kind + 149)
    (900, 910),       # distributed transactions
    (1000, 1036),     # result-set persistence
    (1200, 1499),     # Informix driver
    (1501, 1526),     # foundation
    (2701, 2739),     # foundation
    (3800, 4099),     # Informix driver
    (6000, 6125),     # framework and statement processing
    (7500, 7508),     # sockets
    (9999, 9999),     # foundation
    (10601, 37602),   # SQLI client: 10600 - sqlcode and its fixed ids
    (20101, 20173),   # display texts
    (30040, 30190),   # foundation
]
SQLI_RANGE = (10601, 37602)
DISPLAY_RANGE = (20101, 20173)
TEXT_LIMIT = 512  # UTF-16 units, the longest text the driver loads

MARKER = re.compile(r"%([sd])(x?)([0-9]+)")


class CatalogueError(Exception):
    pass


def markers(text):
    """The markers of a text as (kind, number) pairs, kind 's' or 'd'; raises on a stray '%'."""
    found = []
    at = 0
    while True:
        at = text.find("%", at)
        if at < 0:
            return found
        m = MARKER.match(text, at)
        if not m:
            raise CatalogueError("a '%' that starts no marker")
        kind, wide, digits = m.group(1), m.group(2), m.group(3)
        number = int(digits)
        if number == 0 or (number >= 10) != (wide == "x") or digits.startswith("0"):
            raise CatalogueError(f"malformed marker '{m.group(0)}'")
        found.append((kind, number))
        at = m.end()


def unquote(text):
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        return text[1:-1].replace('""', '"')
    return text


def in_ranges(message_id):
    return any(low <= message_id <= high for low, high in RANGES)


def is_server_text(message_id):
    """An SQLI text: its one marker is filled the way the client fills a server's parameter."""
    others = [r for r in RANGES if r != SQLI_RANGE]
    return SQLI_RANGE[0] <= message_id <= SQLI_RANGE[1] and not any(
        low <= message_id <= high for low, high in others)


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def read(paths):
    """The catalogue as {id: (text, where)}; raises CatalogueError listing every fault."""
    entries = {}
    faults = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\r\n")
                where = f"{path}:{number}"
                if not line.strip() or line.startswith("#"):
                    continue
                head, tab, rest = line.partition("\t")
                if not tab or not head.isdigit():
                    faults.append(f"{where}: expected an id, a tab and the text")
                    continue
                message_id = int(head)
                text = unquote(rest)
                if not in_ranges(message_id):
                    faults.append(f"{where}: id {message_id} lies outside every message range")
                if message_id in entries:
                    faults.append(f"{where}: id {message_id} is also given at {entries[message_id][1]}")
                if not text:
                    faults.append(f"{where}: id {message_id} has an empty text")
                if utf16_length(text) > TEXT_LIMIT:
                    faults.append(f"{where}: id {message_id} is longer than {TEXT_LIMIT} units")
                try:
                    found = markers(text)
                except CatalogueError as e:
                    faults.append(f"{where}: id {message_id}: {e}")
                    found = []
                if is_server_text(message_id):
                    if found and found != [("s", 1)]:
                        faults.append(f"{where}: id {message_id}: a server text takes one text marker at most")
                if DISPLAY_RANGE[0] <= message_id <= DISPLAY_RANGE[1] and (found or not text.isascii()):
                    faults.append(f"{where}: id {message_id}: a display text is plain ASCII without markers")
                entries.setdefault(message_id, (text, where))
    if faults:
        raise CatalogueError("\n".join(faults))
    return entries


def literal(text):
    """A C++ UTF-16 literal of the text."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\U{code:08X}")
    return 'u"' + "".join(out) + '"'


def write(entries, output):
    rows = [f"    {{{i}, {utf16_length(entries[i][0])}, {literal(entries[i][0])}}},"
            for i in sorted(entries)]
    body = "\n".join(rows)
    source = f"""// Generated from resources/texts/*.txt by resources/gencatalogue.py; edit those files instead.
#include "resources/tzcatalogue.h"

const TzCatalogueEntry kTzCatalogue[] = {{
{body}
}};
const std::size_t kTzCatalogueSize = {len(entries)};
"""
    with open(output, "w", encoding="utf-8") as f:
        f.write(source)


def main(argv):
    if len(argv) < 3 or argv[0] != "--output":
        print(__doc__, file=sys.stderr)
        return 2
    try:
        entries = read(argv[2:])
    except CatalogueError as e:
        print(f"message catalogue:\n{e}", file=sys.stderr)
        return 1
    write(entries, argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
