#!/usr/bin/env python3
"""Writes two drawings for bench/far_lines_bench.sh: FAR, a zigzag of 2,000
points whose x alternates between -1e7 and +1e7 (each segment crosses the
screen once, nearly level, whole rows from 10 down to 340), and NEAR, the same
segments already cut to the screen (x from 0 to 639), one two-point line
item each.

The header 0,0,639,349 makes kalvent-draw's whole-screen viewport map a
drawing's x to the same screen column, so cutting at x = 0 and 639 is
cutting at the screen's edges; every y stays inside the screen.

Usage: far_zigzag.py FAR.drw NEAR.drw [points]
"""
import sys

FAR_X = 1.0e7
LEFT, RIGHT = 0.0, 639.0


def zigzag(points):
    return [(-FAR_X if i % 2 == 0 else FAR_X, 10 + 330 * i // (points - 1)) for i in range(points)]


def cut(a, b):
    """The part of segment a-b with LEFT <= x <= RIGHT (both ends lie outside)."""
    (x1, y1), (x2, y2) = a, b
    def y_at(x):
        return y1 + (x - x1) * (y2 - y1) / (x2 - x1)
    return (LEFT, y_at(LEFT)), (RIGHT, y_at(RIGHT))


def main():
    far_name, near_name = sys.argv[1], sys.argv[2]
    points = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    line = zigzag(points)
    with open(far_name, "w") as far:
        far.write("0,0,639,349,1\n1,%d,0,0,0\n" % points)
        far.writelines("%.0f,%d\n" % p for p in line)
    with open(near_name, "w") as near:
        near.write("0,0,639,349,%d\n" % (points - 1))
        for a, b in zip(line, line[1:]):
            p, q = cut(a, b)
            near.write("1,2,0,0,0\n%.4f,%.4f\n%.4f,%.4f\n" % (p + q))


if __name__ == "__main__":
    main()
