"""Drawings with texts for the text burning tests, and the check of the burnt scan.

    textburn.py make OUT.dxf DPI FONT TEXT...   a millimetre drawing: one style whose font
                                                 file is FONT ("FONT,BIGFONT" with a bigfont;
                                                 "": the Standard style), one TEXT a line, a
                                                 blank scan attached
    textburn.py library SRC.dxf OUT.dxf DPI      the TEXT and MTEXT of a drawing's model space
                                                 (a style its table lacks read as Standard, as
                                                 the host repairs it), a blank scan attached

make and library write the scan beside OUT (scan.tif, white, DPI) and the boxes ezdxf gives
the texts, in scan pixels (OUT with ".boxes": x0 y0 x1 y1 height, top row 0).
"""
import subprocess
import sys

import ezdxf
from ezdxf import bbox

MARGIN = 5.0  # millimetres of blank scan around the texts


def attach_scan(doc, texts, out, dpi):
    box = bbox.extents(texts)
    # A plan meters wide is scanned coarser: its longer side stays within 8000 pixels.
    longer = max(box.extmax.x - box.extmin.x, box.extmax.y - box.extmin.y) + 2 * MARGIN
    dpi = min(dpi, 8000 / (longer / 25.4))
    x0, y0 = box.extmin.x - MARGIN, box.extmin.y - MARGIN
    width = int((box.extmax.x - box.extmin.x + 2 * MARGIN) / 25.4 * dpi) + 1
    height = int((box.extmax.y - box.extmin.y + 2 * MARGIN) / 25.4 * dpi) + 1
    scan = out.rsplit('/', 1)[0] + '/scan.tif' if '/' in out else 'scan.tif'
    subprocess.run('pbmmake -white %d %d | pamtotiff -g4 -xresolution %g -yresolution %g '
                   '-resolutionunit inch > %s' % (width, height, dpi, dpi, scan),
                   shell=True, check=True, stderr=subprocess.DEVNULL)
    doc.set_raster_variables(frame=0, quality=1, units='mm')
    image_def = doc.add_image_def(filename='scan.tif', size_in_pixel=(width, height))
    doc.modelspace().add_image(image_def, insert=(x0, y0),
                               size_in_units=(width * 25.4 / dpi, height * 25.4 / dpi))
    px = dpi / 25.4
    with open(out.rsplit('.', 1)[0] + '.boxes', 'w') as f:
        for t in texts:
            b = bbox.extents([t])
            h = (t.dxf.height if t.dxftype() == 'TEXT' else t.dxf.char_height) * px
            f.write('%.1f %.1f %.1f %.1f %.1f\n' % (
                (b.extmin.x - x0) * px, height - (b.extmax.y - y0) * px,
                (b.extmax.x - x0) * px, height - (b.extmin.y - y0) * px, h))


def make(out, dpi, font, lines):
    doc = ezdxf.new('R2000')
    doc.header['$INSUNITS'] = 4
    style = 'Standard'
    if font:
        style = 'Body'
        files = font.split(',')
        doc.styles.new(style, dxfattribs={'font': files[0],
                                          'bigfont': files[1] if len(files) > 1 else ''})
    texts = [doc.modelspace().add_text(line, dxfattribs={
        'style': style, 'height': 5.0, 'insert': (10, 10 + 10 * i)})
        for i, line in enumerate(lines)]
    attach_scan(doc, texts, out, dpi)
    doc.saveas(out)


def library(src, out, dpi):
    old = ezdxf.readfile(src)
    doc = ezdxf.new('R2000')
    doc.header['$INSUNITS'] = 4
    for s in old.styles:
        if not doc.styles.has_entry(s.dxf.name):
            doc.styles.new(s.dxf.name, dxfattribs={'font': s.dxf.font,
                                                   'bigfont': s.dxf.get('bigfont', '')})
    texts = []
    for e in old.modelspace().query('TEXT MTEXT'):
        copy = e.copy()
        if not doc.styles.has_entry(copy.dxf.style):
            copy.dxf.style = 'Standard'
        doc.modelspace().add_entity(copy)
        texts.append(copy)
    attach_scan(doc, texts, out, dpi)
    doc.saveas(out)


if __name__ == '__main__':
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == 'make':
        make(args[0], float(args[1]), args[2], args[3:])
    else:
        library(args[0], args[1], float(args[2]))
