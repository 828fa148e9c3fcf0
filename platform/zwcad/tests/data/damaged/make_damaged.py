# Makes the damaged drawings the reader's tests open (run from this folder with ezdxf):
# a small DXF 2000 drawing, cut or spoilt the way files of other writers or broken copies are.
import ezdxf, io

doc = ezdxf.new('R2000')
doc.header['$INSUNITS'] = 4
doc.layers.add('WALLS', color=3)
msp = doc.modelspace()
msp.add_line((0, 0), (100, 50), dxfattribs={'layer': 'WALLS'})
msp.add_text('Plan', dxfattribs={'height': 2.5}).set_placement((10, 10))
msp.add_line((5, 5), (60, 5))
stream = io.StringIO()
doc.write(stream)
text = stream.getvalue().replace('\r\n', '\n')

def write(name, t):
    open(name, 'w', newline='\n').write(t)

# A LINE cut after its start point: the last record of a cut ENTITIES section.
ents = text.index('ENTITIES')
last = text.rfind('\n  0\nLINE\n', ents)
cut = text.index('\n 10\n', last)
write('cut_line.dxf', text[:text.index('\n 11\n', cut) + 1])
# A LAYER record cut before its name.
layer = text.index('\n  0\nLAYER\n', text.index('AcDbSymbolTable', text.index('\nLAYER\n')))
write('cut_layer_record.dxf', text[:text.index('AcDbLayerTableRecord', layer) + len('AcDbLayerTableRecord') + 1])
# Cut in the header after 63 bytes.
write('cut_at_63.dxf', text[:63])
# A stray ENDSEC inside the HEADER (as another CAD program writes it): variables follow it.
at = text.index('  9\n$INSUNITS')
write('stray_endsec.dxf', text[:at] + '  0\nENDSEC\n' + text[at:])
# A dimension style naming its text style by name (340) and its arrow block by nothing (341).
ds = text.index('AcDbDimStyleTableRecord')
end = text.index('\n  0\n', ds)
write('loose_pointer.dxf', text[:end] + '\n340\nStandard\n341\n' + text[end:])
# A DXF 2007 drawing (UTF-8) with bytes that are not UTF-8 in a text.
doc.dxfversion = 'AC1021'
stream = io.StringIO()
doc.write(stream)
t21 = stream.getvalue().replace('\r\n', '\n').encode('utf-8')
open('bad_utf8.dxf', 'wb').write(t21.replace(b'\nPlan\n', b'\nPl\xe4n\xff\n'))
# A drawing without a BLOCK_RECORD table (its layouts name block records that are not there).
t = text
start = t.index('  0\nTABLE\n  2\nBLOCK_RECORD\n')
stop = t.index('  0\nENDTAB\n', start) + len('  0\nENDTAB\n')
write('no_block_records.dxf', t[:start] + t[stop:])
