#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/TARGET/, from the fixture
of the end-to-end tests; the header layouts are those the targets' comments describe."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "report", "tests"))
import fixture  # noqa: E402


def whole_run(flags, fault_at, error, config, board, players):
    return struct.pack("<BHBHH", flags, fault_at, error, len(config), len(board)) + config + board + players


def main():
    config = fixture.config_text()
    players = fixture.players_dat()
    board = fixture.BBS_NAME + b"\r\nother settings\r\n"
    odd = (b"one\rtwo\nstill two\r\n" + b"x" * 300 + b"\r\nA\x1aB\r\nC\r\n")
    seeds = {
        "config_reader": [b"\x00" + config, b"\x01" + board, b"\x06" + odd,
                          b"\x00" + b"\r\n" * 8 + b"GAME\\\x1a", b"\x03" + b"`1Name\n\x00x" * 9],
        "coded_text": [bytes([s | pad << 3]) + t for s in range(6) for pad in (0, 1)
                       for t in (b"`%Quick`9Silver", b"trailing`", b"`x`1``3Bob`")][::3]
        + [bytes([s | 8 | 15 << 4]) + p[0] for s in range(6) for p in fixture.ATTACKS][::5],
        "whole_run": [
            whole_run(0, 0, 0, config, board, players),
            whole_run(1, 0, 0, config, board, players),
            whole_run(2, 0, 0, config, board, players),
            whole_run(4, 40, 5, config, board, players),
            whole_run(8, 60, 0, config, board, players),
            whole_run(12, 12, 0, config, board, players),
            whole_run(0, 0, 0, fixture.config_text([b"GAME\\players.dat"]), board, players),
            whole_run(0, 0, 0, fixture.config_text([b"", b"", b"", b"M.BBS"]), board,
                      players[:300]),
            whole_run(0, 0, 0, config, board, fixture.players_dat(fixture.ATTACKS)),
            # A lone LF ends the configuration lines (bit 4): as a Linux editor saves them.
            whole_run(16, 0, 0, config.replace(b"\r\n", b"\n"), board.replace(b"\r\n", b"\n"),
                      fixture.players_dat(fixture.ATTACKS)),
            whole_run(16, 0, 0, config, b"one\ntwo\r\n", players),
            whole_run(20, 30, 3, config.replace(b"\r\n", b"\n"), board, players),
        ],
    }
    for target, inputs in seeds.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for n, data in enumerate(inputs):
            with open(os.path.join(folder, "seed-%02d" % n), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
