"""Reads the main job's drawings with ezdxf, independent of the host, for jobcheck.

    dxfcheck.py INPUT.dxf OUTPUT.dxf X0 Y0 X1 Y1 SLACK
    dxfcheck.py --same A.dxf B.dxf

Prints one fact a line: the audit's errors, the IMAGE placement and the file it and its
definition name, whether the input's entities are unchanged, the entities the conversion
added and how many of them leave the window X0 Y0 X1 Y1 by more than SLACK, and whether
the pick-definition entry is left in the drawing.  With --same: whether two drawings hold
the same entities and objects (exit status 0), else the first difference (status 1).
"""
import sys

import ezdxf
from ezdxf import bbox

# The named-object entry of an active pick definition; a saved drawing must hold none.
PICK_KEY = "GcImage_KEY"
VECTOR_KINDS = {"LINE", "ARC", "CIRCLE", "LWPOLYLINE", "POLYLINE"}


def facts(entity):
    return (entity.dxftype(), sorted((k, repr(v)) for k, v in
                                     entity.dxf.all_existing_dxf_attribs().items()))


def same(a, b):
    first, second = ezdxf.readfile(a), ezdxf.readfile(b)
    dump = [sorted(facts(e) for e in doc.entitydb.values()) for doc in (first, second)]
    if dump[0] == dump[1]:
        print("same entities and objects")
        return 0
    diff = next((x, y) for x, y in zip(*dump) if x != y) if len(dump[0]) == len(dump[1]) else (
        len(dump[0]), len(dump[1]))
    print("different:", diff)
    return 1


def main():
    if sys.argv[1] == "--same":
        return same(sys.argv[2], sys.argv[3])
    inp, out = ezdxf.readfile(sys.argv[1]), ezdxf.readfile(sys.argv[2])
    x0, y0, x1, y1, slack = (float(a) for a in sys.argv[3:8])
    auditor = out.audit()
    print("audit-errors", len(auditor.errors))
    images = out.modelspace().query("IMAGE")
    for image in images:
        i, u, v, size = image.dxf.insert, image.dxf.u_pixel, image.dxf.v_pixel, image.dxf.image_size
        definition = out.entitydb.get(image.dxf.image_def_handle)
        print("image", i.x, i.y, u.x, u.y, v.x, v.y, int(size.x), int(size.y))
        print("imagedef", definition.dxf.filename if definition else "")
    before = {e.dxf.handle: facts(e) for e in inp.modelspace() if e.dxftype() != "IMAGE"}
    after = {e.dxf.handle: e for e in out.modelspace()}
    changed = sum(1 for h, f in before.items() if h not in after or facts(after[h]) != f)
    print("input-entities", len(before), "changed", changed)
    added = [e for h, e in after.items() if h not in before and e.dxftype() != "IMAGE"]
    kinds = sorted({e.dxftype() for e in added})
    vectors = [e for e in added if e.dxftype() in VECTOR_KINDS]
    outside = 0
    for e in vectors:
        box = bbox.extents([e])
        if (box.extmin.x < x0 - slack or box.extmin.y < y0 - slack or
                box.extmax.x > x1 + slack or box.extmax.y > y1 + slack):
            outside += 1
    print("added", len(added), "vectors", len(vectors), "outside", outside, "kinds",
          ",".join(kinds) or "-")
    with open(sys.argv[2], encoding="utf-8", errors="replace") as f:
        print("pick-key", int(PICK_KEY in out.rootdict or PICK_KEY in f.read()))
    return 0


sys.exit(main())
