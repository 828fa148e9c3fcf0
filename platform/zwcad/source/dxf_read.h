// dxf_read.h - what the parts of the DXF reader share: the file's pairs and sections, the
// records split from them, the reader's state and the steps of a read (not installed).
//   dxf.cpp           lines and sections, the header, the entry and its report
//   dxf_codes.cpp     group codes: value types, checks, what each kind holds
//   dxf_records.cpp   records and the tables, entities and objects made from them
//   dxf_complete.cpp  links resolved and what every drawing must hold
#pragma once

#include "dxf_internal.h"

#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

namespace zwdxf {

// ---- Values -------------------------------------------------------------------------------------

enum ValueType { kText, kReal, kInt, kRef, kBinary };
ValueType typeOf(int c);
// A decimal number as DXF writes them (no hexadecimal, no words); finite.
bool decimal(const std::wstring& text, double* out);
bool decimal(std::string_view text, double* out);
// Checks a value against its code's type; integers written as whole reals become integers,
// and a value that is not text loses the blanks around it. Answers what is wrong ("" when
// nothing).
const wchar_t* checkValue(int code, std::wstring& value);
const wchar_t* checkValue(int code, std::string& value); // packed text
uint64_t hexHandle(const std::wstring& s);
uint64_t hexHandle(std::string_view s);
// The release of an $ACADVER value (0 for one not known).
int releaseOf(const std::wstring& acadver);

// ---- Lines and sections -------------------------------------------------------------------------

// One group of the file: its value is a view into the file's bytes, or (when decoding changed
// it) into the read's store of decoded values; both outlive the pairs.
struct Pair {
    int code;
    uint32_t line;          // a file of more lines is refused
    std::string_view value; // packed text
};

struct Section {
    std::wstring name;
    std::span<Pair> pairs; // in the file's pairs, which outlive it; records take their values
    bool cut = false;      // the file ends inside it
    bool headless = false; // records after an ENDSEC without a SECTION marker of their own
};

struct Fail {
    size_t line = 0;
    std::wstring what;
    bool failed() const { return !what.empty(); }
    void set(size_t l, const std::wstring& w) { // the first fault in the file is told
        if (!failed() || (l && l <= line)) line = l, what = w;
    }
};

// What a damaged file could not give as written, one line each ("line N: what").
using Damage = std::vector<std::wstring>;
inline void damaged(Damage& damage, size_t line, const std::wstring& what) {
    damage.push_back(L"line " + std::to_wstring(line) + L": " + what);
}

// Pointer groups whose value is no handle (other writers put a name there, or nothing).
struct LoosePointers {
    size_t count = 0, firstLine = 0;
    void add(size_t line) {
        if (!count++) firstLine = line;
    }
};

// The value as the file wrote it (spaces around it too) when checking it changed no more than
// those spaces, so that a record written back unchanged is the same bytes; a value padded with
// tabs is written without them.
std::string asGiven(std::string_view given, const std::string& checked);
// Checks a value; a pointer that is no handle is kept as the text it is and counted.
const wchar_t* checkOrLoose(int code, std::string& value, size_t line, LoosePointers& loose);

// ---- Records ------------------------------------------------------------------------------------

// What one object or entity record refers to, resolved once everything exists.
struct Links {
    uint64_t owner = 0, xdict = 0;
    uint32_t reactorAt = 0, reactors = 0; // a run of the read's reactor handles
    int space = 0; // an entity of the ENTITIES section: 1 model space, 2 paper space
};

// The record types of one read, each made once (a drawing has a few dozen of them): by the
// packed text the file gave.
class TypeNames {
  public:
    const std::wstring* of(std::string_view packed) {
        auto it = m_names.find(packed);
        if (it == m_names.end())
            it = m_names.emplace(std::string(packed), zwUnpackText(packed)).first;
        return &it->second;
    }

  private:
    std::map<std::string, std::wstring, std::less<>> m_names;
};

// One record: its type, the raw record (placeholders for handle, owner, reactors and
// extension dictionary) and what those held.
struct Parsed {
    const std::wstring* typeName = nullptr; // in the read's TypeNames, or a word of kW
    ZwRawRecord* raw = nullptr;
    uint64_t handle = 0;
    Links links;
    uint32_t line = 0; // as a Pair's (the record stays one cache line)
    // What its groups say it is: an entity (the entity's subclass marker first, or a layer
    // before any marker), an object (another marker first, or an owner without a layer), or
    // neither (a bare SEQEND).
    enum Kind : uint8_t { kUnsaid, kEntity, kObject } kind = kUnsaid;
    const std::wstring& type() const { return *typeName; }
};

inline void freeParsed(std::vector<Parsed>& recs) {
    for (Parsed& p : recs)
        delete p.raw;
    recs.clear();
}

// Splits a section into records and checks their values, which move from the pairs into the
// records. A pointer that is no handle stays the text it is (loose counts it); in a reactor
// list it is left out.
// The handles of persistent reactors go to reactors (Links name their run in it).
// kinds, when given, counts the records of each Parsed::Kind.
std::vector<Parsed> records(std::span<Pair> pairs, Fail& fail, LoosePointers& loose,
                            TypeNames& types, std::vector<uint64_t>& reactors,
                            size_t* kinds = nullptr);
// Whether a record's type is one of DXF's entities (some writers leave out the entity's own
// marker: such a record stays in the ENTITIES section).
bool entityType(std::string_view type);
// The host's typed groups of a raw record: points joined, angles in radians; extended data,
// application groups and placeholders left out. part 1: only the common part (before the
// second subclass marker), part 2: only what follows it, 0: everything (and the common part
// into commonOut when given, which saves a second reading).
ZwGroupList typedGroups(const ZwRawRecord& raw, int part, ZwGroupList* commonOut = nullptr);
// The same into lists the caller keeps (emptied first), which keep their memory.
void typedGroupsInto(ZwGroupList& g, const ZwRawRecord& raw, int part, ZwGroupList* commonOut);

// ---- The drawing being built --------------------------------------------------------------------

struct Reader {
    ZcDbDatabase* db;
    ZcDbDatabase::Impl* d;
    std::vector<std::pair<ZcDbObject*, Links>> links;
    std::vector<uint64_t> reactors; // the handles Links name
    struct DictEntry {
        std::wstring key;
        uint64_t handle;
        int code;
    };
    std::vector<std::pair<ZcDbDictionary*, std::vector<DictEntry>>> dicts;
    std::vector<ZcDbSortentsTable*> sorts;
    std::vector<std::pair<ZcDbLayerTableRecord*, std::wstring>> layerLinetypes;
    std::set<const ZcDbObject*> children; // owned by an entity or a block's record
    std::set<const ZcDbObject*> repaired; // changed by the reading: written as the host has them
    std::map<std::wstring, int> dropped;  // what could not be kept, by kind
    std::vector<std::wstring> notes;
    LoosePointers loose;
    Fail fail;
    uint64_t nod = 0;

    explicit Reader(ZcDbDatabase* database) : db(database), d(database->zwImpl()) {}

    // Adds an object with its raw record (taken over) under the record's handle, or a new one
    // when the file gave none, gave 0 or gave one twice.
    ZcDbSlot* add(ZcDbObject* o, Parsed& p, const Links& l);
    // The object of a handle (the database's own index: the read keeps none beside it).
    ZcDbObject* find(uint64_t h) const {
        auto it = d->slots.find(h);
        return it == d->slots.end() ? nullptr : it->second->obj;
    }
    void drop(const std::wstring& what) { dropped[what]++; }
};

// ---- Steps of a read ----------------------------------------------------------------------------

void readHeader(Reader& r, std::span<const Pair> pairs, uint64_t& seed);
void readTables(Reader& r, std::vector<Parsed>& recs);
// The entities of a section: complex ones take the records that follow them (vertices or
// attributes and the end marker). inBlocks: the BLOCKS section.
void readEntities(Reader& r, std::vector<Parsed>& recs, bool inBlocks);
void readObjects(Reader& r, std::vector<Parsed>& recs);
// Owners, extension dictionaries, reactors, dictionary entries, layer line types.
void resolve(Reader& r);
// What a drawing must have (see dxf_complete.cpp).
void complete(Reader& r);
void checkDrawOrders(Reader& r);
void sortBlocks(Reader& r);
void loadImages(Reader& r, const std::wstring& path);
// Handles left for new objects: a drawing that leaves fewer is refused.
bool settleHandles(Reader& r, uint64_t seed);
// The record of a block the file names only by its BLOCK entity (null when none can be made).
ZcDbBlockTableRecord* ensureBlockRecord(Reader& r, const std::wstring& name, uint64_t handle);

} // namespace zwdxf
