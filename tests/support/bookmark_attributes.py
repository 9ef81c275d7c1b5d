#!/usr/bin/python3
"""Reads a bookmark file and its cleaned copy with Python's html.parser and
checks, tag by tag, what a cleaning option kept.

Usage: bookmark_attributes.py INPUT OUTPUT keep:NAME,NAME | dates-only

Every start tag of the input has its counterpart in the output, in order.
A link the cleaner handles (its text begins <A HREF=", any case) keeps its
HREF and, with keep:, the named attributes, with dates-only every attribute
but the dates; a heading (<H3) keeps none with keep:, and all but the dates
with dates-only. Every other tag is read the same in both. Prints one line
per difference, then "links N headings N kept N" (kept: kept attributes
other than HREF); the status is 1 when a difference was found."""
import sys
from html.parser import HTMLParser

DATES = {"add_date", "last_visit", "last_modified"}


class StartTags(HTMLParser):
    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.tags = []

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, attrs, self.get_starttag_text()))

    handle_startendtag = handle_starttag


def start_tags(path: str):
    parser = StartTags()
    with open(path, encoding="latin-1", newline="") as f:
        parser.feed(f.read())
    parser.close()
    return parser.tags


def main() -> int:
    before, after, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    kept_names = set()
    if mode.startswith("keep:"):
        kept_names = {name.lower() for name in mode[5:].split(",")}
    dates_only = mode == "dates-only"
    old, new = start_tags(before), start_tags(after)
    problems = []
    if len(old) != len(new):
        problems.append(f"{len(old)} start tags before, {len(new)} after")
    counts = {"links": 0, "headings": 0, "kept": 0}
    for (tag, attrs, text), (new_tag, new_attrs, new_text) in zip(old, new):
        upper = text.upper()
        if tag == "a" and upper.startswith('<A HREF="'):
            counts["links"] += 1
            if dates_only:
                wanted = [a for a in attrs if a[0] not in DATES]
            else:
                wanted = [a for i, a in enumerate(attrs) if i == 0 or a[0] in kept_names]
        elif tag == "h3" and upper.startswith("<H3"):
            counts["headings"] += 1
            wanted = [a for a in attrs if a[0] not in DATES] if dates_only else []
        else:
            wanted = attrs
        if new_tag != tag or new_attrs != wanted:
            problems.append(f"{text!r} became {new_text!r}, wanted {wanted!r}")
        if tag in ("a", "h3") and wanted is not attrs:
            counts["kept"] += len(new_attrs) - (1 if tag == "a" else 0)
            left = [a[0] for a in new_attrs if a[0] in DATES - kept_names]
            if left:
                problems.append(f"{new_text!r} still has {left}")
    for problem in problems:
        print(problem)
    print(f"links {counts['links']} headings {counts['headings']} kept {counts['kept']}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
