#!/usr/bin/env python3
"""Refuses aggregate temporaries in a full-expression that awaits.

GCC 12 destroys an aggregate-initialised temporary of a full-expression that holds co_await or
co_yield twice: a lambda closure (its captures are its members), `T{...}`, a braced argument
`f({...})` and a braced default argument that a call leaves out. A member that owns memory (a
QString, a container, a shared pointer) is then released twice. Objects built by a constructor
(`QString(...)`, `std::vector<T>(n)`) are not affected, nor is the awaited task or its result.

Text can see neither whether a type is an aggregate nor whether it is trivially destructible, so
in a statement (or condition) that awaits this refuses, whatever the types:
  - a lambda that captures by copy: only `[]`, `[this]`, `[&]`, `[&name]` and `[&name = ...]` pass;
  - any braced initialiser: `T{...}`, `{...}` as an argument or operand, `name{...}`;
  - a call that leaves out a parameter whose default is braced (`= {}`, `= T{...}`) when that
    parameter's type is a struct or class of this tree with no constructor of its own.
Write the object into a local first and await the named task: `auto task = f([store, request]
{ ... }); co_await std::move(task);`. Lambda bodies are separate functions and are checked as
such. Macros are not expanded.

Usage: check-awaited-temporaries.py [--quiet] PATH...   (files or folders; .cpp and .h)
Exits 1 and names each offending statement when one is found.
"""
import os
import re
import sys

AWAIT = {"co_await", "co_yield"}
CONTROL = {"if", "while", "for", "switch", "catch"}
# A `[` after these starts a lambda; after a name, `)` or `]` it is a subscript.
NOT_AFTER_LAMBDA = re.compile(r"^[A-Za-z_0-9]")
EXPRESSION_KEYWORDS = {"return", "co_return", "co_await", "co_yield", "throw", "case", "else", "do"}
BLOCK_AFTER = {";", "{", "}", ")", ":", "else", "do", "try", "const", "override", "final", "noexcept",
               "mutable", "volatile"}

TOKEN = re.compile(
    r"""(?P<skip>//[^\n]*|/\*.*?\*/)
      | (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
      | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
      | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
      | (?P<name>[A-Za-z_][A-Za-z_0-9]*)
      | (?P<number>\.?[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*)
      | (?P<punct>::|->|&&|\|\||[-+*/%^&|=!<>]=|<<=|>>=|\.\.\.|[^\sA-Za-z_0-9])
      | (?P<space>\s+)""",
    re.S | re.X,
)


class Source:
    def __init__(self, path, text):
        self.path = path
        # Preprocessor lines (with their continuations) are left out.
        text = re.sub(r"(?m)^[ \t]*#(?:[^\n\\]|\\.)*(?:\\\n(?:[^\n\\]|\\.)*)*", lambda m: "\n" * m.group(0).count("\n"), text)
        self.tokens, self.lines = [], []
        line = 1
        for m in TOKEN.finditer(text):
            kind = m.lastgroup if m.lastgroup != "delim" else "raw"
            if kind in ("name", "number", "punct", "string", "char", "raw"):
                self.tokens.append(m.group(0) if kind in ("name", "punct") else "<literal>")
                self.lines.append(line)
            line += m.group(0).count("\n")
        self.match = {}
        self.parent = [None] * len(self.tokens)
        stack = []
        pairs = {")": "(", "]": "[", "}": "{"}
        for i, t in enumerate(self.tokens):
            self.parent[i] = stack[-1] if stack else None
            if t in "([{" and len(t) == 1:
                stack.append(i)
            elif t in pairs:
                if stack and self.tokens[stack[-1]] == pairs[t]:
                    j = stack.pop()
                    self.match[i], self.match[j] = j, i
                    self.parent[i] = stack[-1] if stack else None
        self.lambdas = {}  # `[` of a lambda -> `{` of its body
        for i, t in enumerate(self.tokens):
            if t == "[" and i in self.match:
                body = self.lambda_body(i)
                if body is not None:
                    self.lambdas[i] = body
        self.lambda_bodies = {b: i for i, b in self.lambdas.items()}

    def tok(self, i):
        return self.tokens[i] if 0 <= i < len(self.tokens) else ""

    def lambda_body(self, i):
        before = self.tok(i - 1)
        if before == "[" or self.tok(i + 1) == "[":
            return None  # an attribute
        if (NOT_AFTER_LAMBDA.match(before) and before not in EXPRESSION_KEYWORDS) or before in (")", "]", ">"):
            return None
        if before in ("operator", "delete", "new"):
            return None
        j = self.match[i] + 1
        if self.tok(j) not in ("(", "{", "<", "mutable", "->", "constexpr", "noexcept", "consteval", "["):
            return None
        if self.tok(j) == "<":
            depth = 0
            while j < len(self.tokens):
                depth += {"<": 1, ">": -1}.get(self.tok(j), 0)
                j += 1
                if depth == 0:
                    break
        if self.tok(j) == "(" and j in self.match:
            j = self.match[j] + 1
        while j < len(self.tokens) and self.tok(j) not in ("{", ";"):
            j = self.match[j] + 1 if self.tok(j) in ("(", "[") and j in self.match else j + 1
        return j if self.tok(j) == "{" else None

    def brace_kind(self, i):
        """'lambda', 'block' or 'init' for the `{` at i."""
        if i in self.lambda_bodies:
            return "lambda"
        before = self.tok(i - 1)
        if i == 0 or before in BLOCK_AFTER:
            return "block"
        # `auto f() -> Task<T> {`, `class A : public B {`, `namespace x {`, `enum class E : int {`
        j = i - 1
        while j >= 0 and (NOT_AFTER_LAMBDA.match(self.tok(j)) or self.tok(j) in ("::", "<", ">", ",", "*", "&")):
            if self.tok(j) in ("class", "struct", "union", "enum", "namespace", "extern"):
                return "block"
            j -= 1
        if self.tok(j) == "->" or (self.tok(j) == ":" and self.tok(j - 1) != "?"):
            return "block"
        if before in ("=", "(", ",", "return", "co_return", "co_yield", "co_await", "?", "[", "<literal>") or \
                NOT_AFTER_LAMBDA.match(before) or before == ">":
            return "init"
        return "block"

    def region(self, i):
        """The tokens [start, end) of the full-expression that holds the token at i."""
        pivot, container = i, self.parent[i]
        while container is not None:
            t = self.tokens[container]
            if t == "{" and self.brace_kind(container) != "init":
                break
            if t == "(" and self.tok(container - 1) in CONTROL:
                break
            pivot, container = container, self.parent[container]
        lo = container + 1 if container is not None else 0
        hi = self.match.get(container, len(self.tokens)) if container is not None else len(self.tokens)
        start = pivot
        while start > lo:
            p = start - 1
            t = self.tokens[p]
            if t in (";", "{"):
                break
            if t == "}" and p in self.match and self.brace_kind(self.match[p]) == "block":
                break
            if t == ")" and p in self.match and self.tok(self.match[p] - 1) in CONTROL:
                break
            if t in ("else", "do", "try"):
                break
            if t == ":" and self.is_label(p, lo):
                break
            start = self.match[p] if t in (")", "]", "}") and p in self.match else p
        end = pivot
        while end < hi and self.tokens[end] != ";":
            end = self.match[end] + 1 if self.tokens[end] in ("(", "[", "{") and end in self.match else end + 1
        return start, end

    def is_label(self, colon, lo):
        j = colon - 1
        while j >= lo and self.tokens[j] not in (";", "{", "}"):
            if self.tokens[j] in ("case", "default", "public", "private", "protected"):
                return True
            if self.tokens[j] == "?":
                return False
            j = self.match[j] - 1 if self.tokens[j] in (")", "]", "}") and j in self.match else j - 1
        return colon - 1 >= lo and self.tokens[colon - 2] in (";", "{", "}") and NOT_AFTER_LAMBDA.match(self.tokens[colon - 1])


BUILTIN = {"bool", "char", "short", "int", "long", "unsigned", "signed", "float", "double", "size_t",
           "qint8", "qint16", "qint32", "qint64", "quint8", "quint16", "quint32", "quint64", "qsizetype",
           "qreal", "uint", "uchar", "ushort", "ulong", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t",
           "uint16_t", "uint32_t", "uint64_t", "uintptr_t", "intptr_t", "ptrdiff_t", "char16_t", "char32_t",
           "wchar_t", "byte", "nullptr_t", "QChar", "QPoint", "QPointF", "QSize", "QSizeF", "QRect", "QRectF",
           "QMargins", "QMarginsF", "QColor", "QFlags", "coroutine_handle", "milliseconds", "seconds",
           "microseconds", "nanoseconds", "minutes", "hours", "duration", "time_point", "steady_clock",
           "system_clock"}
# Wrappers that are trivially destructible when what they hold is.
TRIVIAL_OF = {"array", "optional", "pair", "atomic"}
QUALIFIERS = {"const", "volatile", "mutable", "constexpr", "inline", "static", "typename", "struct", "class"}


def split_items(tokens, opening=("(", "[", "{"), closing=(")", "]", "}")):
    """The comma-separated items of a token list, commas inside brackets kept; a closing bracket
    with nothing open ends the list."""
    items, current, depth = [], [], 0
    for x in tokens:
        if x in opening:
            depth += 1
        elif x in closing:
            if depth == 0:
                break
            depth -= 1
        if x == "," and depth == 0:
            items.append(current)
            current = []
        else:
            current.append(x)
    if current:
        items.append(current)
    return items


class Types:
    """What this tree's own types are: enums, aggregates, members, aliases."""

    def __init__(self, sources):
        self.enums, self.classes, self.aliases = set(), {}, {}
        for src in sources:
            t = src.tokens
            for i, tok in enumerate(t):
                if tok == "enum":
                    j = i + 1
                    while src.tok(j) in ("class", "struct"):
                        j += 1
                    if NOT_AFTER_LAMBDA.match(src.tok(j)):
                        self.enums.add(src.tok(j))
                elif tok in ("struct", "class") and src.tok(i - 1) != "enum" and NOT_AFTER_LAMBDA.match(src.tok(i + 1)):
                    name = t[i + 1]
                    j = i + 2
                    while j < len(t) and t[j] not in ("{", ";", "(", ")", "=", ">", ","):
                        j += 1
                    if j < len(t) and t[j] == "{" and j in src.match:
                        info = self.read_class(src, name, j)
                        info["outer"] = self.outer_class(src, i)
                        self.classes.setdefault(name, []).append(info)
                elif tok == "using" and src.tok(i + 2) == "=" and NOT_AFTER_LAMBDA.match(src.tok(i + 1)):
                    j = i + 3
                    while j < len(t) and t[j] != ";":
                        j += 1
                    self.aliases[t[i + 1]] = t[i + 3:j]

    @staticmethod
    def outer_class(src, i):
        brace = src.parent[i]
        if brace is None:
            return None
        j = brace - 1
        while j > 0 and src.tokens[j] not in (";", "{", "}"):
            if src.tokens[j] in ("struct", "class") and NOT_AFTER_LAMBDA.match(src.tok(j + 1)):
                return src.tokens[j + 1]
            j -= 1
        return None

    @staticmethod
    def read_class(src, name, brace):
        t = src.tokens
        info = {"ctor": False, "dtor": False, "members": []}
        statement = []
        k = brace + 1
        while k < src.match[brace]:
            tok = t[k]
            if tok == name and src.tok(k + 1) == "(" and src.tok(k - 1) != "~":
                info["ctor"] = True
            if tok == "~" and src.tok(k + 1) == name:
                info["dtor"] = True
            if tok == "using" and src.tok(k + 1) != name and src.tok(k + 2) == "::":
                info["ctor"] = True  # perhaps inherited constructors
            if tok in ("{",) and k in src.match:
                # A function body or a member's braced initialiser: a member when followed by `;`
                # or `,` and no `(` came first.
                if "(" not in statement:
                    statement.append("{}")
                    k = src.match[k] + 1
                    continue
                statement = []
                k = src.match[k] + 1
                continue
            if tok in ("(", "[") and k in src.match:
                statement.append(tok)
                k = src.match[k] + 1
                continue
            if tok in (";", ":") and tok != ":" or (tok == ":" and statement in (["public"], ["private"], ["protected"], ["signals"], ["slots"])):
                member = Types.member_type(statement)
                if member is not None:
                    info["members"].append(member)
                statement = []
            else:
                statement.append(tok)
            k += 1
        return info

    @staticmethod
    def member_type(statement):
        if not statement or statement[0] in ("using", "friend", "typedef", "static", "enum", "struct", "class",
                                            "template", "Q_OBJECT", "Q_GADGET", "public", "private", "protected",
                                            "static_assert", "virtual", "explicit", "operator"):
            return None
        if "(" in statement or "operator" in statement:
            return None
        for stop in ("=", "{}", "["):
            if stop in statement:
                statement = statement[:statement.index(stop)]
        if len(statement) < 2:
            return None
        return statement[:-1]

    def resolve(self, tokens):
        """(base name, template arguments, pointer or reference) of a written type."""
        tokens = [x for x in tokens if x not in QUALIFIERS]
        depth, pointer = 0, False
        for x in tokens:
            depth += {"<": 1, ">": -1}.get(x, 0)
            if depth == 0 and x in ("*", "&", "&&"):
                pointer = True
        head = []
        for x in tokens:
            if x == "<":
                break
            head.append(x)
        names = [x for x in head if NOT_AFTER_LAMBDA.match(x)]
        args = split_items(tokens[tokens.index("<") + 1:], ("<",), (">",)) if "<" in tokens else []
        return (names[-1] if names else None), args, pointer

    def trivially_destructible(self, tokens, seen=()):
        base, args, pointer = self.resolve(tokens)
        if pointer:
            return True
        if base is None:
            return False
        if base in seen:
            return True
        seen = seen + (base,)
        if base in BUILTIN or base in self.enums:
            return True
        if base in TRIVIAL_OF:
            return all(self.trivially_destructible(a, seen) for a in args[:1 if base == "optional" else 2]
                       if a and not a[0].isdigit() and a != ["<literal>"])
        if base in self.aliases:
            return self.trivially_destructible(self.aliases[base], seen)
        infos = self.classes.get(base)
        if not infos:
            return False
        # Two types of one name (in different scopes): trivial only when both are.
        return all(not info["dtor"] and all(self.trivially_destructible(m, seen) for m in info["members"])
                   for info in infos)

    def owning_aggregate(self, name, outer=None):
        """A type of this tree built by aggregate initialisation that owns something to release."""
        if outer and any(info["outer"] == outer for info in self.classes.get(name, [])):
            infos = [info for info in self.classes[name] if info["outer"] == outer]
            return any(not info["ctor"] for info in infos) and not all(
                not info["dtor"] and all(self.trivially_destructible(m) for m in info["members"]) for info in infos)
        seen = set()
        while name in self.aliases and name not in seen:
            seen.add(name)
            name = self.resolve(self.aliases[name])[0]
        return any(not info["ctor"] for info in self.classes.get(name, [])) and not self.trivially_destructible([name])


def declared_type(src, name, before):
    """The written type of the nearest declaration of `name` before token `before`, if found."""
    t = src.tokens
    for k in range(before - 1, 0, -1):
        if t[k] != name or src.tok(k + 1) not in ("=", ";", ",", ")", "{", "("):
            continue
        prev = t[k - 1]
        if not (NOT_AFTER_LAMBDA.match(prev) or prev in (">", "*", "&", "&&")) or prev in EXPRESSION_KEYWORDS:
            continue
        j = k - 1
        while j > 0 and t[j] not in ("(", ",", ";", "{", "}", ":"):
            j = j - 1
        written = t[j + 1:k]
        if written and written[0] not in ("return", "co_return", "co_await", "else"):
            return written
    return None


def capture_problem(src, i, types):
    captures = split_items(src.tokens[i + 1:src.match[i]])
    for c in captures:
        if c == ["this"] or c == ["&"] or (c[0] == "&" and len(c) >= 2 and NOT_AFTER_LAMBDA.match(c[1])):
            continue
        # `name` or `copy = name`: the type is the one the name was declared with.
        source = c[0] if len(c) == 1 else c[2] if len(c) == 3 and c[1] == "=" else None
        if source and NOT_AFTER_LAMBDA.match(source):
            written = declared_type(src, source, i)
            # A reference is captured as a copy of what it refers to.
            while written and written[-1] in ("&", "&&"):
                written = written[:-1]
            if written and types.trivially_destructible(written):
                continue
        if len(c) >= 3 and c[1] == "=" and (c[2] == "&" or c[2:] == ["this"] or c[-3:] == [".", "get", "("]):
            continue
        return "a lambda that captures by copy (" + " ".join(c[:3]) + ")"
    return None


def parameter_lists(sources):
    """Function name -> the parameter lists it is declared with here."""
    found = {}
    for src in sources:
        t = src.tokens
        for i, tok in enumerate(t):
            if tok != "(" or i not in src.match or not NOT_AFTER_LAMBDA.match(src.tok(i - 1)):
                continue
            params = split_items(t[i + 1:src.match[i]], ("(", "[", "{", "<"), (")", "]", "}", ">"))
            # A declaration names a type and a parameter in each entry (a call passes expressions).
            if params and all(len([x for x in (p[:p.index("=")] if "=" in p else p) if NOT_AFTER_LAMBDA.match(x)]) >= 2
                              for p in params):
                found.setdefault(src.tok(i - 1), []).append(params)
    return found


def parameter_type(param):
    declared = param[:param.index("=")] if "=" in param else param
    return declared[:-1]


def accepts(params, given):
    """Whether a declaration with these parameters can take `given` arguments."""
    required = sum(1 for p in params if "=" not in p and p != ["..."])
    return required <= given <= len(params) or (params and params[-1][-1:] == ["..."])


def check(src, types, declarations):
    problems, seen = [], set()
    for i, tok in enumerate(src.tokens):
        if tok not in AWAIT or src.tok(i - 1) == "operator":
            continue
        start, end = src.region(i)
        if (start, end) in seen:
            continue
        seen.add((start, end))
        reasons = []
        j = start
        while j < end:
            t = src.tokens[j]
            if t == "[" and j in src.lambdas:
                reason = capture_problem(src, j, types)
                if reason:
                    reasons.append((j, reason))
                body = src.lambdas[j]
                j = src.match.get(body, body) + 1
                continue
            if t == "{" and src.brace_kind(j) == "init":
                named = j - 1
                if src.tok(named) == ">":  # Name<...>{
                    depth = 0
                    while named > start:
                        depth += {">": 1, "<": -1}.get(src.tok(named), 0)
                        named -= 1
                        if depth == 0:
                            break
                if NOT_AFTER_LAMBDA.match(src.tok(named)):
                    name = src.tok(named)
                    if name not in types.classes and name not in types.aliases:
                        # `variable{...}`: the type is written before the variable.
                        written = declared_type(src, name, named + 1)
                        name = types.resolve(written)[0] if written else name
                    outer = src.tok(named - 2) if src.tok(named - 1) == "::" else None
                    if types.owning_aggregate(name, outer):
                        reasons.append((j, f"a braced {name}{{...}}"))
                elif src.parent[j] is not None and src.tokens[src.parent[j]] == "(" and \
                        NOT_AFTER_LAMBDA.match(src.tok(src.parent[j] - 1)):
                    call = src.parent[j]
                    index = sum(1 for k in range(call + 1, j) if src.tokens[k] == "," and src.parent[k] == call)
                    given = 1 + sum(1 for k in range(call + 1, src.match[call]) if src.tokens[k] == "," and src.parent[k] == call)
                    for params in declarations.get(src.tok(call - 1), []):
                        if not accepts(params, given):
                            continue
                        if index < len(params) and types.owning_aggregate(types.resolve(parameter_type(params[index]))[0]):
                            reasons.append((j, f"a braced argument {index + 1} of {src.tok(call - 1)}"))
                            break
            if t == "(" and j in src.match and NOT_AFTER_LAMBDA.match(src.tok(j - 1)) and src.tok(j - 1) in declarations:
                given = 0 if src.match[j] == j + 1 else 1 + sum(
                    1 for k in range(j + 1, src.match[j]) if src.tokens[k] == "," and src.parent[k] == j)
                for params in declarations[src.tok(j - 1)]:
                    left_out = [p for p in params[given:] if "=" in p]
                    if accepts(params, given) and any(
                            types.owning_aggregate(types.resolve(parameter_type(p))[0]) for p in left_out):
                        reasons.append((j, f"a call of {src.tok(j - 1)} that leaves an aggregate default to the compiler"))
                        break
            j += 1
        for at, reason in reasons:
            problems.append(f"{src.path}:{src.lines[at]}: {reason} in a statement that awaits")
    return problems


def files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
        for folder, subfolders, names in os.walk(path):
            subfolders[:] = sorted(s for s in subfolders if not s.startswith(".") and not s.startswith("build"))
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def main(argv):
    quiet = "--quiet" in argv
    paths = [a for a in argv if a != "--quiet"]
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    sources = []
    for path in files(paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            sources.append(Source(path, f.read()))
    types, declarations = Types(sources), parameter_lists(sources)
    problems = [p for src in sources for p in check(src, types, declarations)]
    for p in problems:
        print(p)
    if not quiet:
        awaits = sum(t in AWAIT for s in sources for t in s.tokens)
        print(f"{len(sources)} files, {awaits} awaits, {len(problems)} refused", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
