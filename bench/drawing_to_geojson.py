#!/usr/bin/env python3
"""Writes the lines of a kalvent drawing file (kinds 1 and 4) as GeoJSON
line strings, so that other rasterisers can burn the same lines.

  bench/drawing_to_geojson.py IN.DRW OUT.geojson   (prints the header's extent)
"""

import json
import re
import sys


def main():
    numbers = iter(float(v) for v in re.split(r"[,\s]+", open(sys.argv[1]).read().strip()))
    x0, y0, x1, y1, count = (next(numbers) for _ in range(5))
    features = []
    for _ in range(int(count)):
        kind, n = next(numbers), int(next(numbers))
        for _ in range(3):
            next(numbers)
        points = [[next(numbers), next(numbers)] for _ in range(n)]
        if kind in (1, 4) and n > 1:
            features.append({"type": "Feature", "properties": {},
                             "geometry": {"type": "LineString", "coordinates": points}})
    with open(sys.argv[2], "w") as out:
        json.dump({"type": "FeatureCollection", "features": features}, out)
    print(f"{x0:g} {y0:g} {x1:g} {y1:g}")


if __name__ == "__main__":
    main()
