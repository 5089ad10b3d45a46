#!/usr/bin/env python3
"""Deterministic English-like plain text, for PalmDOC compressor benchmarks.

    gen_text.py SIZE_MB SEED [--high] [--high-rate R] [--wrap N] > out.txt

SIZE_MB   output size in MB (1 MB = 1,000,000 bytes; fractions allowed).
          The output is exactly round(SIZE_MB * 1e6) bytes and ends with LF.
SEED      integer; the same SIZE_MB, SEED and flags always give the same bytes.
--high    sprinkle bytes >= 0x80 (Windows-1252): accented words, curly
          quotes and apostrophes, dashes, ellipses, a few symbols.
--high-rate R  fraction of words that get a Windows-1252 byte (default 0.02;
          only with --high).
--wrap N  hard-wrap lines at N columns (default 72); 0 = one line per
          paragraph. Paragraphs are separated by an empty line.

Only random.Random.random() is used (Mersenne Twister, stable across
CPython 3 versions), so the output does not depend on the Python version.
gen_rtf.py imports its word model (Prose) from here.
"""
import bisect
import random
import sys

# The most frequent English words, most frequent first.
COMMON = """the of and to a in is it that was he for on are as with his they at be
this from have or by one had not but what all were when we there can an your
which their said if do will each about how up out them then she many some so
these would other into has more her two like him see time could no make than
first been its who now people my made over did down only way find use may
water long little very after words called just where most know get through
back much before go good new write our used me man too any day same right look
think also around another came come work three word must because does part
even place well such here take why things help put years different away again
off went old number great tell men say small every found still between name
should home big give air line set own under read last never us left end along
while might next sound below saw something thought both few those always
looked show large often together asked house world going want school important
until form food keep children feet land side without boy once animals life
enough took sometimes four head above kind began almost live page got earth
need far hand high year mother light parts country father let night following
picture being study second eyes soon times story boys since white days ever
paper hard near sentence better best across during today others however sure
means knew try told young miles sun ways thing whole hear example heard
several change answer room sea against top turned learn point city play toward
five using himself usually money seen car morning given table open certain
river possible quite seemed order nothing letter behind fire body upon hours
door road course voice early already whether wind question window ground
interest remember rather letters stood known plan lived note wife field
reached table power music church evening doctor history garden silence
captain village moment market council harbour winter summer journey mountain
forest valley bridge station library office account matter reason common
""".split()

# Proper nouns that appear capitalised.
NAMES = """Elinor Marcus Thessaly Hartwell Brandon Oriel Margaret Pemberton Aldous
Corwin Isolde Whitby Lancaster Delphine Ravenscar Tobias Merriweather Anselm
Gwendolyn Fairhaven Octavia Blackwood Lysander Ashford Penhallow Rosalind
Kingsbridge Thaddeus Winslow Cordelia Ambrose Halloran Severin Northmoor
""".split()

# Windows-1252 words (bytes >= 0x80), used with --high.
HIGH_WORDS = [w.encode("cp1252") for w in (
    "café", "naïve", "façade", "résumé", "déjà", "über", "señor", "Zürich",
    "crème", "brûlée", "fiancée", "jalapeño", "Ångström", "coöperate",
    "São", "Malmö", "Köln", "Bogotá", "piñata", "protégé", "soirée",
    "tête-à-tête", "Björn", "Françoise", "Øresund", "smörgåsbord",
    "El Niño", "Gödel", "Brontë", "Müller", "Renée",
)]
HIGH_SYMBOLS = [s.encode("cp1252") for s in (
    "\u00a9", "\u00ae", "\u00b0", "\u00bd", "\u00bc", "\u00a3", "\u20ac",
    "\u00a7", "\u00b6", "\u2020", "\u2122", "\u00b1", "\u00d7",
)]

_CONS = ["b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "v",
         "w", "br", "ch", "cl", "cr", "dr", "fl", "gr", "pl", "pr", "sh", "st",
         "str", "th", "tr", "sp"]
_VOW = ["a", "e", "i", "o", "u", "ea", "ou", "ai", "io", "ee", "y"]
_CODA = ["", "", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ng", "ck",
         "rt", "ll", "nt", "ss", "th"]
_SUFFIX = ["", "", "", "", "s", "ed", "ing", "ly", "er", "tion", "ment",
           "ness", "al", "ous", "able", "ity", "ive", "ful"]


def _tail_words(count):
    """A fixed long tail of pronounceable invented words (independent of SEED)."""
    rng = random.Random(20240101)
    pick = lambda seq: seq[int(rng.random() * len(seq))]
    seen = set(COMMON)
    out = []
    while len(out) < count:
        x = rng.random()
        syl = 1 if x < 0.45 else 2 if x < 0.88 else 3
        w = "".join(pick(_CONS) + pick(_VOW) + pick(_CODA) for _ in range(syl))
        if rng.random() < 0.35:
            w += pick(_SUFFIX)
        if 3 <= len(w) <= 12 and w not in seen:
            seen.add(w)
            out.append(w)
    return out


class Prose:
    """Zipf-distributed English-like words, sentences and paragraphs."""

    def __init__(self, seed, high=False, high_rate=0.02):
        self.rng = random.Random(int(seed))
        self.r = self.rng.random
        vocab = COMMON + _tail_words(6000)
        self.vocab = vocab
        # Zipf weights 1/(rank + 2.7).
        acc = 0.0
        self.cum = []
        for rank in range(len(vocab)):
            acc += 1.0 / (rank + 2.7)
            self.cum.append(acc)
        self.total = acc
        self.high = high
        self.high_rate = high_rate

    def pick(self, seq):
        return seq[int(self.r() * len(seq))]

    def word(self):
        return self.vocab[bisect.bisect_right(self.cum, self.r() * self.total)]

    def sentence_words(self, nmin=5, nmax=24):
        """A list of words (str) of one sentence, the first capitalised,
        with commas and the odd name or number; no final punctuation."""
        r = self.r
        n = nmin + int(r() * (nmax - nmin + 1))
        words = []
        for i in range(n):
            x = r()
            if x < 0.03:
                w = self.pick(NAMES)
            elif x < 0.04:
                y = r()
                if y < 0.5:
                    w = str(1700 + int(r() * 320))
                else:
                    w = str(int(r() * 1000))
            else:
                w = self.word()
            if i > 1 and i < n - 1 and r() < 0.09:
                w += ","
            words.append(w)
        words[0] = words[0][:1].upper() + words[0][1:]
        return words

    def end_mark(self):
        x = self.r()
        return "." if x < 0.86 else "?" if x < 0.94 else "!" if x < 0.98 else ";"

    # ---- plain text (bytes) ----
    def _high_word(self, w):
        """Possibly replace or decorate a word with Windows-1252 bytes."""
        r = self.r
        x = r()
        if x < 0.55:
            return self.pick(HIGH_WORDS)
        if x < 0.75 and len(w) > 3:
            # apostrophe contraction with the curly apostrophe 0x92
            return w + b"\x92s"
        if x < 0.9:
            return w + b" \x97"          # em dash
        return w + b" " + self.pick(HIGH_SYMBOLS)

    def text_sentence(self):
        words = [w.encode("ascii") for w in self.sentence_words()]
        r = self.r
        if self.high:
            for i in range(len(words)):
                if r() < self.high_rate:
                    words[i] = self._high_word(words[i])
        s = b" ".join(words) + self.end_mark().encode("ascii")
        if r() < 0.08:  # dialogue
            if self.high:
                s = b"\x93" + s + b"\x94 " + self.pick(NAMES).encode() + b" said."
            else:
                s = b'"' + s + b'" ' + self.pick(NAMES).encode() + b" said."
        if self.high and r() < 0.01:
            s += b"\x85"
        return s

    def text_paragraph(self):
        n = 2 + int(self.r() * 7)
        return b" ".join(self.text_sentence() for _ in range(n))


def wrap(par, width):
    """Hard-wrap a paragraph (bytes) at spaces, lines of at most width bytes
    where possible."""
    if width <= 0 or len(par) <= width:
        return par
    lines = []
    start = 0
    n = len(par)
    while n - start > width:
        cut = par.rfind(b" ", start, start + width + 1)
        if cut <= start:
            cut = par.find(b" ", start + width)
            if cut < 0:
                break
        lines.append(par[start:cut])
        start = cut + 1
    lines.append(par[start:])
    return b"\n".join(lines)


def main(argv):
    args = []
    high = False
    rate = 0.02
    width = 72
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--high":
            high = True
        elif a == "--high-rate":
            i += 1
            rate = float(argv[i])
        elif a == "--wrap":
            i += 1
            width = int(argv[i])
        elif a in ("-h", "--help"):
            sys.stdout.write(__doc__)
            return 0
        else:
            args.append(a)
        i += 1
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    size = int(round(float(args[0]) * 1e6))
    seed = int(args[1])
    prose = Prose(seed, high=high, high_rate=rate)
    out = sys.stdout.buffer
    written = 0
    chunk = []
    chunk_len = 0
    while written < size:
        p = wrap(prose.text_paragraph(), width) + b"\n\n"
        chunk.append(p)
        chunk_len += len(p)
        if chunk_len > (1 << 20) or written + chunk_len >= size:
            data = b"".join(chunk)[: size - written]
            if written + len(data) == size:
                data = data[:-1] + b"\n"   # end with a line feed, exact size
            out.write(data)
            written += len(data)
            chunk = []
            chunk_len = 0
    out.flush()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except BrokenPipeError:
        sys.exit(1)
