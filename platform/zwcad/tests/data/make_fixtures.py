#!/usr/bin/python3
"""Writes the DXF fixtures of the host tests with ezdxf, an independent DXF writer.

every_type.dxf: every entity type and table the host supports (run once; the file is kept).
unsupported.dxf: a drawing with entity types the host does not hold.
Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import ezdxf

doc = ezdxf.new("R2000")
doc.header["$INSUNITS"] = 4
doc.header["$LIMMIN"] = (-5, -5)
doc.header["$LIMMAX"] = (500, 300)
doc.header["$TEXTSIZE"] = 3.5
doc.header["$CELTSCALE"] = 0.5
doc.linetypes.add("DASHDOT2", pattern=[1.0, 0.5, -0.25, 0.0, -0.25], description="Dash dot __ . __")
doc.styles.add("Mono", font="monotxt.shx").dxf.height = 0
walls = doc.layers.add("Walls", color=3, linetype="DASHDOT2")
walls.lock()
doc.layers.add("Hidden", color=5).off()
doc.layers.add("Frozen", color=1).freeze()
doc.header["$CLAYER"] = "Walls"

msp = doc.modelspace()
msp.add_line((0, 0), (100, 50), dxfattribs={"layer": "Walls", "color": 1})
msp.add_arc((50, 50), 20, 30, 300, dxfattribs={"layer": "Hidden"})
msp.add_circle((10, 80), 7.5)
msp.add_point((3, 4, 5), dxfattribs={"layer": "Frozen"})
msp.add_solid([(0, 0), (10, 0), (0, 10), (10, 10)])
msp.add_lwpolyline([(0, 0, 0.5, 0.5, 0.0), (20, 0, 0, 0, 0.4142), (20, 20, 0, 0, 0)],
                   format="xyseb", close=True, dxfattribs={"elevation": 2.5})
msp.add_polyline2d([(30, 30), (40, 35), (50, 30)], dxfattribs={"color": 4})
msp.add_spline(fit_points=[(0, 0, 0), (10, 5, 0), (20, 0, 0), (30, 8, 0)])
msp.add_text("Plan 1", dxfattribs={"insert": (5, 95), "height": 2.5, "rotation": 15,
                                   "style": "Mono", "width": 0.8})
msp.add_mtext("Scanned drawing\\Pcleaned", dxfattribs={"insert": (60, 95), "char_height": 3,
                                                        "width": 40, "attachment_point": 1})
line2 = msp.add_line((0, 100), (100, 100))
msp.set_redraw_order([(line2.dxf.handle, "1")])
doc.saveas("every_type.dxf")

doc = ezdxf.new("R2000")
msp = doc.modelspace()
msp.add_line((0, 0), (1, 1))
msp.add_ellipse((0, 0), (5, 0), 0.5)
msp.add_ellipse((9, 0), (5, 0), 0.5)
msp.add_hatch().paths.add_polyline_path([(0, 0), (1, 0), (1, 1)])
doc.saveas("unsupported.dxf")
