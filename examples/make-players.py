#!/usr/bin/env python3
"""Writes game/players.dat, the example player file: twenty records of 240 bytes.

Usage: make-players.py [OUTPUT]   (default: game/players.dat beside this script)

Each record carries the fields tolvane shows; the other bytes are left as NUL, as a
freshly made game file would hold them. Colour codes (a backquote and 1-9, 0, !, @, #,
$, %) in an alias are shown in colour; a record whose alias begins with DELETED is a
deleted player and is left out of the report.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import tolvane_data  # noqa: E402

# alias, sex (M or F), alive (blank, or * for dead), laid, esc, exp, lvl, lastplay, kills:
# the fields of tolvane_data.FIELDS
PLAYERS = [
    ("`%Quick`9Silver", "M", " ", "312", "2", "00184220", "12", "12/20/2026", "031"),
    ("Marla Vey",       "F", " ", "105", "0", "00092311", "09", "12/21/2026", "014"),
    ("`4Red `@Hand",     "M", "*", "000", "5", "00311904", "14", "12/19/2026", "102"),
    ("DELETED Ostrom",  "M", " ", "001", "0", "00000100", "01", "11/02/2026", "000"),
    ("`#Lady `5Nyx",    "F", " ", "522", "1", "00250007", "13", "12/21/2026", "044"),
    ("Bramble",         "M", " ", "010", "0", "00004500", "03", "12/18/2026", "002"),
    ("`0Fern`2wick",    "F", "*", "007", "3", "00017770", "05", "12/15/2026", "009"),
    ("Oskar the Grey",  "M", " ", "044", "1", "00066000", "08", "12/21/2026", "021"),
    ("DELETED Pim",     "F", " ", "000", "0", "00000000", "01", "10/30/2026", "000"),
    ("`$Goldtooth",     "M", " ", "099", "4", "00123456", "11", "12/20/2026", "067"),
    ("Tamsin",          "F", " ", "230", "0", "00041200", "06", "12/17/2026", "005"),
    ("`!Ice`3Wind",     "M", "*", "018", "2", "00088888", "09", "12/12/2026", "030"),
    ("Wren",            "F", " ", "061", "0", "00010101", "04", "12/21/2026", "003"),
    ("`8Ash`7en `8Kel", "M", " ", "150", "6", "00275000", "13", "12/21/2026", "088"),
    ("DELETED Hollis",  "M", "*", "003", "1", "00001200", "02", "11/11/2026", "001"),
    ("Ysolde",          "F", "*", "412", "0", "00199999", "12", "12/16/2026", "050"),
    ("`6Old `6Mott",    "M", " ", "002", "0", "00003300", "02", "12/10/2026", "000"),
    ("`%Vesper",        "F", " ", "333", "2", "00222222", "12", "12/21/2026", "039"),
    ("Crane",           "M", " ", "027", "0", "00030303", "05", "12/19/2026", "012"),
    ("`9Blue`1Moth",    "F", " ", "084", "1", "00055555", "07", "12/20/2026", "018"),
]



def main():
    here = os.path.dirname(os.path.realpath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "game", "players.dat")
    with open(out, "wb") as f:
        for p in PLAYERS:
            f.write(tolvane_data.player_record([v.encode("cp437") for v in p]))


if __name__ == "__main__":
    main()
