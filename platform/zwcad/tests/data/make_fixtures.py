#!/usr/bin/python3
"""Writes the DXF fixtures of the host tests with ezdxf, an independent DXF writer.

every_type.dxf: every entity type and table the host models.
all_kinds.dxf: every kind of entity ezdxf writes into a DXF 2000 file (most of which the host
    does not model), blocks with attribute definitions and attributes, paper space, extended
    data, true colours, lineweights, a layer lineweight, groups, an extension record, an
    image with its definition, a draw-order table and the header variables ezdxf writes.
true_colour.dxf: true colours and transparency (DXF 2004) of entities and of a layer.
host_kinds.dxf: the further kinds the host models, each with the fields it keeps: nested block
    references in arrays with attributes, a dimension, solid and pattern hatches with edge
    loops, splines by fit and by control points, polylines with widths, bulges and spline
    frames, complex line types with text and shape elements, styles with big fonts and font
    descriptions, a dimension style, extended data and an ellipse with a negative extrusion.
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


def host_kinds():
    doc = ezdxf.new("R2000")
    doc.appids.new("ZELTEST")
    doc.styles.add_shx("ltypeshp.shx")
    doc.linetypes.add("GAS", pattern='A,.5,-.2,["GAS",STANDARD,S=.1,R=0.0,X=-0.1,Y=-.05],-.25',
                      description="Gas line ---- GAS ----", length=1.0)
    doc.linetypes.add("BOXES", pattern="A,.5,-.2,[132,ltypeshp.shx,x=-.1,s=.1],-.2",
                      description="Boxes [] --", length=0.9)
    big = doc.styles.add("Big", font="txt.shx")
    big.dxf.bigfont = "bigfont.shx"
    big.dxf.oblique = 12
    big.dxf.width = 0.9
    serif = doc.styles.add("Serif", font="times.ttf")
    serif.set_extended_font_data(family="Times New Roman", italic=True, bold=True)
    serif.dxf.flags = 4  # vertical
    dims = doc.dimstyles.new("Scan")
    dims.dxf.dimtxt = 2.5
    dims.dxf.dimasz = 1.5
    dims.dxf.dimtxsty = "Big"

    inner = doc.blocks.new("INNER", base_point=(1, 1))
    inner.add_circle((1, 1), 1)
    inner.add_attdef("NUM", (0, 0), dxfattribs={"height": 0.5, "prompt": "Number"})
    inner.add_attdef("HIDDEN", (0, 1), dxfattribs={"height": 0.5, "flags": 1})
    inner.add_attdef("FIXED", (0, 2), text="K", dxfattribs={"height": 0.5, "flags": 2})
    outer = doc.blocks.new("OUTER")
    outer.add_line((0, 0), (4, 0))
    ref = outer.add_blockref("INNER", (2, 2), dxfattribs={"xscale": 2, "yscale": 0.5,
                                                          "rotation": 30})
    ref.add_attrib("NUM", "7", (2, 2), dxfattribs={"height": 0.5})
    ref.add_attrib("HIDDEN", "h", (2, 3), dxfattribs={"height": 0.5, "flags": 1})

    msp = doc.modelspace()
    arr = msp.add_blockref("OUTER", (10, 10), dxfattribs={
        "column_count": 3, "row_count": 2, "column_spacing": 6, "row_spacing": 4,
        "rotation": 15, "xscale": 1.5, "yscale": 1.5, "zscale": 1.5})
    arr.set_xdata("ZELTEST", [(1000, "array"), (1002, "{"),
                              (1070, 2), (1071, 70000), (1040, 1.25), (1041, 3.0), (1042, 0.5),
                              (1010, (1, 2, 3)), (1011, (4, 5, 6)), (1012, (0, 1, 0)),
                              (1013, (0.1, 0.2, 0.3)), (1005, "0"), (1003, "0"), (1004, b"\x01\xff"),
                              (1002, "}")])
    one = msp.add_blockref("INNER", (40, 0), dxfattribs={"rotation": 45})
    one.add_auto_attribs({"NUM": "42", "HIDDEN": "secret"})
    msp.add_linear_dim(base=(0, 30), p1=(0, 25), p2=(20, 25), dimstyle="Scan").render()

    solid = msp.add_hatch(color=3)
    solid.paths.add_polyline_path([(0, 0, 0.5), (10, 0, 0), (10, 10, -0.25), (0, 10, 0)],
                                  is_closed=True)
    pattern = msp.add_hatch(color=5)
    pattern.set_pattern_fill("ANSI31", scale=0.5, angle=30)
    edges = pattern.paths.add_edge_path()
    edges.add_line((20, 0), (30, 0))
    edges.add_arc((30, 5), 5, -90, 90)
    edges.add_ellipse((25, 10), (5, 0), 0.4, 0, 180)
    edges.add_spline(control_points=[(20, 10), (18, 7), (22, 3), (20, 0)],
                     knot_values=[0, 0, 0, 0, 1, 1, 1, 1])
    island = pattern.paths.add_polyline_path([(23, 3), (26, 3), (26, 6)], is_closed=True)
    user = msp.add_hatch()
    user.set_pattern_fill("_USER", style=1, pattern_type=0, angle=45, scale=1,
                          definition=[[45, (0, 0), (0, 2), []], [135, (0, 0), (0, 2), [1, -0.5]]])
    user.paths.add_polyline_path([(40, 0), (44, 0), (44, 4), (40, 4)])

    msp.add_spline(fit_points=[(0, 0, 0), (10, 5, 1), (20, 0, 2), (30, 8, 0), (42, 3, -1)])
    msp.add_open_spline([(0, 0), (3, 6), (8, -2), (12, 4), (15, 0)], degree=3)
    msp.add_rational_spline([(0, 0), (2, 4), (6, 4), (8, 0)], [1, 3, 0.5, 1], degree=2)
    closed = msp.add_spline(dxfattribs={"flags": 8 + 1})
    closed.set_closed([(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)], degree=3)

    msp.add_lwpolyline([(0, 0, 0.5, 1.0, 0.0), (20, 0, 1.0, 0.2, 0.4142), (20, 20, 0, 0, -1),
                        (5, 25, 0, 0, 0)], format="xyseb", close=True,
                       dxfattribs={"elevation": 2.5, "linetype": "GAS"})
    poly2d = msp.add_polyline2d([(30, 30, 0.5, 1.5, 0.25), (40, 35, 1.5, 0.5, 0), (50, 30, 0, 0, 0)],
                                format="xyseb", dxfattribs={"linetype": "BOXES"})
    poly2d.close(True)
    msp.add_polyline3d([(0, 0, 0), (1, 0, 1), (1, 1, 2), (0, 1, 3)]).close(True)
    frame = msp.add_polyline2d([(0, 50), (10, 60), (20, 50), (30, 60)])
    frame.dxf.flags = 4
    frame.dxf.smooth_type = 6
    for v in frame.vertices:
        v.dxf.flags = 16
    for p in [(0, 50), (5, 56), (15, 55), (25, 56), (30, 60)]:
        v = frame._new_compound_entity("VERTEX", {"location": p, "flags": 8})
        frame.vertices.append(v)

    msp.add_text("Fit me", dxfattribs={"insert": (0, 70), "height": 2, "style": "Big",
                                        "width": 0.8, "oblique": 10, "rotation": 5}
                 ).set_placement((0, 70), (20, 70), align=ezdxf.enums.TextEntityAlignment.FIT)
    msp.add_text("Middle", dxfattribs={"height": 3, "style": "Serif"}).set_placement(
        (40, 70), align=ezdxf.enums.TextEntityAlignment.MIDDLE_CENTER)
    mt = msp.add_mtext("Scanned {\\Ftimes|b1;drawing}\\Pcleaned and \\S1/2; straightened",
                       dxfattribs={"insert": (60, 95), "char_height": 3, "width": 40,
                                   "attachment_point": 5, "style": "Serif",
                                   "line_spacing_factor": 1.5, "rotation": 20, "defined_height": 12})
    mt.set_xdata("ZELTEST", [(1000, "note")])
    msp.add_ellipse((5, 5, -2), (-4, 3, 0), 0.4, 0.5, 4.0,
                    dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_ellipse((50, 5), (0, 6), 0.25)
    msp.add_shape("BOX", (60, 5), 2.5, dxfattribs={"rotation": 30, "xscale": 0.8,
                                                   "oblique": 15, "extrusion": (0, 0, -1)})
    msp.add_trace([(0, 0), (1, 0), (0, 1), (1, 1)], dxfattribs={"thickness": 2})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)], dxfattribs={"invisible": 5})
    msp.add_ray((1, 2, 3), (0, 1, 0))
    msp.add_xline((4, 5, 0), (0.6, 0.8, 0))
    msp.new_entity("TOLERANCE", {"insert": (70, 20), "content": "{\\Fgdt;j}%%v0.1^J{\\Fgdt;r}",
                                 "dimstyle": "Scan", "x_axis_vector": (0, 1, 0)})
    msp.add_leader([(70, 0), (75, 5), (80, 5)], dimstyle="Scan").dxf.has_arrowhead = 1
    doc.saveas("host_kinds.dxf")


every_type()
all_kinds()
true_colour()
host_kinds()
