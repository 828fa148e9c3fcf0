// fuzz_test.cpp - seeded mutations of the fixture drawings (bytes, group codes, handles,
// lines): every variant is opened and, where it opens, saved without a crash or a sanitizer
// report, and every saved file reopens in ezdxf.
//
// A short run by default; the full run, from the top folder:
//   ZW_FUZZ_COUNT=3000 ZELRAST_TEST_DATA=platform/zwcad/tests/data
//   build/release/platform/zwcad/zwcad_tests --gtest_filter='Fuzz.*'
// (ZW_FUZZ_SEED picks another seed; ZW_FUZZ_KEEP=DIR keeps every variant and saved file there).
#include "testutil.h"
#include "zwhost_session.h"

#include <random>

namespace {

struct Lines {
    std::vector<std::string> v;
    explicit Lines(const std::string& text) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t e = text.find('\n', pos);
            v.push_back(text.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
            pos = e == std::string::npos ? text.size() : e + 1;
        }
    }
    std::string text() const {
        std::string out;
        for (const std::string& l : v)
            out += l + "\n";
        return out;
    }
};

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \r"), b = s.find_last_not_of(" \r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// One mutation of a drawing's lines (even index: group code, odd: value).
void mutate(Lines& f, std::mt19937& rng) {
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    size_t n = f.v.size();
    if (n < 4) return;
    size_t at = pick(n / 2) * 2; // a group code line
    static const char* codes[] = {"0",   "2",    "5",    "8",    "10",  "20",  "40",  "62",  "66",
                                  "70",  "71",   "100",  "102",  "330", "331", "360", "370", "420",
                                  "999", "1001", "1002", "1071", "-1",  "x",   "9",   "1100"};
    static const char* values[] = {"SECTION",    "ENDSEC",
                                   "EOF",        "ENTITIES",
                                   "TABLE",      "ENDTAB",
                                   "BLOCK",      "ENDBLK",
                                   "SEQEND",     "VERTEX",
                                   "POLYLINE",   "0",
                                   "-1",         "1e308",
                                   "-1e308",     "nan",
                                   "1e400",      "{ACAD_REACTORS",
                                   "}",          "FFFFFFFFFFFFFFFF",
                                   "",           " ",
                                   "AcDbEntity", "LINE"};
    switch (pick(7)) {
    case 0: { // a byte of a value
        std::string& v = f.v[at + 1];
        static const char bytes[] = "0123456789.-+eE xX\t\xe9\x80\xff{}";
        if (v.empty())
            v.assign(1, '9');
        else
            v[pick(v.size())] = bytes[pick(sizeof bytes - 1)];
        break;
    }
    case 1: // a group code
        f.v[at] = codes[pick(sizeof codes / sizeof codes[0])];
        break;
    case 2: { // a handle: another one of the file, 0, the last one or a new one
        std::vector<size_t> refs;
        for (size_t i = 0; i + 1 < n; i += 2) {
            std::string c = trimmed(f.v[i]);
            if (c == "5" || c == "105" || c == "330" || c == "331" || c == "340" || c == "350" ||
                c == "360")
                refs.push_back(i + 1);
        }
        if (refs.empty()) break;
        size_t r = refs[pick(refs.size())];
        switch (pick(4)) {
        case 0:
            f.v[r] = f.v[refs[pick(refs.size())]];
            break;
        case 1:
            f.v[r].assign(1, '0');
            break;
        case 2:
            f.v[r] = "FFFFFFFFFFFFFFFF";
            break;
        default:
            f.v[r] = std::to_string(pick(0x400));
        }
        break;
    }
    case 3: // a value
        f.v[at + 1] = values[pick(sizeof values / sizeof values[0])];
        break;
    case 4: // a group removed
        f.v.erase(f.v.begin() + static_cast<long>(at), f.v.begin() + static_cast<long>(at) + 2);
        break;
    case 5: { // a group repeated elsewhere
        size_t to = pick(n / 2) * 2;
        std::vector<std::string> g = {f.v[at], f.v[at + 1]};
        f.v.insert(f.v.begin() + static_cast<long>(to), g.begin(), g.end());
        break;
    }
    default: // the file cut short
        f.v.resize(at + 1 + pick(2));
    }
}

int envNumber(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// The files ezdxf reads among those given, one name a line (one process for all of them).
std::string ezdxfReads(const std::vector<std::string>& files) {
    return python(R"PY(
import sys, ezdxf
for f in sys.argv[1:]:
    try:
        doc = ezdxf.readfile(f)
        [e.dxftype() for e in doc.entitydb.values()]
        print(f)
    except Exception as e:
        print('unread', f, type(e).__name__, e)
)PY",
                  files);
}

// Every variant is opened and saved without a crash; the saved files of the variants ezdxf
// reads reopen in ezdxf (what the host does not model it writes back as it read it, so a
// variant ezdxf cannot read stays one).
TEST(Fuzz, MutatedDrawingsOpenAndSaveOrAreRefused) {
#ifdef ZELRAST_SANITIZED
    const int defaultCount = 24;
#else
    const int defaultCount = 80;
#endif
    int count = envNumber("ZW_FUZZ_COUNT", defaultCount);
    std::mt19937 rng(static_cast<unsigned>(envNumber("ZW_FUZZ_SEED", 17)));
    ScratchDir scratch;
    struct Dir { // the scratch folder, or the one to keep
        std::string path;
        std::string file(const std::string& n) const { return path + "/" + n; }
        std::wstring wfile(const std::string& n) const { return zwHostText(file(n)); }
        void write(const std::string& n, const std::string& t) const {
            std::ofstream(file(n), std::ios::binary) << t;
        }
    } dir{std::getenv("ZW_FUZZ_KEEP") ? std::getenv("ZW_FUZZ_KEEP") : scratch.path};
    const std::string fixtures[] = {
        readBytes(dataFile("every_type.dxf")), readBytes(dataFile("all_kinds.dxf")),
        readBytes(dataFile("true_colour.dxf")), readBytes(dataFile("host_kinds.dxf"))};
    std::vector<std::string> variants;
    for (int i = 0; i < count; i++) {
        Lines f(fixtures[static_cast<size_t>(i) % std::size(fixtures)]);
        int mutations = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < mutations; k++)
            mutate(f, rng);
        variants.push_back(dir.file("v" + std::to_string(i) + ".dxf"));
        dir.write("v" + std::to_string(i) + ".dxf", f.text());
    }
    std::string readable = ezdxfReads(variants);
    std::vector<std::string> saved;
    int opened = 0;
    for (int i = 0; i < count; i++) {
        HostSession s;
        if (!s.open(zwHostText(variants[static_cast<size_t>(i)]))) continue;
        opened++;
        // A change through the host too, so that changed records are written merged.
        s.run(L"CHANGE\nall\n\nProperties\nColor\n5\n\n");
        // In the drawing's own format (a version the host cannot write is refused).
        int format = s.document()->formatForSave();
        if (format == ZcApDocument::kUnknown) continue;
        std::string out = dir.file("s" + std::to_string(i) + ".dxf");
        ASSERT_TRUE(s.save(zwHostText(out), format)) << out << ": " << narrow(s.transcript());
        if (readable.find(variants[static_cast<size_t>(i)] + "\n") != std::string::npos)
            saved.push_back(out);
    }
    EXPECT_GT(opened, count / 4);
    std::string reread = ezdxfReads(saved);
    EXPECT_EQ(reread.find("unread"), std::string::npos) << reread;
}

} // namespace
