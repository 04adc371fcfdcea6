"""The terminal renderer's vocabulary, read from terminal_vocabulary.txt beside this file: the
control characters, control sequences and rendition numbers it may send.

    import terminal_vocabulary as vocabulary
    vocabulary.CONTROLS         {byte: name}
    vocabulary.allows_csi(private, parameters, final)
    vocabulary.SGR              {number: (name, value)}, value None for reset
"""

import os

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal_vocabulary.txt")


def _read(path):
    controls, sequences, sgr = {}, {}, {}
    with open(path, encoding="ascii") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            kind = fields[0]
            if kind == "control":
                controls[int(fields[2], 16)] = fields[1]
            elif kind == "csi":
                sequences.setdefault(fields[2], set()).add(fields[1])
            elif kind == "sgr":
                first, last, name, base = int(fields[1]), int(fields[2]), fields[3], fields[4]
                for n in range(first, last + 1):
                    sgr[n] = (name, None if base == "-" else int(base) + n - first)
            else:
                raise ValueError(f"{path}: unknown kind of line: {line.strip()}")
    return controls, sequences, sgr


CONTROLS, _SEQUENCES, SGR = _read(PATH)


def _numbers(text):
    """The numbers of a parameter string, None when a field is not a plain decimal number."""
    if not text:
        return []
    fields = text.split(";")
    if not all(field.isdigit() for field in fields):
        return None
    return [int(field) for field in fields]


def _matches(form, parameters):
    if form == "-":
        return parameters == ""
    if form in ("count", "position", "sgr"):
        numbers = _numbers(parameters)
        if numbers is None:
            return False
        if form == "sgr":
            return all(n in SGR for n in numbers)
        most = 1 if form == "count" else 2
        return len(numbers) <= most and all(n >= 1 for n in numbers)
    return parameters == form


def allows_csi(private, parameters, final):
    """Whether ESC [ private parameters final is in the vocabulary; private is "" or "?"."""
    return any(_matches(form, private + parameters) for form in _SEQUENCES.get(final, ()))
