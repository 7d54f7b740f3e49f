r"""The expression syntax of BDD.add_expr.

Two conventions meet here: Python's operators (and vorna's earlier
syntax), where ^ binds more tightly than | and a -> b -> c is
a -> (b -> c), and the TLA+-like one of Python's other BDD packages, where
| binds more tightly than ^ and -> groups to the left.  Every text both read
the same way is accepted; a text they would read as two different
functions raises SyntaxError, which names the ambiguity and asks for
parentheses.

    expr   := quant names ':' expr | '\S' pairs ':' expr
            | expr '<->' expr | expr '->' expr | expr '-' expr
            | expr '|' expr | expr '^' expr | expr '&' expr
            | expr '=' expr | '~' expr
            | 'ite' '(' expr ',' expr ',' expr ')'
            | 'TRUE' | 'FALSE' | name | '@' int | '(' expr ')'
    quant  := 'exists' | 'forall' | '\E' | '\A'
    names  := name (',' name)*
    pairs  := name '/' name (',' name '/' name)*
    name   := [A-Za-z_][A-Za-z0-9_.'[\]]*     (not a keyword)
            | '"' (any character but " and \, or \" or \\)* '"'

Synonyms: ! for ~; && and /\ for &; || and \/ for |; # for ^; => for ->;
<=> for <->; True and False for TRUE and FALSE.  - is the difference
(a - b is a & ~b) and = the equivalence of its operands.  From the loosest:
the quantifiers' ':' (a body reaches as far to the right as it can), <->,
->, -, then | and ^ (which never meet without parentheses), &, =, ~.  Every
binary operator groups to the left, but -> never chains without
parentheses.  \S x / y: e is e with y replaced by x (the substitution
e[x/y]).  Comments: \* to the end of the line, and (* ... *).

The parser is iterative (operator precedence with two stacks), so the
nesting depth is bounded by memory, not by Python's recursion limit: what
BDD.to_expr writes for a deep diagram reads back.  A chain of one of & | ^
is gathered and combined from its deepest term up (_Chain), in time linear
in its terms.
"""

import re

_KEYWORDS = {"TRUE": "TRUE", "True": "TRUE", "FALSE": "FALSE", "False": "FALSE", "exists": "exists",
             "forall": "forall"}
_OPERATORS = {
    "<=>": "<->", "<->": "<->", "=>": "->", "->": "->", "/\\": "&", "\\/": "|", "&&": "&", "||": "|",
    "\\E": "exists", "\\A": "forall", "\\S": "rename", "~": "~", "!": "~", "&": "&", "|": "|", "^": "^",
    "#": "^", "-": "-", "=": "=", "(": "(", ")": ")", ",": ",", ":": ":", "/": "/",
}
_TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>\\\*[^\n]*|\(\*)
  | (?P<name>[A-Za-z_][A-Za-z0-9_.'\[\]]*)
  | (?P<quoted>")
  | (?P<node>@-?[0-9]+)
  | (?P<op><=>|<->|=>|->|/\\|\\/|&&|\|\||\\E|\\A|\\S|[~!&|^\#\-=(),:/])
""", re.VERBOSE)

# Binding strength of the binary operators (the tighter, the higher), of
# the prefix forms, and of the level | and ^ share.
_QUANTIFIER, _NOT = 0, 7
_BINARY = {"<->": 1, "->": 2, "-": 3, "|": 4, "^": 4, "&": 5, "=": 6}
_SPELLING = {"exists": "\\E or exists", "forall": "\\A or forall", "rename": "\\S"}


class _Token:
    __slots__ = ("kind", "value", "pos", "text")

    def __init__(self, kind, value, pos, text=None):
        # kind: op, name, keyword, node or end; text: as written
        self.kind, self.value, self.pos, self.text = kind, value, pos, text if text is not None else value

    def __str__(self):
        if self.kind == "end":
            return "the end of the expression"
        if self.kind == "name":
            return "the name %r" % self.value
        return "'%s'" % self.text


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
    pos, end = 0, len(text)
    match = _TOKEN.match
    while pos < end:
        m = match(text, pos)
        if m is None:
            raise _syntax_error(text, pos, "unexpected character %r" % text[pos])
        kind, word = m.lastgroup, m.group()
        if kind == "space":
            pos = m.end()
        elif kind == "comment":
            if word == "(*":
                close = text.find("*)", pos + 2)
                if close < 0:
                    raise _syntax_error(text, pos, "a comment '(*' is never closed")
                pos = close + 2
            else:
                pos = m.end()
        elif kind == "name":
            if word in _KEYWORDS:
                yield _Token("keyword", _KEYWORDS[word], pos, word)
            else:
                yield _Token("name", word, pos)
            pos = m.end()
        elif kind == "quoted":
            name, pos2 = _quoted_name(text, pos)
            yield _Token("name", name, pos, text[pos:pos2])
            pos = pos2
        elif kind == "node":
            yield _Token("node", int(word[1:]), pos, word)
            pos = m.end()
        else:
            yield _Token("op", _OPERATORS[word], pos, word)
            pos = m.end()
    yield _Token("end", None, end)


class _Parser:
    """Two stacks: the values made so far, and the operators waiting for
    their right operand: (strength, token, payload), strength None for a
    '(' (payload: the arguments seen, for ite)."""

    def __init__(self, bdd, text):
        self.bdd, self.text = bdd, text
        self.stream = _tokens(text)
        self.pushed = []  # tokens read ahead and given back
        self.values = []
        self.ops = []

    def next(self):
        return self.pushed.pop() if self.pushed else next(self.stream)

    def error(self, token, complaint):
        return _syntax_error(self.text, token.pos, complaint)

    def parse(self):
        expect_operand = True
        while True:
            token = self.next()
            if expect_operand:
                expect_operand = self.operand(token)
            elif token.kind == "end":
                break
            else:
                expect_operand = self.operator(token)
        self.reduce(-1, None)
        if self.ops:
            opening = self.ops[-1][1]
            raise self.error(opening, "'%s' is never closed" % ("ite(" if self.ops[-1][2] is not None else "("))
        return _value(self.values[-1])

    # ---- operands ----------------------------------------------------------

    def operand(self, token):
        """Takes a token where an operand must start; True while one must still come."""
        kind, value = token.kind, token.value
        if kind == "op" and value in ("~", "("):
            self.ops.append((_NOT if value == "~" else None, token, None))
            return True
        if (kind == "keyword" and value in ("exists", "forall")) or (kind == "op" and value in ("exists", "forall")):
            self.ops.append((_QUANTIFIER, token, self.quantified_names(token)))
            return True
        if kind == "op" and value == "rename":
            self.ops.append((_QUANTIFIER, token, self.renaming(token)))
            return True
        if kind == "keyword":
            self.values.append(self.bdd.true if value == "TRUE" else self.bdd.false)
            return False
        if kind == "name" and value == "ite" and token.text == "ite":
            opening = self.next()
            if opening.kind == "op" and opening.value == "(":
                self.ops.append((None, token, [0]))
                return True
            self.pushed.append(opening)  # a variable named ite
        if kind == "name":
            self.values.append(self.variable(token))
            return False
        if kind == "node":
            self.values.append(self.node(token))
            return False
        raise self.error(token, "expected a variable, TRUE, FALSE, '~', '(', ite, @INT or a quantifier, found %s" % token)

    def quantified_names(self, quantifier):
        names = []
        while True:
            token = self.next()
            if token.kind != "name":
                raise self.error(token, "expected a variable name after '%s', found %s" % (quantifier.text, token))
            self.variable(token)
            names.append(token.value)
            token = self.next()
            if token.kind == "op" and token.value == ":":
                return names
            if token.kind != "op" or token.value != ",":
                raise self.error(token, "expected ',' or ':' after the names of '%s', found %s" % (quantifier.text, token))

    def renaming(self, opening):
        pairs = {}
        while True:
            new = self.next()
            if new.kind != "name":
                raise self.error(new, "expected a variable name after '%s', found %s" % (opening.text, new))
            slash = self.next()
            if slash.kind != "op" or slash.value != "/":
                raise self.error(slash, "expected '/' between the names of '\\S x / y', found %s" % slash)
            old = self.next()
            if old.kind != "name":
                raise self.error(old, "expected a variable name after '/', found %s" % old)
            self.variable(new)
            self.variable(old)
            if old.value in pairs:
                raise self.error(old, "%r is renamed twice" % old.value)
            pairs[old.value] = new.value
            token = self.next()
            if token.kind == "op" and token.value == ":":
                return pairs
            if token.kind != "op" or token.value != ",":
                raise self.error(token, "expected ',' or ':' after a pair of '\\S', found %s" % token)

    # ---- operators ---------------------------------------------------------

    def operator(self, token):
        """Takes a token after an operand; True when an operand must follow."""
        kind, value = token.kind, token.value
        if kind == "op" and value in _BINARY:
            self.reduce(_BINARY[value], token)
            self.ops.append((_BINARY[value], token, None))
            return True
        if kind == "op" and value in (")", ","):
            self.reduce(-1, None)
            arguments = self.ops[-1][2] if self.ops else None
            if value == ",":
                if arguments is None:
                    raise self.error(token, "',' outside of ite(f, g, h) and a quantifier's names")
                arguments[0] += 1
                if arguments[0] > 2:
                    raise self.error(token, "ite takes three operands, ite(f, g, h)")
                return True
            if not self.ops:
                raise self.error(token, "')' without a matching '('")
            self.ops.pop()
            if arguments is not None:
                if arguments[0] != 2:
                    raise self.error(token, "ite takes three operands, ite(f, g, h), not %d" % (arguments[0] + 1))
                h, g, f = _value(self.values.pop()), _value(self.values.pop()), _value(self.values.pop())
                self.values.append(self.bdd.ite(f, g, h))
            return False
        raise self.error(token, "expected an operator, ')' or the end, found %s" % token)

    def reduce(self, strength, token):
        """Applies the waiting operators that bind at least as tightly as
        an operator of this strength (token, or None at a ')' or the end),
        down to the nearest '('; refuses what the two conventions read
        differently."""
        while self.ops and self.ops[-1][0] is not None and self.ops[-1][0] >= strength:
            top, waiting, payload = self.ops[-1]
            if token is not None and top == strength:
                self.check_chain(waiting, token)
            self.ops.pop()
            right = self.values.pop()
            if top == _NOT:
                self.values.append(~_value(right))
            elif top == _QUANTIFIER:
                self.values.append(self.quantify(waiting, payload, _value(right)))
            else:
                self.values.append(_apply(waiting.value, self.values.pop(), right))

    def check_chain(self, left, right):
        if left.value == "->" and right.value == "->":
            raise self.error(right, "'%s' after '%s' without parentheses: one convention reads a -> b -> c as "
                                    "(a -> b) -> c, the other as a -> (b -> c); add parentheses"
                             % (right.text, left.text))
        if {left.value, right.value} == {"|", "^"}:
            raise self.error(right, "'%s' after '%s' without parentheses: one convention binds ^ more tightly "
                                    "than |, the other less (a | b ^ c is a | (b ^ c) in one and (a | b) ^ c in "
                                    "the other); add parentheses" % (right.text, left.text))

    def quantify(self, token, payload, body):
        if token.value == "rename":
            return self.bdd.let(payload, body)
        return (self.bdd.forall if token.value == "forall" else self.bdd.exist)(payload, body)

    def variable(self, token):
        try:
            return self.bdd.var(token.value)
        except ValueError:
            words = _where(self.text, token.pos)[2]
            raise ValueError("add_expr: unknown variable %r at %s (declare it first)" % (token.value, words)) from None

    def node(self, token):
        try:
            return self.bdd._node(token.value)
        except ValueError as e:
            words = _where(self.text, token.pos)[2]
            raise ValueError("%s at %s" % (e, words)) from None


class _Chain:
    """The terms of a chain of one of & | ^, gathered while the parser reads
    it and combined when its value is needed.  Combined in the order they
    come, a & b & c & ... costs the work of the whole conjunction so far at
    every step, quadratic in the terms when each lies below the last; the
    operators are associative and commutative, so the terms are combined
    from the deepest level up instead, each step putting a term above what
    it has made, as the right-nested form does."""

    __slots__ = ("op", "terms")

    def __init__(self, op, terms):
        self.op, self.terms = op, terms

    def value(self):
        terms = sorted(self.terms, key=lambda t: t.level, reverse=True)
        result = terms[0]
        for t in terms[1:]:
            result = t & result if self.op == "&" else t | result if self.op == "|" else t ^ result
        return result


def _value(v):
    return v.value() if isinstance(v, _Chain) else v


def _apply(op, left, right):
    if op in ("&", "|", "^"):
        # One chain of the terms of both sides; the longer list takes the
        # shorter, so that a chain nested to the right is gathered in
        # linear time too.
        terms = [left.terms if isinstance(left, _Chain) and left.op == op else [_value(left)],
                 right.terms if isinstance(right, _Chain) and right.op == op else [_value(right)]]
        terms.sort(key=len)
        terms[1].extend(terms[0])
        return _Chain(op, terms[1])
    left, right = _value(left), _value(right)
    if op == "->":
        return left.implies(right)
    if op == "-":
        return left & ~right
    return left.equiv(right)  # <-> and =


def parse(bdd, text):
    if not isinstance(text, str):
        raise TypeError("add_expr: the expression must be a str, not %s" % type(text).__name__)
    return _Parser(bdd, text).parse()
