# Checks drawings saved by the host against the files they were read from, as ezdxf reads
# them: the counts of header variables, table records, blocks, entities and objects, the value
# of every variable the input has and of every record (by handle), and every record the input
# has written back with the same groups and values (blanks included). The pairs "input output"
# come on standard input, one a line with a tab between. Prints each drawing that differs with
# its differences, then "checked N differing M".
import sys, ezdxf
from ezdxf.lldxf.tagwriter import TagCollector

def records(path):
    # Every record with a handle as its list of (code, value) pairs, keyed by handle.
    data = open(path, 'rb').read().decode('utf-8', errors='surrogateescape')
    lines = data.replace('\r\n', '\n').split('\n')
    out, cur, header = {}, None, False
    for c, v in zip(lines[0::2], lines[1::2]):
        c = c.strip()
        if c == '0':
            cur = [(c, v)] if v.strip() != 'SECTION' else None; header = True; continue
        if cur is None: continue
        if header and c in ('5', '105'):
            out[v.strip().upper()] = cur; header = False
        if c == '100': header = False
        cur.append((c, v))
    return out

def tags(e, doc):
    t = TagCollector(dxfversion=doc.dxfversion)
    e.export_dxf(t)
    return [str(x) for x in t.tags]

def counts(doc):
    c = {'header': len(list(doc.header.varnames()))}
    for name in ('layers', 'linetypes', 'styles', 'dimstyles', 'appids', 'ucs', 'views', 'viewports', 'block_records'):
        c[name] = len(list(getattr(doc, name)))
    c['blocks'] = sorted(b.name.upper() for b in doc.blocks)
    c['records'] = sum(1 for _ in doc.entitydb.values())
    c['model space'] = len(doc.modelspace())
    c['objects'] = len(doc.objects)
    return c

def compare(a_path, b_path):
    diffs = []
    from ezdxf import recover
    b = ezdxf.readfile(b_path)  # what the host writes reads without recovering
    try:
        a = ezdxf.readfile(a_path)
    except ezdxf.DXFStructureError:  # what ezdxf reads only by recovering (a stray ENDSEC):
        a, b = recover.readfile(a_path)[0], recover.readfile(b_path)[0]  # both alike
    ca, cb = counts(a), counts(b)
    for k in ca:
        if k == 'header' and cb[k] >= ca[k]: continue  # a save may add variables, never drop
        if ca[k] != cb[k]: diffs.append('count %s %s %s' % (k, ca[k], cb[k]))
    raw_a = open(a_path, 'rb').read()
    for k in sorted(set(a.header.varnames()) | set(b.header.varnames())):
        if k.encode() not in raw_a: continue  # ezdxf makes up what the file lacks
        if k not in ('$HANDSEED', '$TDCREATE') and a.header.get(k) != b.header.get(k):
            diffs.append('header %s %r %r' % (k, a.header.get(k), b.header.get(k)))
    ra, rb = records(a_path), records(b_path)
    for h, rec in ra.items():
        x, y = a.entitydb.get(h), b.entitydb.get(h)
        if x is not None and (y is None or tags(x, a) != tags(y, b)):
            diffs.append('value %s %s' % (h, x))
        if h not in rb: diffs.append('record lost %s %s' % (h, rec[0][1])); continue
        if rb[h] != rec:
            diffs.append('record changed %s %s' % (h, rec[0][1]))
            import difflib
            for d in list(difflib.unified_diff(['%s|%s' % p for p in rec], ['%s|%s' % p for p in rb[h]], lineterm='', n=0))[2:8]:
                diffs.append('    ' + d)
    return diffs

n = m = 0
for line in sys.stdin:
    if not line.strip(): continue
    a, b = line.rstrip('\n').split('\t')
    n += 1
    try:
        d = compare(a, b)
    except Exception as e:
        d = ['error %s' % e]
    if d:
        m += 1
        print(a)
        for x in d[:40]: print('  ', x)
print('checked', n, 'differing', m)
