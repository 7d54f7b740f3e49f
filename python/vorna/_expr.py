r"""The expression syntax of BDD.add_expr.

    expr   := 'exists' names ':' expr | 'forall' names ':' expr
            | expr '<->' expr | expr '->' expr | expr '|' expr
            | expr '^' expr | expr '&' expr | '~' expr
            | 'TRUE' | 'FALSE' | name | '(' expr ')'
    names  := name (',' name)*
    name   := [A-Za-z_][A-Za-z0-9_.'[\]]*  (not a keyword)
            | '"' (any character but " and \\, or \\" or \\\\)* '"'

From the tightest binding: ~, &, ^, |, -> (to the right: a -> b -> c is
a -> (b -> c)), <->; the others group to the left.  A quantifier's body
reaches as far to the right as it can: a & exists x: x | b is
a & (exists x: (x | b)).  White space, newlines included, separates tokens.

The parser is iterative (operator precedence with two stacks), so the
nesting depth is bounded by memory, not by Python's recursion limit: what
BDD.to_expr writes for a deep diagram reads back.
"""

import re

_KEYWORDS = ("TRUE", "FALSE", "exists", "forall")
_BARE_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_.'\[\]]*")
_SPACE = re.compile(r"\s+")
_OPERATORS = ("<->", "->", "~", "&", "|", "^", "(", ")", ",", ":")

# Binding strength of the binary operators, and of the two prefix forms.
_QUANTIFIER, _NOT = 0, 6
_BINARY = {"<->": 1, "->": 2, "|": 3, "^": 4, "&": 5}
_RIGHT = {"->"}


class _Token:
    __slots__ = ("kind", "value", "pos")

    def __init__(self, kind, value, pos):
        self.kind, self.value, self.pos = kind, value, pos  # kind: op, name, keyword or end

    def __str__(self):
        if self.kind == "end":
            return "the end of the expression"
        if self.kind == "name":
            return "the name %r" % self.value
        return "'%s'" % self.value


def _where(text, pos):
    """The line and column of pos (from 1), in words, and the line's text."""
    line = text.count("\n", 0, pos) + 1
    start = text.rfind("\n", 0, pos) + 1
    end = text.find("\n", pos)
    column = pos - start + 1
    words = "column %d" % column if line == 1 else "line %d, column %d" % (line, column)
    return line, column, words, text[start:end if end >= 0 else len(text)]


def _syntax_error(text, pos, complaint):
    line, column, words, line_text = _where(text, pos)
    return SyntaxError("add_expr: %s at %s" % (complaint, words), ("<expression>", line, column, line_text))


def _quoted_name(text, pos):
    """The name in double quotes at pos, and the position after it."""
    chars = []
    i = pos + 1
    while i < len(text):
        c = text[i]
        if c == '"':
            return "".join(chars), i + 1
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in '"\\':
                raise _syntax_error(text, i, 'a backslash in a quoted name escapes only " and \\')
            c = text[i + 1]
            i += 1
        chars.append(c)
        i += 1
    raise _syntax_error(text, pos, "a quoted name is never closed")


def _tokens(text):
    pos = 0
    while True:
        space = _SPACE.match(text, pos)
        if space:
            pos = space.end()
        if pos == len(text):
            yield _Token("end", None, pos)
            return
        bare = _BARE_NAME.match(text, pos)
        if bare:
            word = bare.group()
            yield _Token("keyword" if word in _KEYWORDS else "name", word, pos)
            pos = bare.end()
        elif text[pos] == '"':
            name, after = _quoted_name(text, pos)
            yield _Token("name", name, pos)
            pos = after
        else:
            op = next((o for o in _OPERATORS if text.startswith(o, pos)), None)
            if op is None:
                raise _syntax_error(text, pos, "unexpected character %r" % text[pos])
            yield _Token("op", op, pos)
            pos += len(op)


class _Parser:
    """Two stacks: the values made so far, and the operators waiting for
    their right operand ('(' marks, prefix ~, quantifiers, binary ones)."""

    def __init__(self, bdd, text):
        self.bdd, self.text = bdd, text
        self.tokens = _tokens(text)
        self.values = []
        self.ops = []  # (strength, token, payload)

    def error(self, token, complaint):
        return _syntax_error(self.text, token.pos, complaint)

    def parse(self):
        expect_operand = True
        for token in self.tokens:
            if expect_operand:
                expect_operand = self.operand(token)
            elif token.kind == "end":
                break
            else:
                self.operator(token)
                expect_operand = token.value != ")"
        self.reduce(-1)
        if self.ops:
            raise self.error(self.ops[-1][1], "'(' is never closed")
        return self.values[-1]

    def operand(self, token):
        """Takes a token where an operand must start; True while one must still come."""
        if token.kind == "op" and token.value in ("~", "("):
            self.ops.append((_NOT if token.value == "~" else None, token, None))
            return True
        if token.kind == "keyword" and token.value in ("exists", "forall"):
            self.ops.append((_QUANTIFIER, token, self.quantified_names(token)))
            return True
        if token.kind == "keyword":
            self.values.append(self.bdd.true if token.value == "TRUE" else self.bdd.false)
            return False
        if token.kind == "name":
            self.values.append(self.variable(token))
            return False
        raise self.error(token, "expected a variable, TRUE, FALSE, '~', '(' or a quantifier, found %s" % token)

    def operator(self, token):
        if token.kind == "op" and token.value in _BINARY:
            strength = _BINARY[token.value]
            self.reduce(strength if token.value in _RIGHT else strength - 1)
            self.ops.append((strength, token, None))
        elif token.kind == "op" and token.value == ")":
            self.reduce(-1)
            if not self.ops:
                raise self.error(token, "')' without a matching '('")
            self.ops.pop()
        else:
            raise self.error(token, "expected an operator, ')' or the end, found %s" % token)

    def quantified_names(self, quantifier):
        names = []
        while True:
            token = next(self.tokens)
            if token.kind != "name":
                raise self.error(token, "expected a variable name after '%s', found %s" % (quantifier.value, token))
            self.variable(token)
            names.append(token.value)
            token = next(self.tokens)
            if token.kind == "op" and token.value == ":":
                return names
            if token.kind != "op" or token.value != ",":
                raise self.error(token, "expected ',' or ':' after the names of '%s', found %s" % (quantifier.value, token))

    def reduce(self, weaker):
        """Applies the waiting operators that bind more tightly than `weaker`,
        down to the nearest '('."""
        while self.ops and self.ops[-1][0] is not None and self.ops[-1][0] > weaker:
            strength, token, names = self.ops.pop()
            right = self.values.pop()
            if strength == _NOT:
                self.values.append(~right)
            elif strength == _QUANTIFIER:
                quantify = self.bdd.exist if token.value == "exists" else self.bdd.forall
                self.values.append(quantify(names, right))
            else:
                self.values.append(_apply(token.value, self.values.pop(), right))

    def variable(self, token):
        try:
            return self.bdd.var(token.value)
        except ValueError:
            words = _where(self.text, token.pos)[2]
            raise ValueError("add_expr: unknown variable %r at %s (declare it first)" % (token.value, words)) from None


def _apply(op, left, right):
    if op == "&":
        return left & right
    if op == "|":
        return left | right
    if op == "^":
        return left ^ right
    if op == "->":
        return left.implies(right)
    return left.equiv(right)


def parse(bdd, text):
    if not isinstance(text, str):
        raise TypeError("add_expr: the expression must be a str, not %s" % type(text).__name__)
    return _Parser(bdd, text).parse()
