"""Reads an exported file back with readers that share nothing with the writers.

read_back.py xlsx FILE -> JSON {"title", "sheets": [{"rows": [[cell...]], "widths", "levels"}]}
    cell: null or {"v": value, "t": data_type, "f": number_format, "b": bold, "iso": date text}
read_back.py html FILE -> JSON {"title", "rows": [{"class", "cells": [text...], "th": bool}]}
"""
import json
import sys


def xlsx(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    out = {"title": wb.properties.title, "author": wb.properties.creator, "sheets": []}
    for ws in wb.worksheets:
        rows = []
        for row in ws.iter_rows():
            cells = []
            for c in row:
                if c.value is None:
                    cells.append(None)
                    continue
                cell = {"t": c.data_type, "f": c.number_format, "b": bool(c.font and c.font.b)}
                if hasattr(c.value, "isoformat"):
                    cell["iso"] = c.value.isoformat()
                    cell["v"] = None
                else:
                    cell["v"] = c.value
                cells.append(cell)
            rows.append(cells)
        widths = {k: v.width for k, v in ws.column_dimensions.items()}
        levels = {str(k): v.outline_level for k, v in ws.row_dimensions.items() if v.outline_level}
        out["sheets"].append({"rows": rows, "widths": widths, "levels": levels})
    return out


def html(path):
    from html.parser import HTMLParser

    class P(HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.rows, self.row, self.cell, self.title, self.in_title = [], None, None, "", False
            self.tags = []

        def handle_starttag(self, tag, attrs):
            self.tags.append(tag)
            if tag == "title":
                self.in_title = True
            elif tag == "tr":
                self.row = {"class": dict(attrs).get("class", ""), "cells": [], "th": False}
            elif tag in ("td", "th"):
                self.cell = ""
                if tag == "th":
                    self.row["th"] = True
            elif tag == "br" and self.cell is not None:
                self.cell += "\n"

        def handle_endtag(self, tag):
            if tag == "title":
                self.in_title = False
            elif tag in ("td", "th") and self.row is not None:
                self.row["cells"].append(self.cell)
                self.cell = None
            elif tag == "tr":
                self.rows.append(self.row)
                self.row = None

        def handle_data(self, data):
            if self.in_title:
                self.title += data
            elif self.cell is not None:
                self.cell += data

    p = P()
    with open(path, encoding="utf-8") as f:
        p.feed(f.read())
    # Elements the writer must never let through from cell text.
    return {"title": p.title, "rows": p.rows, "tags": sorted(set(p.tags))}


if __name__ == "__main__":
    mode, path = sys.argv[1], sys.argv[2]
    print(json.dumps({"xlsx": xlsx, "html": html}[mode](path), ensure_ascii=True))
