// dxf.cpp - ASCII DXF for the host's drawings (the layouts of DXF 2000 to 2013): the entry of
// reading, the file's lines and sections, the header and the report of what a read could not
// keep. The records are made in dxf_records.cpp and completed in dxf_complete.cpp (dxf_read.h
// lists the parts), writing is in dxf_write.cpp, the structure every drawing must hold in
// dxf_structure.cpp.
//
// Nothing a drawing file holds is lost. Every record read is kept as it stood in the file
// (its raw record) with the object made from it: kinds the host models (the entities of
// zcdb.h, the tables LTYPE, LAYER, STYLE and BLOCK_RECORD, dictionaries and the draw-order
// table) become host objects, every other record a raw object or raw entity. A save writes
// an object the host did not change as its raw record, and a changed one as the host's own
// groups merged, subclass by subclass, with the raw groups the host does not hold (the table
// `kOwned` says which groups a kind holds). A kind the host comes to model later moves from
// raw to modelled by getting its class, its groups and its rows in `kOwned`; the save path
// stays as it is. Header variables, CLASS records and sections the host does not know are
// kept the same way.
//
// Handles, owners, persistent reactors and extension dictionaries are always the host's
// (placeholders in the raw record mark where they stood). Reading checks every value against
// the type of its group code, so what is written back is well formed; a value that does not
// fit refuses the file. Text is decoded by the file's version and code page and written in
// the code page of the version written.
#include "dxf_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sys/stat.h>

using namespace zwdxf;

namespace {

// ---- Lines and sections -----------------------------------------------------------------------

// The file as pairs of group code and value text. Comments before the first section are kept
// in comments, others dropped. A file that ends inside a group (a cut file) loses that group,
// and invalid UTF-8 reads as U+FFFD: both go to damage.
bool readPairs(const std::string& data, std::vector<Pair>& out, std::deque<std::string>& decoded,
               Fail& fail, Damage& damage, std::vector<std::wstring>& comments,
               long& lowerEscapes) {
    out.reserve(static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) / 2 + 1);
    size_t pos = 0, line = 0;
    auto next = [&](std::string_view& s) {
        if (pos >= data.size()) return false;
        size_t e = data.find('\n', pos);
        s = std::string_view(data).substr(pos,
                                          e == std::string::npos ? std::string::npos : e - pos);
        pos = e == std::string::npos ? data.size() : e + 1;
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        line++;
        return true;
    };
    std::string_view c, v;
    while (next(c)) {
        std::string_view t = trimmed(c);
        bool ok = !t.empty() && t.size() <= 5 &&
                  std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        int code = 0;
        for (char ch : ok ? t : std::string_view())
            code = code * 10 + (ch - '0');
        if (!ok || code > 1071 || line >= UINT32_MAX) {
            fail.set(line, ok && code <= 1071 ? L"too many lines" : L"bad group code");
            return false;
        }
        if (!next(v)) {
            damaged(damage, line, L"the file ends inside a group; the group is lost");
            break;
        }
        if (code == 999) { // comment
            if (out.empty()) comments.push_back(zwWiden(std::string(v)));
            continue;
        }
        // Bytes for now: the values are decoded below, once the version and code page are known.
        out.push_back({code, static_cast<uint32_t>(line), v});
    }
    // The version and code page say how to read text.
    std::wstring version, codePage;
    for (size_t i = 0; i + 1 < out.size(); i++) {
        if (out[i].code != 9) continue;
        std::wstring name = trim(zwWiden(std::string(out[i].value)));
        std::wstring value = trim(zwWiden(std::string(out[i + 1].value)));
        if (name == std::wstring(L"$") + kW.acadver) version = value;
        if (name == std::wstring(L"$") + kW.codepage) codePage = value;
    }
    TextCodec codec(releaseOf(version) >= 1021, codePage);
    size_t badLine = 0, bad = 0;
    for (Pair& p : out) {
        if (!TextCodec::plain(p.value)) p.value = decoded.emplace_back(codec.decodePacked(p.value));
        if (codec.invalidBytes() != bad && !badLine) badLine = p.line + 1;
        bad = codec.invalidBytes();
    }
    lowerEscapes = codec.lowerEscapes();
    if (bad)
        damaged(damage, badLine,
                std::to_wstring(bad) + L" byte" + (bad == 1 ? L"" : L"s") +
                    L" of invalid UTF-8 (from here on), read as U+FFFD");
    return true;
}

// The section a record's groups say it belongs to (see Parsed::Kind); null when they do not
// say (a bare SEQEND).
const wchar_t* sectionOfKind(std::span<const Pair> rec) {
    bool layer = false, owner = false;
    for (size_t k = 1; k < rec.size() && rec[k].code != 1001; k++) {
        if (rec[k].code == 100)
            return layer || isWord(rec[k].value, kW.entity) ? kW.entities : kW.objects;
        layer |= rec[k].code == 8;
        owner |= rec[k].code == 330;
    }
    return layer ? kW.entities : owner ? kW.objects : nullptr;
}

// The end of the record that starts at i (its first group of code 0): the next record's start.
size_t recordEnd(std::span<const Pair> pairs, size_t i) {
    for (i++; i < pairs.size() && pairs[i].code != 0; i++) {
    }
    return i;
}

// The records of a section whose SECTION marker was lost (headless) go, run by run, to the
// section of their kind: a table to TABLES, a block to BLOCKS, a class to CLASSES, an entity
// to ENTITIES and any other record to OBJECTS. Each run is damage, named by its first line.
std::vector<Section> placeByKind(std::vector<Section>& secs, Damage& damage) {
    std::vector<Section> out;
    for (Section& s : secs) {
        if (!s.headless) {
            out.push_back(std::move(s));
            continue;
        }
        std::span<Pair> p = s.pairs;
        size_t first = out.size();
        auto is = [&](size_t i, const wchar_t* w) { return isWord(p[i].value, w); };
        size_t runFrom = 0; // where the last section made of s begins in it
        auto runTo = [&](const wchar_t* name, size_t from, size_t to) {
            if (out.size() == first || out.back().name != name) {
                out.push_back({name, {}});
                runFrom = from;
                damaged(damage, p[from].line,
                        L"records after a stray ENDSEC (from " +
                            zwUnpackText(trimmed(p[from].value)) + L" on), read in the " + name +
                            L" section");
            }
            out.back().pairs = p.subspan(runFrom, to - runFrom);
        };
        size_t i = 0;
        while (i < p.size() && p[i].code != 0) // groups before the first record go with it
            i++;
        while (i < p.size()) {
            size_t end = recordEnd(p, i);
            const wchar_t* to = kW.objects;
            const wchar_t* close = is(i, kW.table)   ? kW.endtab
                                   : is(i, kW.block) ? kW.endblk
                                                     : nullptr;
            if (close) { // the table or block with its records, to its end marker
                to = close == kW.endtab ? kW.tables : kW.blocks;
                while (end < p.size() && !isWord(p[end].value, close))
                    end = recordEnd(p, end);
                if (end < p.size()) end = recordEnd(p, end);
            } else if (is(i, kW.endtab) || is(i, kW.endblk)) {
                to = is(i, kW.endtab) ? kW.tables : kW.blocks;
            } else if (is(i, kW.classRecord)) {
                to = kW.classes;
            } else if (const wchar_t* kind = sectionOfKind(p.subspan(i, end - i))) {
                to = kind;
            } else { // a part of a complex entity, or one with a point, is an entity
                bool point = is(i, kW.seqend) || is(i, kW.vertex) || is(i, kW.attrib);
                for (size_t k = i + 1; k < end; k++)
                    point |= p[k].code == 10;
                to = point ? kW.entities : kW.objects;
            }
            runTo(to, i, end);
            i = end;
        }
        if (s.cut && out.size() > first) out.back().cut = true;
    }
    return out;
}

// In the ENTITIES and OBJECTS sections a record whose groups plainly say it is of the other
// kind moves to the other one (an object goes before the OBJECTS section's own, an entity
// after the ENTITIES section's); damage names each run moved by its first line.
void moveMisplaced(std::vector<Parsed>& entities, std::vector<Parsed>& objects, Damage& damage) {
    auto move = [&](std::vector<Parsed>& from, const wchar_t* fromName, const wchar_t* toName,
                    auto elsewhere) {
        std::vector<Parsed> moved;
        size_t kept = 0, run = 0;
        auto endRun = [&] {
            if (!run) return;
            const Parsed& f = moved[moved.size() - run];
            damaged(damage, f.line,
                    std::to_wstring(run) + (run == 1 ? L" record" : L" records") + L" (from " +
                        f.type() + L" on) inside the " + fromName + L" section, read in the " +
                        toName + L" section");
            run = 0;
        };
        for (size_t i = 0; i < from.size(); i++) {
            if (elsewhere(from[i])) {
                moved.push_back(std::move(from[i]));
                run++;
            } else {
                endRun();
                if (kept != i) from[kept] = std::move(from[i]);
                kept++;
            }
        }
        endRun();
        from.resize(kept);
        return moved;
    };
    std::vector<Parsed> toObjects = move(entities, kW.entities, kW.objects, [](const Parsed& p) {
        return p.kind == Parsed::kObject && !entityType(zwPackText(p.type()));
    });
    std::vector<Parsed> toEntities = move(objects, kW.objects, kW.entities, [](const Parsed& p) {
        return p.kind == Parsed::kEntity;
    });
    objects.insert(objects.begin(), std::make_move_iterator(toObjects.begin()),
                   std::make_move_iterator(toObjects.end()));
    entities.insert(entities.end(), std::make_move_iterator(toEntities.begin()),
                    std::make_move_iterator(toEntities.end()));
}

// The sections of the file. An ENDSEC inside the HEADER followed by more of its variables is
// read past, as other writers leave one there; notes says so. Any other ENDSEC followed by
// more than the next SECTION or EOF ends a section whose next one lost its SECTION marker:
// the records after it are read in the sections of their kinds (placeByKind), and damage says
// so. A file without its EOF, or whose last section is not closed, was cut: damage says so.
std::vector<Section> sections(std::vector<Pair>& pairs, std::vector<std::wstring>& notes,
                              Damage& damage) {
    auto is = [&](size_t i, const wchar_t* w) {
        return pairs[i].code == 0 && isWord(pairs[i].value, w);
    };
    auto nameAt = [&](size_t i) { return zwUnpackText(trimmed(pairs[i].value)); };
    // Stray markers inside the HEADER go first, so that the header is one run of the pairs.
    std::wstring open;
    std::vector<size_t> stray;
    for (size_t i = 0; i < pairs.size(); i++) {
        if (is(i, kW.section)) open = i + 1 < pairs.size() ? nameAt(i + 1) : L"";
        if (!is(i, kW.endsec)) continue;
        if (open == kW.header && i + 1 < pairs.size() && pairs[i + 1].code == 9) {
            notes.push_back(L"DXF: read past a stray ENDSEC inside the " + open +
                            L" section (line " + std::to_wstring(pairs[i].line) + L")");
            stray.push_back(i);
        }
    }
    for (size_t k = stray.size(); k-- > 0;)
        pairs.erase(pairs.begin() + static_cast<long>(stray[k]));
    std::vector<Section> out;
    bool eof = false, inside = false;
    size_t begin = 0;
    auto close = [&](size_t end) {
        if (inside) out.back().pairs = std::span<Pair>(pairs).subspan(begin, end - begin);
        inside = false;
    };
    size_t i = 0;
    for (; i < pairs.size(); i++) {
        if (is(i, kW.section)) {
            close(i);
            bool named = i + 1 < pairs.size() && pairs[i + 1].code == 2;
            out.push_back({named ? nameAt(i + 1) : L"", {}});
            inside = true;
            i += named;
            begin = i + 1;
        } else if (is(i, kW.endsec)) {
            close(i);
            if (i + 1 >= pairs.size() || is(i + 1, kW.section) || is(i + 1, kW.eof) ||
                is(i + 1, kW.endsec))
                continue;
            // More follows: the next section lost its SECTION marker (and its name, unless a
            // name group follows).
            std::wstring ended = out.empty() ? L"" : L" of the " + out.back().name + L" section";
            bool named = pairs[i + 1].code == 2;
            damaged(damage, pairs[i + 1].line,
                    named ? L"the " + nameAt(i + 1) + L" section has no SECTION marker"
                          : L"records follow the ENDSEC" + ended + L" without a SECTION marker");
            out.push_back({named ? nameAt(i + 1) : L"", {}});
            out.back().headless = !named;
            inside = true;
            i += named;
            begin = i + 1;
        } else if (is(i, kW.eof)) {
            eof = true;
            break;
        }
    }
    Section* cur = inside ? &out.back() : nullptr;
    close(i);
    size_t last = pairs.empty() ? 0 : pairs.back().line + 1;
    if (cur) {
        damaged(damage, last,
                L"the file ends inside the " +
                    (cur->headless ? L"records after the ENDSEC" : cur->name + L" section"));
        cur->cut = true;
    } else if (!eof)
        damaged(damage, last, L"the file ends without its end marker (EOF)");
    return placeByKind(out, damage);
}

} // namespace

// ---- Header -----------------------------------------------------------------------------------

namespace {

// A header variable holds one value: one group, or the groups of one point.
bool wellFormedVariable(const ZwHeaderVar& v) {
    const auto& g = v.groups;
    if (v.name.empty()) return false;
    if (g.size() == 1) return !isPointCode(g[0].code);
    return (g.size() == 2 || g.size() == 3) && isPointCode(g[0].code) &&
           g[1].code == g[0].code + 10 && (g.size() == 2 || g[2].code == g[0].code + 20);
}

} // namespace

namespace zwdxf {

bool entityType(std::string_view type) {
    static const wchar_t* const kEntities[] = {
        L"LINE",   L"CIRCLE",    L"ARC",         L"POINT",     L"TEXT",          L"MTEXT",
        L"INSERT", L"POLYLINE",  L"LWPOLYLINE",  L"VERTEX",    L"SEQEND",        L"ATTRIB",
        L"ATTDEF", L"SOLID",     L"TRACE",       L"3DFACE",    L"SPLINE",        L"ELLIPSE",
        L"HATCH",  L"DIMENSION", L"LEADER",      L"TOLERANCE", L"IMAGE",         L"RAY",
        L"XLINE",  L"SHAPE",     L"VIEWPORT",    L"MLINE",     L"3DSOLID",       L"REGION",
        L"BODY",   L"WIPEOUT",   L"MULTILEADER", L"OLE2FRAME", L"ARC_DIMENSION", L"HELIX"};
    for (const wchar_t* e : kEntities)
        if (isWord(type, e)) return true;
    return false;
}

void readHeader(Reader& r, std::span<const Pair> pairs, uint64_t& seed) {
    std::vector<std::pair<std::wstring, int>> vars;
    zwHeaderVariables(vars);
    for (size_t i = 0; i < pairs.size(); i++) {
        if (pairs[i].code != 9) continue;
        std::wstring name = zwUnpackText(trimmed(pairs[i].value));
        bool named = !name.empty() && name[0] == L'$';
        if (named) name.erase(0, 1);
        ZwHeaderVar var{named ? name : L"", {}};
        for (; i + 1 < pairs.size() && pairs[i + 1].code != 9 && pairs[i + 1].code != 0; i++) {
            std::string v(pairs[i + 1].value);
            const wchar_t* bad = checkOrLoose(pairs[i + 1].code, v, pairs[i + 1].line, r.loose);
            if (*bad) r.fail.set(pairs[i + 1].line, bad);
            var.groups.push_back({pairs[i + 1].code, asGiven(pairs[i + 1].value, v)});
        }
        if (!wellFormedVariable(var)) {
            r.drop(L"header variable with a malformed value");
            continue;
        }
        auto first = [&](int code) -> const ZwRawGroup* {
            for (const ZwRawGroup& g : var.groups)
                if (g.code == code) return &g;
            return nullptr;
        };
        if (name == kW.acadver && !var.groups.empty()) {
            r.d->acadver = trim(var.groups[0].text());
            r.d->dxfVersion = releaseOf(r.d->acadver);
        }
        if (name == kW.codepage && !var.groups.empty()) r.d->codePage = trim(var.groups[0].text());
        if (name == kW.handseed && !var.groups.empty()) seed = hexHandle(var.groups[0].packed);
        for (auto& [vn, code] : vars) {
            if (vn != name || var.groups.empty()) continue;
            ZwGroup g = r.d->header[vn];
            if (code == -2 || code == -3) {
                const ZwRawGroup *x = first(10), *y = first(20), *z = first(30);
                if (!x) continue;
                g.point = ZcGePoint3d(realOf(x->packed), y ? realOf(y->packed) : 0,
                                      z && code == -3 ? realOf(z->packed) : 0);
            } else if (g.kind == ZwGroup::kText) {
                g.text = var.groups[0].text();
            } else if (g.kind == ZwGroup::kReal) {
                double v = 0;
                if (!decimal(var.groups[0].packed, &v)) continue;
                g.real = v;
            } else {
                double v = 0;
                // A real beyond 64 bits (or NaN) has no integer: it is not converted.
                if (!decimal(var.groups[0].packed, &v) || !(v >= -0x1p63 && v < 0x1p63)) continue;
                g.integer = static_cast<int64_t>(v);
            }
            r.d->header[vn] = g;
        }
        r.d->headerVars.push_back(std::move(var));
    }
}

} // namespace zwdxf

// ---- Reading: entry and report ------------------------------------------------------------

namespace {

// The last item of a section the file ends inside may be cut short (a line without its end
// point, a table record without its name): the header's last variable, or the last record
// elsewhere, is left out and damage names it.
void dropCutTail(Section& s, Damage& damage) {
    bool header = s.name == kW.header;
    int start = header ? 9 : 0;
    for (size_t i = s.pairs.size(); i-- > 0;) {
        if (s.pairs[i].code != start) continue;
        std::wstring what = zwUnpackText(trimmed(s.pairs[i].value));
        if (!header && (what == kW.endtab || what == kW.endblk || what == kW.seqend)) return;
        damaged(damage, s.pairs[i].line,
                (header ? L"the header variable " : L"the record ") + what +
                    L" is cut short; it is left out");
        s.pairs = s.pairs.first(i);
        return;
    }
}

// The report of an open, as a CAD host's recovery gives it: what a damaged file could not give,
// then the notes on what was read past or mended, then what was dropped, by kind. Empty when
// the file was read as it stands.
std::wstring auditReport(const std::wstring& path, const Damage& damage,
                         const std::vector<std::wstring>& notes,
                         const std::map<std::wstring, int>& dropped) {
    std::wstring report;
    if (!damage.empty()) {
        report = L"The drawing file " + path + L" is damaged:";
        for (const std::wstring& d : damage)
            report += L"\n  " + d;
        report += L"\nWhat could be read is open; the first save over the file asks first.";
    }
    for (const std::wstring& note : notes)
        report += (report.empty() ? L"" : L"\n") + note;
    if (!dropped.empty()) {
        std::wstring s = L"DXF: dropped";
        for (auto& [what, count] : dropped)
            s += L" " + std::to_wstring(count) + L" " + what + L";";
        s.pop_back();
        report += (report.empty() ? L"" : L"\n") + s;
    }
    return report;
}

} // namespace

Zcad::ErrorStatus zwReadDxf(ZcDbDatabase* db, const std::wstring& path, std::wstring* error) {
    auto setError = [&](const std::wstring& e) {
        if (error) *error = e;
    };
    FILE* f = std::fopen(zwNarrow(path).c_str(), "rb");
    if (!f) {
        setError(L"Cannot open " + path + L": " + zwWiden(std::strerror(errno)));
        return Zcad::eFileAccessErr;
    }
    std::string data;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0) // read into place, not grown by copies
        data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    std::fclose(f);
    if (data.compare(0, std::strlen(kW.binarySentinel), kW.binarySentinel) == 0) {
        setError(L"DXF: binary DXF is not supported: " + path);
        return Zcad::eFileAccessErr;
    }
    std::vector<Pair> pairs;
    std::deque<std::string> decoded; // the values decoding changed (the others stay in data)
    Fail fail;
    Damage damage;
    std::vector<std::wstring> comments, notes;
    long lowerEscapes = 0;
    if (!readPairs(data, pairs, decoded, fail, damage, comments, lowerEscapes)) {
        setError(L"DXF line " + std::to_wstring(fail.line) + L": " + fail.what);
        return Zcad::eFileAccessErr;
    }
    std::vector<Section> secs = sections(pairs, notes, damage);
    auto has = [&](const wchar_t* name) {
        return std::any_of(secs.begin(), secs.end(), [&](auto& s) { return s.name == name; });
    };
    if (!has(kW.entities) && !has(kW.header)) {
        setError(L"DXF: no HEADER or ENTITIES section in " + path);
        return Zcad::eBadDxfSequence;
    }
    Reader r(db);
    r.notes = std::move(notes);
    r.d->comments = std::move(comments);
    r.d->lowerEscapes = lowerEscapes;
    uint64_t seed = 0;
    for (Section& s : secs) // what the cut left of the last item read is not taken
        if (s.cut) dropCutTail(s, damage);
    for (const Section& sec : secs) // every point has its y value (readers rely on it)
        for (size_t i = 0; i < sec.pairs.size(); i++)
            if (isPointCode(sec.pairs[i].code) &&
                (i + 1 >= sec.pairs.size() || sec.pairs[i + 1].code != sec.pairs[i].code + 10))
                r.fail.set(sec.pairs[i].line, L"a point without its y value");
    // Records of the known sections, in file order; values checked.
    TypeNames types; // before the records, which name their types in it
    std::map<std::wstring, std::vector<Parsed>> parsed;
    std::set<std::wstring> done;
    size_t entityKinds[3] = {}, objectKinds[3] = {}; // of the records of ENTITIES and OBJECTS
    for (Section& s : secs) {
        if (s.name == kW.header) {
            readHeader(r, s.pairs, seed);
        } else if (s.name == kW.classes || s.name == kW.tables || s.name == kW.blocks ||
                   s.name == kW.entities || s.name == kW.objects) {
            size_t* kinds = s.name == kW.entities  ? entityKinds
                            : s.name == kW.objects ? objectKinds
                                                   : nullptr;
            std::vector<Parsed> recs = records(s.pairs, r.fail, r.loose, types, r.reactors, kinds);
            auto& into = parsed[s.name];
            if (into.empty())
                into = std::move(recs);
            else
                into.insert(into.end(), std::make_move_iterator(recs.begin()),
                            std::make_move_iterator(recs.end()));
        } else {
            std::vector<ZwRawGroup> groups;
            for (const Pair& p : s.pairs) {
                std::string v(p.value);
                const wchar_t* bad = checkOrLoose(p.code, v, p.line, r.loose);
                if (*bad) r.fail.set(p.line, bad);
                groups.push_back({p.code, v});
            }
            r.d->otherSections.emplace_back(s.name, std::move(groups));
        }
    }
    if (entityKinds[Parsed::kObject] || objectKinds[Parsed::kEntity])
        moveMisplaced(parsed[kW.entities], parsed[kW.objects], damage);
    // Everything is in the records now: the file's bytes and pairs go.
    std::vector<Pair>().swap(pairs);
    std::deque<std::string>().swap(decoded);
    std::string().swap(data);
    // A handle given twice belongs to the record that gave it last (as other readers take
    // it); the others get new handles. New objects take handles above every one of the file.
    uint64_t top = 0;
    size_t count = 0; // the list of links is made as large as the file needs at once
    for (auto& [name, recs] : parsed)
        count += recs.size();
    r.links.reserve(count);
    std::vector<Parsed*> given; // in file order, then sorted by handle keeping that order
    given.reserve(count);
    for (Section& sec : secs)
        if (parsed.count(sec.name) && !done.count(sec.name)) {
            done.insert(sec.name);
            for (Parsed& p : parsed[sec.name])
                if (p.handle) given.push_back(&p);
        }
    std::stable_sort(given.begin(), given.end(),
                     [](const Parsed* a, const Parsed* b) { return a->handle < b->handle; });
    for (size_t i = 0; i < given.size(); i++) {
        top = std::max(top, given[i]->handle);
        if (i + 1 < given.size() && given[i + 1]->handle == given[i]->handle) given[i]->handle = 0;
    }
    r.d->nextHandle = top == ~uint64_t{0} ? 0 : std::max(r.d->nextHandle, top + 1);
    auto freeAll = [&] {
        for (auto& [name, recs] : parsed)
            freeParsed(recs);
        parsed.clear();
    };
    if (!r.fail.failed()) settleHandles(r, seed);
    if (r.fail.failed()) {
        freeAll();
        setError(r.fail.line ? L"DXF line " + std::to_wstring(r.fail.line) + L": " + r.fail.what
                             : L"DXF: " + r.fail.what);
        return Zcad::eBadDxfSequence;
    }
    for (Parsed& p : parsed[kW.classes])
        if (p.type() == kW.classRecord) {
            r.d->classes.push_back(*p.raw);
        } else {
            r.drop(p.type() + L" among the classes");
        }
    readTables(r, parsed[kW.tables]);
    if (!r.fail.failed()) readEntities(r, parsed[kW.blocks], true);
    if (!r.fail.failed()) readEntities(r, parsed[kW.entities], false);
    if (!r.fail.failed()) readObjects(r, parsed[kW.objects]);
    freeAll();
    if (!r.fail.failed()) {
        resolve(r);
        complete(r);
    }
    if (!r.fail.failed() && !zwDxfEnsureStructure(db)) r.fail.set(0, L"no handle left");
    if (r.fail.failed()) {
        setError(r.fail.line ? L"DXF line " + std::to_wstring(r.fail.line) + L": " + r.fail.what
                             : L"DXF: " + r.fail.what);
        return Zcad::eBadDxfSequence;
    }
    sortBlocks(r);
    checkDrawOrders(r);
    loadImages(r, path);
    std::vector<const ZcDbObject*> kept(r.sorts.begin(), r.sorts.end());
    for (auto& [dict, entries] : r.dicts)
        kept.push_back(dict);
    zwDxfNoteMisfits(db, kept, r.repaired, r.notes);
    // What was read is the drawing as it stands: nothing is changed yet.
    for (auto& [h, s] : r.d->slots)
        if (s->obj) s->obj->zwSetModified(r.repaired.count(s->obj) != 0);
    if (r.loose.count)
        r.notes.push_back(L"DXF: " + std::to_wstring(r.loose.count) + L" pointer group" +
                          (r.loose.count == 1 ? L" names" : L"s name") +
                          L" no object (a name or nothing where a handle belongs, first at line " +
                          std::to_wstring(r.loose.firstLine) + L"); kept as read");
    r.d->damage = damage;
    std::wstring report = auditReport(path, damage, r.notes, r.dropped);
    if (error) *error = report;
    return Zcad::eOk;
}
