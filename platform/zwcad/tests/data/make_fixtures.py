#!/usr/bin/python3
"""Writes the DXF fixtures of the host tests with ezdxf, an independent DXF writer.

every_type.dxf: every entity type and table the host models.
all_kinds.dxf: every kind of entity ezdxf writes into a DXF 2000 file (most of which the host
    does not model), blocks with attribute definitions and attributes, paper space, extended
    data, true colours, lineweights, a layer lineweight, groups, an extension record, an
    image with its definition, a draw-order table and the header variables ezdxf writes.
true_colour.dxf: true colours and transparency (DXF 2004) of entities and of a layer.
Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import ezdxf


def every_type():
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = 4
    doc.header["$LIMMIN"] = (-5, -5)
    doc.header["$LIMMAX"] = (500, 300)
    doc.header["$TEXTSIZE"] = 3.5
    doc.header["$CELTSCALE"] = 0.5
    doc.linetypes.add("DASHDOT2", pattern=[1.0, 0.5, -0.25, 0.0, -0.25],
                      description="Dash dot __ . __")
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


def all_kinds():
    doc = ezdxf.new("R2000", setup=True)
    doc.appids.new("ZELTEST")
    doc.header["$INSUNITS"] = 6
    heavy = doc.layers.add("Heavy", color=2)
    heavy.dxf.lineweight = 50
    heavy.rgb = (10, 20, 30)
    msp = doc.modelspace()
    tag = doc.blocks.new("TAG")
    tag.add_circle((0, 0), 1)
    tag.add_attdef("NUM", (0, 0), dxfattribs={"height": 0.5})
    line = msp.add_line((0, 0), (10, 0), dxfattribs={"lineweight": 35, "true_color": 0x112233,
                                                      "layer": "Heavy"})
    line.set_xdata("ZELTEST", [(1000, "x"), (1040, 2.5), (1070, 3), (1010, (1, 2, 3))])
    msp.add_point((1, 2))
    msp.add_circle((0, 0), 3, dxfattribs={"true_color": 0x00FF00})
    msp.add_arc((0, 0), 3, 10, 80)
    msp.add_ellipse((0, 0), (4, 0), 0.5)
    msp.add_solid([(0, 0), (1, 0), (0, 1)])
    msp.add_trace([(0, 0), (1, 0), (0, 1), (1, 1)])
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1)])
    msp.add_text("abc", dxfattribs={"rotation": 20})
    msp.add_mtext("abc\\Pdef", dxfattribs={"rotation": 30, "char_height": 2.5})
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)])
    msp.add_polyline2d([(0, 0), (1, 0), (1, 1)])
    msp.add_polyline3d([(0, 0, 0), (1, 0, 1), (1, 1, 2)])
    msp.add_polymesh((3, 3))
    face = msp.add_polyface()
    face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    msp.add_spline([(0, 0), (1, 1), (2, 0), (3, 1)])
    msp.add_open_spline([(0, 0), (1, 1), (2, 0), (3, 1)])
    msp.add_rational_spline([(0, 0), (1, 1), (2, 0), (3, 1)], [1, 2, 2, 1])
    msp.add_blockref("TAG", (5, 5)).add_auto_attribs({"NUM": "42"})
    hatch = msp.add_hatch(color=3)
    hatch.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)])
    pattern = msp.add_hatch()
    pattern.set_pattern_fill("ANSI31", scale=0.5)
    pattern.paths.add_polyline_path([(0, 0), (4, 0), (4, 4)])
    msp.add_xline((0, 0), (1, 1))
    msp.add_ray((0, 0), (1, 1))
    msp.add_leader([(0, 0), (1, 1), (2, 1)])
    msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(5, 0)).render()
    msp.add_radius_dim(center=(20, 0), radius=3, angle=45).render()
    msp.add_angular_dim_3p(base=(5, 5), center=(0, 0), p1=(1, 0), p2=(0, 1)).render()
    msp.add_ordinate_x_dim(feature_location=(1, 1), offset=(0, 2)).render()
    msp.add_mline([(0, 0), (3, 0), (3, 3)])
    msp.add_shape("X", (0, 0))
    msp.add_image(doc.add_image_def("scan.tif", (100, 100)), (0, 0), (10, 10))
    msp.add_wipeout([(0, 0), (1, 0), (1, 1)])
    msp.add_underlay(doc.add_underlay_def("a.pdf", "pdf"), (0, 0))
    msp.add_3dsolid()
    msp.add_region()
    msp.add_body()
    msp.add_mesh()
    msp.add_helix(1, 1, 3)
    msp.new_entity("TOLERANCE", {"insert": (0, 0), "content": "{\\Fgdt;j}%%v0.1"})
    layout = doc.layout("Layout1")
    layout.add_viewport((10, 10), (20, 20), (0, 0), 10)
    layout.add_line((0, 0), (5, 5))
    msp.set_redraw_order([(line.dxf.handle, "FFF")])
    doc.groups.new("G1").extend([line])
    record = doc.objects.add_xrecord(doc.rootdict.dxf.handle)
    record.extend([(1, "hello"), (40, 1.5)])
    doc.rootdict["ZELXR"] = record
    doc.saveas("all_kinds.dxf")


def true_colour():
    doc = ezdxf.new("R2004")
    tinted = doc.layers.add("Tinted")
    tinted.rgb = (10, 20, 30)
    msp = doc.modelspace()
    line = msp.add_line((0, 0), (1, 1))
    line.rgb = (250, 0, 0)
    line.transparency = 0.5
    msp.add_circle((0, 0), 2, dxfattribs={"layer": "Tinted"}).rgb = (1, 2, 3)
    msp.add_ellipse((0, 0), (4, 0), 0.5).rgb = (200, 100, 50)
    doc.saveas("true_colour.dxf")


every_type()
all_kinds()
true_colour()
