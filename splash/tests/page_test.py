#!/usr/bin/env python3
"""The page that ships, splash/page.bin, is the one make_page.py draws.

Usage: page_test.py   (finds both files beside the tests' folder)
"""
import os
import subprocess
import sys
import tempfile
import unittest

SPLASH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def cells(page):
    """(row, column) -> (character, attribute) of a page of 80x25 two-byte cells."""
    return {(i // 160, i % 160 // 2): (page[i], page[i + 1]) for i in range(0, len(page), 2)}


class Page(unittest.TestCase):
    def test_page_bin_is_what_make_page_draws(self):
        with tempfile.TemporaryDirectory() as directory:
            drawn_path = os.path.join(directory, "page.bin")
            subprocess.run([sys.executable, os.path.join(SPLASH, "make_page.py"), drawn_path],
                           check=True, timeout=60)
            with open(drawn_path, "rb") as f:
                drawn = f.read()
        with open(os.path.join(SPLASH, "page.bin"), "rb") as f:
            shipped = f.read()
        self.assertEqual(len(shipped), 4000, "page.bin is not 80x25 cells")
        if shipped != drawn:
            got, want = cells(shipped), cells(drawn)
            wrong = sorted(at for at in want if got.get(at) != want[at])
            self.fail("page.bin differs from make_page.py in %d cells; (row, column): "
                      "page.bin (char, attr) / drawn (char, attr):\n%s" % (len(wrong), "\n".join(
                          "  %r: %r / %r" % (at, got.get(at), want[at]) for at in wrong[:20])))


if __name__ == "__main__":
    unittest.main()
