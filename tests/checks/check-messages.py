#!/usr/bin/env python3
"""Every message id the driver posts has a text in the catalogue (resources/texts), and every
poster fills exactly the markers of that text: a marker left unfilled would reach the
application as "%s1", a parameter without a marker would be lost.

    check-messages.py SOURCE_DIR

A posting site is a call of raiseError, raiseWarning, appendErrorText, appendNthErrorText,
postDiagnostic, postErrorMessage, postWarningMessage, postError or postWarning (by kind: the text
kind + 149), or of a function that hands one of its parameters on to them as the id. Its
parameters are the chain that follows it:

    raiseError(2701)->addTextParam(text)                      fills %s1
    postErrorMessage(kKindGeneralError, 6016)->addTextParam(v)->addIntParam(n)   %s1 %d2

A site whose record escapes (assigned, returned, passed on) without a parameter chain is checked
for its text only. Ids are the names the catalogue gives its rows (kMsgName, the generated
resources/tzmessageids.h), integer literals or constants of the sources (kName = 123); other
expressions (10600 - sqlcode) are not checked. Ids of the SQLI client (addError) and texts loaded
by id (loadMessageText, loadDriverString) need a text.
"""
import os
import re
import sys

FOLDERS = ["foundation", "framework", "statement", "sqli", "informix", "persist", "setup"]

# name -> (index of the id argument, what the argument is)
POSTERS = {
    "raiseError": (0, "id"), "raiseWarning": (0, "id"),
    "appendErrorText": (0, "id"), "appendNthErrorText": (0, "id"),
    "postDiagnostic": (1, "id"), "postErrorMessage": (1, "id"), "postWarningMessage": (1, "id"),
    "postError": (0, "kind"), "postWarning": (0, "kind"),
}
TEXT_ONLY = {"addError": 0, "loadMessageText": 0, "loadDriverString": 0}
TEXT_PARAMS = {"addTextParam", "addTextParamInEncoding", "addTextParamW"}
NUMBER_PARAMS = {"addUnsignedParam", "addIntParam"}
PASS_THROUGH = {"makeWarning", "setSqlState", "setStateIndex", "appendText", "appendTextW",
                "setRowNumber", "setColumnNumber"}
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "decltype", "alignof", "static_assert"}


def blank_comments_and_strings(code):
    """The code with comments and the contents of literals blanked, positions and lines kept."""
    out = list(code)
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if code.startswith("//", i):
            j = code.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif code.startswith("/*", i):
            j = code.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if code[k] != "\n":
                    out[k] = " "
            i = j
        elif c == "R" and code.startswith('R"', i) and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")):
            paren = code.find("(", i + 2)
            delimiter = ")" + code[i + 2:paren] + '"'
            j = code.find(delimiter, paren)
            j = n if j < 0 else j + len(delimiter)
            for k in range(paren + 1, max(paren + 1, j - len(delimiter))):
                if code[k] != "\n":
                    out[k] = "x"
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and code[j] != c and code[j] != "\n":
                if code[j] == "\\":
                    out[j] = "x"
                    j += 1
                out[j] = "x"
                j += 1
            i = j + 1
        else:
            i += 1
    return "".join(out)


def matching(code, open_at):
    """The index of the bracket closing the one at open_at, or -1."""
    pairs = {"(": ")", "{": "}"}
    opener, closer = code[open_at], pairs[code[open_at]]
    depth = 0
    for i in range(open_at, len(code)):
        if code[i] == opener:
            depth += 1
        elif code[i] == closer:
            depth -= 1
            if depth == 0:
                return i
    return -1


def split_arguments(text):
    args, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
    tail = text[start:].strip()
    if tail or args:
        args.append(tail)
    return args


class Source:
    def __init__(self, path, root):
        self.path = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as f:
            self.original = f.read()
        self.code = blank_comments_and_strings(self.original)

    def line(self, at):
        return self.original.count("\n", 0, at) + 1


def calls(source, names):
    """(name, position, arguments, end) of every call of one of the names."""
    if not names:
        return
    pattern = re.compile(r"\b(" + "|".join(sorted(names)) + r")\s*\(")
    for m in pattern.finditer(source.code):
        close = matching(source.code, m.end() - 1)
        if close < 0:
            continue
        yield m.group(1), m.start(), split_arguments(source.code[m.end():close]), close + 1


def constants(sources):
    """kName = 123 anywhere in the sources; a name given two different values is left out."""
    found, clashes = {}, set()
    for source in sources:
        for m in re.finditer(r"\b(k[A-Z]\w*)\s*=\s*(\d+)\b", source.code):
            name, value = m.group(1), int(m.group(2))
            if found.setdefault(name, value) != value:
                clashes.add(name)
    for name in clashes:
        del found[name]
    return found


def resolve(argument, names):
    argument = argument.strip()
    if re.fullmatch(r"\d+u?", argument):
        return int(argument.rstrip("u"))
    m = re.fullmatch(r"(?:[A-Za-z_]\w*::)*([A-Za-z_]\w*)", argument)
    if m and m.group(1) in names:
        return names[m.group(1)]
    return None


def find_wrappers(sources, posters):
    """Functions that pass one of their parameters on as the id of a known poster."""
    definition = re.compile(r"\b([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?\{")
    for _ in range(5):
        added = False
        for source in sources:
            for m in definition.finditer(source.code):
                name = m.group(1)
                if name in posters or name in KEYWORDS:
                    continue
                parameters = [re.findall(r"[A-Za-z_]\w*", p)[-1] if re.findall(r"[A-Za-z_]\w*", p) else ""
                              for p in split_arguments(m.group(2))]
                body_open = m.end() - 1
                body_close = matching(source.code, body_open)
                body = Source.__new__(Source)
                body.code = source.code[body_open:body_close]
                for callee, _, args, _ in calls(body, posters):
                    index, kind = posters[callee]
                    if index < len(args) and args[index] in parameters:
                        posters[name] = (parameters.index(args[index]), kind)
                        added = True
                        break
        if not added:
            return


def chain(code, at):
    """The parameters ('s' or 'd') the call chain starting at `at` adds, and whether any follow."""
    params = []
    while True:
        m = re.compile(r"\s*->\s*([A-Za-z_]\w*)\s*\(").match(code, at)
        if not m:
            return params
        close = matching(code, m.end() - 1)
        method = m.group(1)
        if method in TEXT_PARAMS:
            params.append("s")
        elif method in NUMBER_PARAMS:
            params.append("d")
        elif method not in PASS_THROUGH:
            return params
        at = close + 1


def escapes(code, at):
    """Whether the record a call returns is kept for later (assigned, returned or passed on)."""
    before = code[:at].rstrip()
    return (before.endswith("=") and not before.endswith(("==", "!=", "<=", ">="))) or \
        before.endswith(("return", ",", "(", "?", ":"))


def expected_markers(params):
    return {(kind, number) for number, kind in enumerate(params, 1)}


def marker_text(kind, number):
    return f"%{kind}{'x' if number >= 10 else ''}{number}"


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[0]
    sys.path.insert(0, os.path.join(root, "resources"))
    import gencatalogue

    texts_dir = os.path.join(root, "resources", "texts")
    try:
        catalogue, message_names = gencatalogue.load(sorted(os.path.join(texts_dir, f)
                                                            for f in os.listdir(texts_dir) if f.endswith(".txt")))
    except gencatalogue.CatalogueError as e:
        print(f"message catalogue:\n{e}")
        return 1

    sources = []
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            sources += [Source(os.path.join(base, f), root) for f in sorted(files) if f.endswith((".cpp", ".h"))]
    names = constants(sources)
    names.update(message_names)
    posters = dict(POSTERS)
    find_wrappers(sources, posters)

    with open(os.path.join(root, "foundation", "zoerrorkind.cpp"), encoding="utf-8") as f:
        kinds = {int(k) for k in re.findall(r"\.kind\s*=\s*(\d+)", f.read())}

    faults, sites = [], 0
    for kind in sorted(kinds):
        if kind + 149 not in catalogue:
            faults.append(f"foundation/zoerrorkind.cpp: kind {kind} has no default text (id {kind + 149})")

    for source in sources:
        for name, at, args, end in calls(source, posters):
            index, what = posters[name]
            if index >= len(args):
                continue
            value = resolve(args[index], names)
            if value is None:
                continue
            where = f"{source.path}:{source.line(at)}"
            if what == "kind":
                if value not in kinds:
                    faults.append(f"{where}: {name}({args[index]}): kind {value} has no SQLSTATE")
                message_id = value + 149
            elif value == 0:
                continue  # id 0 stands for the kind's text inside the posting functions
            else:
                message_id = value
                if index > 0:
                    kind = resolve(args[0], names)
                    if kind is not None and kind not in kinds:
                        faults.append(f"{where}: {name}: kind {kind} has no SQLSTATE")
            sites += 1
            if message_id not in catalogue:
                faults.append(f"{where}: {name}({', '.join(args)}): message {message_id} has no text")
                continue
            params = chain(source.code, end)
            if not params and escapes(source.code, at):
                continue
            text, text_at = catalogue[message_id]
            text_at = os.path.relpath(text_at, root)
            have = set(gencatalogue.markers(text))
            want = expected_markers(params)
            for marker in sorted(have - want):
                faults.append(f"{where}: message {message_id} leaves {marker_text(*marker)} unfilled "
                              f"(its text at {text_at})")
            for marker in sorted(want - have):
                faults.append(f"{where}: message {message_id} gets a parameter for {marker_text(*marker)}, "
                              f"which its text lacks ({text_at})")
        for name, at, args, _ in calls(source, set(TEXT_ONLY)):
            value = resolve(args[TEXT_ONLY[name]], names) if args else None
            if value is None:
                continue
            sites += 1
            if value not in catalogue:
                faults.append(f"{source.path}:{source.line(at)}: {name}({value}): message {value} has no text")

    for fault in faults:
        print(fault)
    print(f"{sites} posting sites, {len(catalogue)} texts, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
