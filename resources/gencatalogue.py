#!/usr/bin/env python3
"""Builds the message table of the resource library and the header of named message ids from the
catalogue's text files.

A text file holds one message a line: the id, the name the code calls it by (kMsg and a capital),
the text, separated by blanks or tabs. Lines starting with "#" and blank lines are skipped. A text
that starts with a double quote runs to the last double quote of the line, a doubled quote inside
standing for one; that keeps leading and trailing blanks. Markers are "%s1".."%s9", "%sx10".. for
texts and "%d1".."%d9", "%dx10".. for numbers; any other "%" is refused, so that a text can never
show a stray marker. The build fails on any fault.

    gencatalogue.py --output table.cpp --header ids.h texts/*.txt

The check in tests/checks imports this module to read the same catalogue and its names.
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
ROW = re.compile(r"([0-9]+)[ \t]+(kMsg[A-Z][A-Za-z0-9]*)[ \t]+(.*)")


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
    return load(paths)[0]


def load(paths):
    """The catalogue as {id: (text, where)} and its names as {name: id}; raises CatalogueError
    listing every fault."""
    entries = {}
    names = {}
    faults = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\r\n")
                where = f"{path}:{number}"
                if not line.strip() or line.startswith("#"):
                    continue
                row = ROW.fullmatch(line)
                if not row:
                    faults.append(f"{where}: expected an id, a name (kMsg and a capital) and the text")
                    continue
                message_id = int(row.group(1))
                name = row.group(2)
                text = unquote(row.group(3))
                if not in_ranges(message_id):
                    faults.append(f"{where}: id {message_id} lies outside every message range")
                if message_id in entries:
                    faults.append(f"{where}: id {message_id} is also given at {entries[message_id][1]}")
                if name in names and names[name] != message_id:
                    faults.append(f"{where}: the name {name} is also given to id {names[name]}")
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
                names.setdefault(name, message_id)
    if faults:
        raise CatalogueError("\n".join(faults))
    return entries, names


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
    write_if_changed(output, source)


def write_header(entries, names, output):
    """The named ids, one constant a row in the order of the ids. The texts stay out of it, so that
    rewording a message rebuilds the resource library only."""
    rows = [f"inline constexpr std::uint32_t {name} = {message_id};"
            for name, message_id in sorted(names.items(), key=lambda item: item[1])]
    body = "\n".join(rows)
    source = f"""// Generated from resources/texts/*.txt by resources/gencatalogue.py; edit those files instead.
//
// The id of every message of the catalogue under the name its row gives; the texts are in
// resources/texts. Code posts, loads and compares messages by these names, never by number.
#pragma once

#include <cstdint>

{body}
"""
    write_if_changed(output, source)


def write_if_changed(output, source):
    """Leaves an unchanged file alone, so that its includers are not rebuilt."""
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == source:
                return
    except FileNotFoundError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(source)


def main(argv):
    if len(argv) < 5 or argv[0] != "--output" or argv[2] != "--header":
        print(__doc__, file=sys.stderr)
        return 2
    try:
        entries, names = load(argv[4:])
    except CatalogueError as e:
        print(f"message catalogue:\n{e}", file=sys.stderr)
        return 1
    write(entries, argv[1])
    write_header(entries, names, argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
