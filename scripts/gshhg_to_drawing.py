#!/usr/bin/env python3
"""Turns the GSHHG coastlines that Debian's gmt-gshhg-low package ships
(binned netCDF files, read through gdalmdiminfo from gdal-bin) into a
kalvent drawing file: one kind-1 item (a connected line) per piece of
coastline inside a longitude/latitude box, coordinates in degrees.

  scripts/gshhg_to_drawing.py --resolution l --region -12/35/34/62 OUT.DRW

GSHHG is by Paul Wessel and Walter H. F. Smith, under the LGPL 3 or later
(see /usr/share/doc/gmt-gshhg-low/copyright).
"""

import argparse
import json
import subprocess
import sys

SOURCE = "/usr/share/gmt-gshhg/binned_GSHHS_{}.nc"


def read_array(path, name):
    out = subprocess.run(["gdalmdiminfo", "-detailed", "-array", name, path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)["values"]


def coastlines(path, levels):
    """Pieces of coastline as lists of (longitude, latitude), longitudes
    from -180 to 180. Each piece lies within one bin of the file."""
    bin_degrees = read_array(path, "Bin_size_in_minutes")[0] / 60.0
    bins_across = read_array(path, "N_bins_in_360_longitude_range")[0]
    first_segment = read_array(path, "Id_of_first_segment_in_a_bin")
    segments_in_bin = read_array(path, "N_segments_in_a_bin")
    segment_info = read_array(path, "Embedded_npts_levels_exit_entry_for_a_segment")
    first_point = read_array(path, "Id_of_first_point_in_a_segment")
    dx = read_array(path, "Relative_longitude_from_SW_corner_of_bin")
    dy = read_array(path, "Relative_latitude_from_SW_corner_of_bin")
    # Offsets are 16-bit fractions of the bin, stored as signed shorts.
    unit = bin_degrees / 65535.0
    for b, count in enumerate(segments_in_bin):
        west = (b % bins_across) * bin_degrees
        south = 90.0 - (b // bins_across + 1) * bin_degrees
        if west >= 180.0:
            west -= 360.0
        for s in range(first_segment[b], first_segment[b] + count):
            info = segment_info[s]
            points = info >> 9
            level = (info >> 6) & 7
            if level not in levels:
                continue
            start = first_point[s]
            yield [(west + (dx[p] & 0xFFFF) * unit, south + (dy[p] & 0xFFFF) * unit)
                   for p in range(start, start + points)]


def inside_runs(piece, region, step):
    """The runs of the piece's points inside the region, rounded to `step`,
    repeated points dropped; runs of fewer than two points dropped."""
    west, east, south, north = region
    run = []
    for lon, lat in piece:
        if west <= lon <= east and south <= lat <= north:
            point = (round(lon / step) * step, round(lat / step) * step)
            if not run or run[-1] != point:
                run.append(point)
        else:
            if len(run) > 1:
                yield run
            run = []
    if len(run) > 1:
        yield run


def number(value, decimals):
    text = f"{value:.{decimals}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output")
    parser.add_argument("--resolution", default="c", choices="clih",
                        help="c(rude), l(ow), i(ntermediate), h(igh); gmt-gshhg-low has c, l, i")
    parser.add_argument("--region", default="-180/180/-90/90", help="west/east/south/north")
    parser.add_argument("--step", type=float, default=0.1, help="degrees points are rounded to")
    parser.add_argument("--levels", default="1", help="1 shore, 2 lakes, 3 islands in lakes")
    args = parser.parse_args()
    region = [float(v) for v in args.region.split("/")]
    levels = {int(v) for v in args.levels.split(",")}
    decimals = max(0, len(f"{args.step:g}".partition(".")[2]))

    items = []
    for piece in coastlines(SOURCE.format(args.resolution), levels):
        items.extend(inside_runs(piece, region, args.step))
    west, east, south, north = region
    with open(args.output, "w", newline="\r\n") as out:
        out.write(f"{number(west, decimals)},{number(south, decimals)},"
                  f"{number(east, decimals)},{number(north, decimals)},{len(items)}\n")
        for run in items:
            out.write(f"1,{len(run)},0,0,0\n")
            for lon, lat in run:
                out.write(f"{number(lon, decimals)},{number(lat, decimals)}\n")
    print(f"{args.output}: {len(items)} lines, {sum(len(r) for r in items)} points",
          file=sys.stderr)


if __name__ == "__main__":
    main()
