#!/usr/bin/env python3
"""Lists names declared in src/ and tests/ that differ from another declared name only in letter
case (`ListText` and `listText`, `RuntimeOS` and `runtimeOS`). Such pairs make a reader guess
which one is meant; every name keeps one spelling.

Declared names are those of types (class, struct, enum, union, using, typedef), free functions
and namespace-level variables and constants, found line by line after comments and literals are
blanked out. Members (reached through their object or class), local variables and parameters
are not looked at.

usage: python3 scripts/case_pairs.py [repository root]
Prints one line per pair group ("name file:line, Name file:line") and exits with 1 when there is
any, 0 otherwise.
"""

import collections
import os
import re
import subprocess
import sys

FOLDERS = ("src", "tests", "fuzz", "bench")
EXTENSIONS = (".h", ".cpp", ".cc", ".hpp")

KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "catch",
    "static_assert", "co_return", "co_await", "throw", "new", "delete", "case", "else", "do",
    "operator", "defined", "noexcept", "requires", "template", "typename", "alignas",
}

TYPE_RE = re.compile(r"\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?"
                     r"([A-Za-z_]\w*)\s*(?:final\s*)?(?=[:{;]|$)")
USING_RE = re.compile(r"^\s*using\s+([A-Za-z_]\w*)\s*=")
TYPEDEF_RE = re.compile(r"^\s*typedef\b.*?\b([A-Za-z_]\w*)\s*;")
# A return type (or declaration specifiers) followed by the function's own name and "(".
FUNCTION_RE = re.compile(
    r"^\s*(?:template\s*<[^;{}]*>\s*)?"
    r"(?:(?:static|inline|constexpr|consteval|virtual|explicit|extern|friend|const|unsigned|signed)\s+)*"
    r"[A-Za-z_][\w:]*(?:\s*<[^;{}()=]*>)?(?:\s*::\s*\w+)*[\s*&]+(?:const\s+)?[*&]*\s*"
    r"((?:[A-Za-z_]\w*\s*::\s*)*)(~?[A-Za-z_]\w*)\s*\(")
# A variable or constant at namespace level (no indentation).
VARIABLE_RE = re.compile(
    r"^(?:(?:static|inline|constexpr|extern|const|thread_local)\s+)*"
    r"[A-Za-z_][\w:]*(?:\s*<[^;{}=]*>)?[\s*&]+(?:const\s+)?[*&]*\s*([A-Za-z_]\w*)\s*"
    r"(?:\[[^\]]*\]\s*)*(?:=|;|\{)")
TEST_RE = re.compile(r"^\s*(?:TEST|TEST_F|TEST_P|TYPED_TEST)\s*\(")


def blank_comments_and_literals(text):
    """The text with comments, string and character literals replaced by blanks (line breaks
    kept, so that line numbers stay right)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * max(0, j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


NAMESPACE, CLASS, BLOCK = "namespace", "class", "block"


def scope_at_line_starts(text):
    """For every line, the kind of scope it starts in: NAMESPACE (the file, a namespace, an
    extern block), CLASS (a class, struct, union or enum body within those) or BLOCK (a function
    body, an initializer, a lambda)."""
    open_scopes = []
    statement = []  # text since the last ";", "{" or "}"
    result = [NAMESPACE]

    def current():
        if not open_scopes:
            return NAMESPACE
        if BLOCK in open_scopes:
            return BLOCK
        return open_scopes[-1]

    for c in text:
        if c == "{":
            head = "".join(statement)
            if re.search(r"\bnamespace\b", head) or (re.search(r"\bextern\b", head)
                                                         and "(" not in head):
                kind = NAMESPACE
            elif (re.search(r"\b(class|struct|union|enum)\b", head)
                  and "=" not in head and "(" not in head):
                kind = CLASS
            else:
                kind = BLOCK
            open_scopes.append(kind)
            statement = []
        elif c == "}":
            if open_scopes:
                open_scopes.pop()
            statement = []
        elif c == ";":
            statement = []
        else:
            statement.append(c)
        if c == "\n":
            result.append(current())
    return result


def declared_names(path):
    """(name, line) of every type, free function and namespace-level variable the file declares;
    members are reached through their object or class and are left out."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_comments_and_literals(f.read())
    scopes = scope_at_line_starts(text)
    for number, line in enumerate(text.split("\n"), 1):
        scope = scopes[number - 1]
        if (scope == BLOCK or line.lstrip().startswith(("#", "namespace ")) or
                TEST_RE.match(line)):
            continue
        found = TYPE_RE.findall(line)
        if scope == NAMESPACE:
            for regex in (USING_RE, TYPEDEF_RE, VARIABLE_RE):
                m = regex.match(line)
                if m:
                    found.append(m.group(1))
            m = FUNCTION_RE.match(line)
            if m and not m.group(1) and "operator" not in line:
                found.append(m.group(2))
        else:
            m = USING_RE.match(line)
            if m:
                found.append(m.group(1))
        for name in found:
            if name not in KEYWORDS:
                yield name, number


def source_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "--", *FOLDERS], capture_output=True,
                            text=True, check=False)
    if listed.returncode == 0 and listed.stdout.strip():
        files = listed.stdout.split()
    else:
        files = []
        for folder in FOLDERS:
            for base, _, names in os.walk(os.path.join(root, folder)):
                files += [os.path.relpath(os.path.join(base, n), root) for n in names]
    return sorted(f for f in files if f.endswith(EXTENSIONS) and "/fixtures/" not in f)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    spellings = collections.defaultdict(dict)  # lower-case -> spelling -> first place
    for path in source_files(root):
        for name, line in declared_names(os.path.join(root, path)):
            spellings[name.lower()].setdefault(name, "%s:%d" % (path, line))
    groups = [places for places in spellings.values() if len(places) > 1]
    for places in sorted(groups, key=lambda p: sorted(p)[0].lower()):
        print(", ".join("%s %s" % (name, place) for name, place in sorted(places.items())))
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main())
