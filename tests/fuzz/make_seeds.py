#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (corpus/<target>/) from the sample
installation.  Run it again when the sample or an input layout changes:
    tests/fuzz/make_seeds.py BUILD_DIR
BUILD_DIR holds recutil, which makes the sample's record file.  Each seed is
laid out as its target reads its input: the parts, each followed by a NUL,
then the rest (see the comment at the top of each fuzz_<target>.cpp)."""
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "sample")
CORPUS = os.path.join(HERE, "corpus")


def sample(*path):
    with open(os.path.join(SAMPLE, *path), "rb") as f:
        return f.read()


def seeds(target, named):
    """Writes the named seeds; other inputs of the corpus (faults found and
    mended) stay."""
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in named.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def parts(*fields, rest=b""):
    return b"".join(field + b"\0" for field in fields) + rest


# Key scripts (key_script.h): bytes below 32 are editing keys.
LEFT, RIGHT, UP, DOWN, HOME, END, PGUP, PGDN = (bytes([i]) for i in range(8))
BACKSPACE, INSERT, DELETE, F1, ENTER, F2, F4 = (bytes([i]) for i in (8, 10, 11, 12, 13, 14, 15))
CTRL_LEFT, CTRL_RIGHT, CTRL_C, CTRL_V, CTRL_Y, ESC = (bytes([i]) for i in (16, 17, 21, 22, 23, 27))


def click(row, column):
    return b"\x7f" + bytes([row - 1, column - 1])


def window_record(cursor, previous, rect, fill):
    top, left, bottom, right = rect
    header = b"".join(b"%02d" % v for v in (*cursor, *previous, *rect))
    cells = b""
    for row in range(top, bottom + 1):
        for column in range(left, right + 1):
            cells += bytes([fill[(row * 80 + column) % len(fill)], 0x07 if row > 1 else 0x70])
    body = header + cells
    return body + b"%05d" % (len(body) + 5)


def stack_file(records):
    body = b"".join(records)
    return struct.pack("<I", 5 + len(body)) + body


def browse_entries(lines):
    """A line cache holding the lines in list order, each entry linked back to
    the one before."""
    data, back = b"", 0
    for number, line in enumerate(lines, 1):
        start = len(data) + 1
        data += struct.pack("<iih", back, number, len(line)) + line
        back = start
    return data


def record_file(build, with_records):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "TDespesa.dat")
        recutil = os.path.join(build, "recutil")
        subprocess.run([recutil, "create", path, os.path.join(SAMPLE, "ddf", "TDespesa.xdf")],
                       check=True, stdout=subprocess.DEVNULL)
        if with_records:
            subprocess.run([recutil, "load", path, os.path.join(SAMPLE, "data", "TDespesa.csv"),
                            "--csv", "2,25"], check=True, stdout=subprocess.DEVNULL)
        # Closed cleanly: the journal is folded into the file.
        with open(path, "rb") as f:
            return f.read()


def damaged(database, sql):
    """The record file's bytes after sql, run on it past the record manager."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "TDespesa.dat")
        with open(path, "wb") as f:
            f.write(database)
        connection = sqlite3.connect(path)
        connection.executescript(sql)
        connection.close()
        with open(path, "rb") as f:
            return f.read()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
    form = sample("FORMS", "EXPCODES.ZPN")
    title = b" TAULA DE CONCEPTES DE DESPESA "
    orvo, term, sessio = sample("Orvo.ini"), sample("OrvoTerm.ini"), sample("Sessio.ini")
    help_text, menu_help = sample("AJUDA", "EXPCODES.HLP"), sample("AJUDA", "MAINMENU.HLP")
    xdf = sample("ddf", "TDespesa.xdf")
    spec = xdf[2:2 + struct.unpack("<H", xdf[:2])[0]]
    concepts = [line.split(b",", 1) for line in sample("data", "TDespesa.csv").splitlines()]
    records = b"".join(code.ljust(2) + text.ljust(25)[:25] for code, text in concepts[:6])

    with open(os.path.join(HERE, "..", "e2e", "fixtures", "lookup-form.ZPN"), "rb") as f:
        lookup_form = f.read()
    seeds("form_file", {"expcodes.zpn": form, "lookup-form.zpn": lookup_form})
    seeds("language_file", {"expcodes.lng": sample("LOCALE", "EXPCODES.LNG")})
    seeds("ini_file", {
        "orvo-empresa": parts(b"Usuari", b"Empresa", b"Proves, S.A.", rest=orvo),
        "orvoterm-colour": parts(b"Pantalla", b"Col0", b"0701", rest=term),
        "orvoterm-delete": parts(b"Sistema", b"Idioma", b"", rest=term),
        "sessio-nommenu": parts(b"Menu", b"NomMenu", b"EXPCODES", rest=sessio),
        "sessio-new-section": parts(b"Impressio", b"Copies", b"2", rest=sessio),
    })
    spanish = term.replace(b"Idioma=CAT", b"Idioma=SPA").replace(b"Seleccio=1", b"Seleccio=3")
    seeds("session_files", {
        "sample": parts(sessio, term, rest=orvo),
        "spanish-other-colours": parts(sessio, spanish, rest=orvo.replace(b"DMA", b"AMD")),
    })
    one = window_record((2, 3), (0, 0, 0, 0), (10, 20, 14, 61), title)
    two = window_record((12, 22), (10, 20, 14, 61), (5, 20, 20, 61), form)
    seeds("window_stack", {
        "own-windows": parts(b"o\x09\x13\x0d\x3c" + b"o\x00\x00\x18\x4f" + b"cc"),
        "foreign-one": parts(b"c", rest=stack_file([one])),
        "foreign-two-under-own": parts(b"o\x04\x04\x08\x08" + b"ccc", rest=stack_file([one, two])),
    })
    seeds("help_file", {
        "expcodes-pages": parts(DOWN * 3 + PGDN + PGDN + END + PGUP + HOME + UP, rest=help_text),
        "menu-on-top": parts(DOWN + F1 + PGDN + ESC + DOWN, rest=menu_help),
    })
    keys = b"d,1b,4800,5000,4900,5100,2,3e00"
    seeds("field_editor", {
        "choice": parts(b"+A", keys, b"|S,S\xa1, imprimeix-la|N,No, surt sense imprimir",
                        rest=b"\x02\x03\x00\x01" + b"S\0" + RIGHT + RIGHT + b"n" + LEFT + ENTER),
        "text-insert": parts(b"EA", keys, b"", rest=b"\x04\x03\x00\x01" + b"01\0" +
                             END + BACKSPACE + b"7" + INSERT + HOME + b"0" + ENTER),
        "text-lines": parts(b"A", keys, b"", rest=b"\x05\x05\x0a\x05" +
                            b"Lloguer de maquin\x85ria\0" + CTRL_RIGHT + DOWN + CTRL_C +
                            CTRL_Y + CTRL_V + DELETE + click(6, 8) + b"x" + CTRL_LEFT + ESC),
        "hidden": parts(b"H", b"d", b"", rest=b"\x0a\x0a\x00\x01clau\0secret" + ENTER),
    })
    tape = [b'0,0,0," "'] * 18 + [b'120,0,0,"+"', b'7.5,-1,1,"*"', b'2,0,0,"="',
                                     b'135,-1,2,"="']
    calculator = [b"55,3,12.5,135", b"0,-1,-1,1", b'"=",""'] + tape
    seeds("calculator_file", {
        "tape-sums": parts(b"12+7.5*2=" + LEFT + b"t" + BACKSPACE + b"3%" + RIGHT * 3,
                           rest=b"\r\n".join(calculator) + b"\r\n"),
        "accept": parts(b"c100/8=f", rest=b"\r\n".join(calculator[:5]) + b"\r\n"),
        "no-file": parts(b"9r" + CTRL_LEFT + CTRL_RIGHT),
    })
    # The first byte chooses the terminal: 0 xterm-like, 1 rxvt-unicode,
    # 2 PuTTY, 3 the Linux console.
    xterm, rxvt, putty, linux = b"\0", b"\1", b"\2", b"\3"
    seeds("key_decoder", {
        "typed": xterm + "Sí, 2 € l'hora".encode("utf-8") + b"\r\x7f\t\n",
        "xterm-keys": xterm + b"\x1b[A\x1b[1;5D\x1b[1;3C\x1bOP\x1b[15;2~\x1b[3~\x1b[Z\x1bx",
        "linux-console": linux + b"\x1b[[A\x1b[[E\x1b[2~\x1b[23~\x1b[25~",
        "kitty": xterm + b"\x1b[?1u\x1b[57443;3u\x1b[120;3u\x1b[57443;1:3u\x1b[?62;c",
        "mouse-paste": xterm + b"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[M #%\x1b[200~01,Lloguer\x1b[201~",
        "other-keys": xterm + b"\x1b[27;5;9~\x1bOj\x1b]52;c;?\x07\x1b",
        "rxvt-keys": rxvt + b"\x1b[23~\x1b[34~\x1b[11^\x1b[7^\x1bOd\x1b[3$\x1b\x1b[13~\x1bx",
        "putty-keys": putty + b"\x1b[23~\x1bOD\x1b\x1b[11~\x1b[G\x1b[1;2P\x1b[23~",
        "replies": xterm + b"\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1c",
        "paste-left-open": rxvt + b"\x1b[200~01,Lloguer\x1bOP\x1b[20",
    })
    seeds("wrap_text", {
        "message": bytes([0, 76]) + parts(b"i", rest=b"No es pot obrir el fitxer "
                                          b"DADES\\TDespesa.dat: el fitxer no existeix (12)"),
        "justified": bytes([3, 40]) + parts(b"A", rest=help_text[:400]),
        "hanging-dashes": bytes([256 - 4, 30]) + parts(b"N", rest=b"1. Al primer camp \x1e S \x1e "
                                                        b"si voleu imprimir el llistat"),
        "right-centre": bytes([0, 12]) + parts(b"C", rest=title + b"\x10\x10 x"),
    })
    seeds("format_number", {
        "page": parts(b",.ZZZ9", rest=b"12"),
        "amount": parts(b",.ZZZ,ZZZ,ZZ9.99-", rest=b"-1234567.891"),
        "stars": parts(b".,***,**9.99", rest=b"0.5"),
        "plus-zeros": parts(b",.+9999.9999", rest=b"3.14159e2"),
        "too-long": parts(b"',Z9", rest=b"12345"),
    })
    lines = [code.ljust(2) + b" " + text.rstrip() for code, text in concepts[:5]]
    cache = browse_entries(lines)
    second = 10 + len(lines[0])
    seeds("browse_cache", {
        "five-lines": cache,
        "torn-last-entry": cache[:-3],
        "back-link-astray": cache[:second] + struct.pack("<i", 3) + cache[second + 4:],
    })
    seeds("record_spec", {
        "tdespesa": spec + records,
        "tdespesa-dictionary-buffer": spec + b" " * (1536 - len(spec)),
    })
    concepts_file = record_file(build, True)
    seeds("record_file", {
        "tdespesa": concepts_file,
        "tdespesa-empty": record_file(build, False),
    })
    seeds("listing", {
        "tdespesa": concepts_file,
        "record-cut-short": damaged(concepts_file,
                                    "UPDATE records SET data = x'3030' WHERE position = 40"),
        "stored-code-cut-short": damaged(concepts_file,
                                         "UPDATE records SET k0 = x'7A' WHERE position = 12"),
        "stored-code-moved": damaged(concepts_file,
                                     "UPDATE records SET k0 = x'7A7A' WHERE position = 12"),
    })


if __name__ == "__main__":
    main()
