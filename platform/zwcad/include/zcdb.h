// zcdb.h - the drawing database of the stand-in CAD host: object ids, objects with their open
// states and reactors, dictionaries, symbol tables (blocks, layers, line types, text styles),
// the sort-entities table, the entities LINE, ARC, CIRCLE, POINT, SOLID, LWPOLYLINE,
// POLYLINE/VERTEX/SEQEND, SPLINE, TEXT and MTEXT, the DWG filer and the entity-list functions.
// Raster images in the drawing are in zcimage.h.
//
// What the host does:
// - Every object of a database has an id and a handle (hex, as in DXF). Opening: any number of
//   readers, or one writer; a writer is refused while readers or a writer hold the object
//   (eWasOpenedForRead / eWasOpenedForWrite), a reader while a writer holds it; erased objects
//   are refused (eWasErased) unless openErased. close() ends one open; the last close after a
//   write tells the transient reactors and the persistent reactor objects modified (and
//   modifiedGraphics for entities whose data changed, not for an erase alone) and then
//   objectClosed. erase(true) tells them erased, erase(false) unerased, at once.
// - cancel() ends an open for write without its changes: an entity gets its groups back and
//   an erase or unerase made under that open is undone; other objects keep what was set.
//   The transient reactors are told cancelled and then objectClosed.
// - An object that was never added to a database is deleted by the caller (delete), not closed.
// - Saving writes DXF of the release of the chosen format (2000 to 2013); the filer reports
//   that release to custom objects (ZcDb::ZcDbDwgVersion, e.g. 1015 for 2000). Before
//   writing, the host calls decomposeForSave and then dwgOutFields of every custom object (a
//   class made with newZcRxClass); a replacement object handed back by decomposeForSave is
//   written in its place and deleted afterwards. Custom objects are written as objects of
//   their DXF class name with their owner, and their class is listed in the CLASSES section.
// - Everything a drawing file holds that the host does not model is kept and written back
//   unchanged (see dxf.cpp); no object holds a number that is not finite; handles never wrap.
#pragma once

#include "zcgeom.h"
#include "zcrx.h"
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class ZcDbDatabase;
class ZcDbObject;
class ZcDbObjectReactor;
struct ZcDbSlot;

// Host side: one DXF group as it stood in the file (code and value text), and a record of
// them. The host keeps every record it reads this way, so that whatever it does not model is
// written back unchanged (see zwWriteDxf).
// The value is kept packed (UTF-8, surrogates and all) so that the many short values of a
// large drawing stay within the group itself; text() unpacks it.
class ZwPacked {
  public:
    ZwPacked() { m_buf[0] = 0; }
    ZwPacked(std::string_view s) { assign(s); }
    ZwPacked(const std::string& s) { assign(s); }
    ZwPacked(const char* s) { assign(s); }
    ZwPacked(const ZwPacked& o) { assign(o); }
    ZwPacked(ZwPacked&& o) noexcept { take(o); }
    ZwPacked& operator=(const ZwPacked& o) {
        if (this != &o) {
            ZwPacked copy(o);
            release();
            take(copy);
        }
        return *this;
    }
    ZwPacked& operator=(ZwPacked&& o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~ZwPacked() { release(); }

    const char* data() const { return onHeap() ? heap() : m_buf; }
    const char* c_str() const { return data(); } // always ends in a NUL
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    char operator[](size_t i) const { return data()[i]; }
    operator std::string_view() const { return {data(), m_size}; }
    std::string str() const { return std::string(data(), m_size); }
    friend bool operator==(const ZwPacked& a, std::string_view b) {
        return std::string_view(a) == b;
    }

  private:
    // Values up to kInline bytes (nearly every one of a drawing) need no allocation; a longer
    // one keeps its pointer in the buffer.
    static constexpr size_t kInline = 19;
    uint32_t m_size = 0;
    char m_buf[kInline + 1];

    bool onHeap() const { return m_size > kInline; }
    char* heap() const {
        char* p;
        std::memcpy(&p, m_buf, sizeof p);
        return p;
    }
    void assign(std::string_view s) {
        if (s.size() > UINT32_MAX) throw std::length_error("ZwPacked");
        m_size = static_cast<uint32_t>(s.size());
        char* to = m_buf;
        if (onHeap()) {
            to = new char[s.size() + 1];
            std::memcpy(m_buf, &to, sizeof to);
        }
        if (!s.empty()) std::memcpy(to, s.data(), s.size());
        to[s.size()] = 0;
    }
    void take(ZwPacked& o) noexcept { // o is left empty
        m_size = o.m_size;
        std::memcpy(m_buf, o.m_buf, sizeof m_buf);
        o.m_size = 0;
        o.m_buf[0] = 0;
    }
    void release() {
        if (onHeap()) delete[] heap();
        m_size = 0;
        m_buf[0] = 0;
    }
};
static_assert(sizeof(ZwPacked) == 24);

struct ZwRawGroup {
    int code = 0;
    ZwPacked packed;

    ZwRawGroup() = default;
    ZwRawGroup(int c, ZwPacked p) : code(c), packed(std::move(p)) {}
    ZwRawGroup(int c, const std::string& p) : code(c), packed(p) {}
    ZwRawGroup(int c, const char* p) : code(c), packed(p) {}
    ZwRawGroup(int c, const std::wstring& text);
    ZwRawGroup(int c, const wchar_t* text) : ZwRawGroup(c, std::wstring(text)) {}
    std::wstring text() const;
};
// The packed form of a text and back: every character, whatever its value, survives both.
std::string zwPackText(std::wstring_view text);
std::wstring zwUnpackText(std::string_view packed);
// Host side: a name many records and entities share (a record's type, a layer, a line type, a
// colour's name). The process keeps one copy of each name it meets, so that an entity holds a
// pointer to it rather than a string of its own: the names of a large drawing are few, its
// entities many.
class ZwName {
  public:
    ZwName() : m_s(intern(L"")) {}
    ZwName(const wchar_t* s) : m_s(intern(s ? s : L"")) {}
    ZwName(const std::wstring& s) : m_s(intern(s)) {}
    ZwName& operator=(std::wstring_view s) {
        if (*m_s != s) m_s = intern(s);
        return *this;
    }
    ZwName& operator=(const std::wstring& s) { return *this = std::wstring_view(s); }
    ZwName& operator=(const wchar_t* s) { return *this = std::wstring_view(s ? s : L""); }
    operator const std::wstring&() const { return *m_s; }
    const std::wstring& str() const { return *m_s; }
    const wchar_t* c_str() const { return m_s->c_str(); } // valid for the process
    bool empty() const { return m_s->empty(); }
    void clear() { *this = L""; }
    friend bool operator==(const ZwName& a, std::wstring_view b) { return *a.m_s == b; }

  private:
    const std::wstring* m_s;
    static const std::wstring* intern(std::wstring_view s);
};

// What each group of a record read from a file holds, seen in place (the value ends in a NUL).
struct ZwRawView {
    int code;
    std::string_view packed;
};

// A record: its type (the 0 group) and the groups after it. A record read from a file keeps its
// groups in one buffer (code, length, value and a NUL each), about the size the file gave them,
// as most records of a large drawing are only written back; the list of groups is made from it
// the first time a caller asks for the list, and from then on is the record's.
class ZwRawRecord {
  public:
    ZwName type;

    ZwRawRecord() = default;
    ZwRawRecord(std::wstring t, std::vector<ZwRawGroup> g)
        : type(std::move(t)), m_list(new std::vector<ZwRawGroup>(std::move(g))) {}
    ZwRawRecord(const ZwRawRecord& o) { *this = o; }
    ZwRawRecord& operator=(const ZwRawRecord& o);
    ZwRawRecord(ZwRawRecord&& o) noexcept { *this = std::move(o); }
    ZwRawRecord& operator=(ZwRawRecord&& o) noexcept { // o is left without groups
        type = o.type;
        m_packed = std::move(o.m_packed);
        m_size = std::exchange(o.m_size, 0);
        m_list = std::move(o.m_list);
        return *this;
    }

    // The list of groups (made from the buffer on first use).
    const std::vector<ZwRawGroup>& groups() const;
    std::vector<ZwRawGroup>& groups();
    // Each group in order, without making the list: f(const ZwRawView&).
    template <class F> void forEach(F&& f) const {
        if (m_list) {
            for (const ZwRawGroup& g : *m_list)
                f(ZwRawView{g.code, std::string_view(g.packed)});
            return;
        }
        for (size_t at = 0; at < m_size;)
            f(viewAt(at));
    }
    // The groups of a record being read, packed (a record of no list yet).
    void setPacked(std::string_view bytes);
    // Appends one group in the packed form to bytes.
    static void pack(std::string& bytes, int code, std::string_view value);

  private:
    mutable std::unique_ptr<char[]> m_packed; // the list replaces them when made
    mutable uint32_t m_size = 0;
    mutable std::unique_ptr<std::vector<ZwRawGroup>> m_list;

    // The group at the packed offset at, which moves past it.
    ZwRawView viewAt(size_t& at) const {
        const char* p = m_packed.get() + at;
        int16_t code;
        std::memcpy(&code, p, 2);
        size_t n = static_cast<unsigned char>(p[2]), head = 3;
        if (n == 0xFF) {
            uint32_t big;
            std::memcpy(&big, p + 3, 4);
            n = big, head = 7;
        }
        at += head + n + 1;
        return {code, std::string_view(p + head, n)};
    }
};

// A 64-bit object handle as in DXF (hex text).
class ZcDbHandle {
  public:
    ZcDbHandle() = default;
    explicit ZcDbHandle(uint64_t v) : m_value(v) {}
    explicit ZcDbHandle(const wchar_t* hex);
    uint64_t value() const { return m_value; }
    bool isNull() const { return m_value == 0; }
    // Upper-case hex without leading zeros into buf (at least 17 characters).
    void getIntoAsciiBuffer(wchar_t* buf, size_t size = 17) const;
    bool operator==(const ZcDbHandle& h) const { return m_value == h.m_value; }

  private:
    uint64_t m_value = 0;
};

class ZcDbObjectId {
  public:
    ZcDbObjectId() = default;
    static const ZcDbObjectId kNull;
    bool isNull() const { return m_slot == nullptr; }
    bool isValid() const;
    bool isErased() const;
    ZcDbHandle handle() const;
    ZcDbDatabase* database() const;
    ZcDbObjectId& setNull() {
        m_slot = nullptr;
        return *this;
    }
    bool operator==(const ZcDbObjectId& o) const { return m_slot == o.m_slot; }
    bool operator!=(const ZcDbObjectId& o) const { return m_slot != o.m_slot; }
    bool operator<(const ZcDbObjectId& o) const { return m_slot < o.m_slot; }
    ZcDbSlot* slot() const { return m_slot; } // host side
    explicit ZcDbObjectId(ZcDbSlot* s) : m_slot(s) {}

  private:
    ZcDbSlot* m_slot = nullptr;
};

typedef ZcArray<ZcDbObjectId> ZcDbObjectIdArray;

// One DXF group as the host holds it: code, and a value of the code's type. Codes 10-18, 210
// and 1010-1013 hold a 3-D point (DXF splits it into x/y/z groups); flat marks a point that DXF
// gives without its z group.
struct ZwGroup {
    int code = 0;
    enum Kind { kText, kReal, kInt, kPoint, kHandle } kind = kText;
    std::wstring text;
    double real = 0;
    int64_t integer = 0;
    ZcGePoint3d point;
    ZcDbObjectId id; // kHandle: reference to an object (groups 330-369)
    bool flat = false;
};
typedef std::vector<ZwGroup> ZwGroupList;
typedef ZcArray<void*> ZcDbVoidPtrArray;

namespace ZcDb {
// Release number of the written format, reported by the filer (see the file comment).
enum ZcDbDwgVersion {
    kDHL_Unknown = 0,
    kDHL_R12 = 1009,
    kDHL_R13 = 1012,
    kDHL_R14 = 1014,
    kDHL_2000 = 1015,
    kDHL_2004 = 1018,
    kDHL_2007 = 1021,
    kDHL_2010 = 1024,
    kDHL_2013 = 1027,
    kDHL_2018 = 1032,
    kDHL_CURRENT = kDHL_2000,
};
enum MaintenanceReleaseVersion { kMRelease0 = 0 };
enum FilerType { kFileFiler = 0, kCopyFiler = 1, kUndoFiler = 2 };
} // namespace ZcDb

// The filer handed to dwgOutFields / dwgInFields. The save's filer records what the object
// writes (so tests can read it) and reports the version being written.
class ZcDbDwgFiler : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbDwgFiler);
    Zcad::ErrorStatus filerStatus() const { return m_status; }
    void setFilerStatus(Zcad::ErrorStatus s) { m_status = s; }
    ZcDb::FilerType filerType() const { return ZcDb::kFileFiler; }
    Zcad::ErrorStatus dwgVersion(ZcDb::ZcDbDwgVersion& ver,
                                 ZcDb::MaintenanceReleaseVersion& maint) const {
        ver = m_version, maint = ZcDb::kMRelease0;
        return Zcad::eOk;
    }
    Zcad::ErrorStatus writeInt16(int16_t v);
    Zcad::ErrorStatus writeInt32(int32_t v);
    Zcad::ErrorStatus writeDouble(double v);
    Zcad::ErrorStatus writeString(const wchar_t* s);
    Zcad::ErrorStatus writeHardOwnershipId(const ZcDbObjectId& id);
    Zcad::ErrorStatus readInt16(int16_t* v);
    Zcad::ErrorStatus readInt32(int32_t* v);
    Zcad::ErrorStatus readDouble(double* v);
    // Host side.
    explicit ZcDbDwgFiler(ZcDb::ZcDbDwgVersion v = ZcDb::kDHL_CURRENT) : m_version(v) {}
    int itemCount() const { return static_cast<int>(m_items.size()); }

  private:
    ZcDb::ZcDbDwgVersion m_version;
    Zcad::ErrorStatus m_status = Zcad::eOk;
    std::vector<double> m_items;
    size_t m_read = 0;
};

class ZcDbDictionary;

// A database object. Derived classes of the plug-in override isA and the filer functions;
// the host's own classes also carry their DXF group list (host side, see zwDxfOut).
class ZcDbObject : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbObject);
    ZcDbObject();
    ~ZcDbObject() override;

    ZcDbObjectId objectId() const;
    ZcDbObjectId ownerId() const { return m_owner; }
    virtual Zcad::ErrorStatus setOwnerId(ZcDbObjectId owner);
    ZcDbDatabase* database() const;
    ZcDbHandle getDbHandle() const { return objectId().handle(); }

    Zcad::ErrorStatus close();
    // Ends an open for write without its changes (see the file comment); other opens close.
    Zcad::ErrorStatus cancel();
    Zcad::ErrorStatus upgradeOpen();
    Zcad::ErrorStatus downgradeOpen();
    bool isReadEnabled() const;
    bool isWriteEnabled() const;
    bool isNotifyEnabled() const;
    // Like the host: a failed assertion ends the process (zcrx_abort).
    void assertReadEnabled() const;
    void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);
    void assertNotifyEnabled() const;

    Zcad::ErrorStatus erase(bool erasing = true);
    bool isErased() const;
    bool isModified() const { return m_modified; }

    // Transient reactors (pointers) and persistent reactors (ids of database objects that get
    // the notifications below through their own virtual functions).
    void addReactor(ZcDbObjectReactor* r) const;
    void removeReactor(ZcDbObjectReactor* r) const;
    Zcad::ErrorStatus addPersistentReactor(ZcDbObjectId id);
    Zcad::ErrorStatus removePersistentReactor(ZcDbObjectId id);
    bool hasPersistentReactor(ZcDbObjectId id) const {
        return m_lists && m_lists->persistent.contains(id);
    }
    // The ids of the persistent reactors.
    const ZcDbObjectIdArray* reactors() const {
        return &(m_lists ? *m_lists : kNoLists).persistent;
    }

    ZcDbObjectId extensionDictionary() const { return m_extDict; }
    Zcad::ErrorStatus createExtensionDictionary();
    Zcad::ErrorStatus releaseExtensionDictionary();

    // Extended data: the groups of the named application (its 1001 group first), of every
    // application when the name is null or "*"; null when there are none. The caller releases
    // the list (zcutRelRb).
    resbuf* xData(const wchar_t* regappName = nullptr) const;
    // Replaces the data of each application the list names (a 1001 group and the groups after
    // it; an application named alone loses its data). Refused with eInvalidInput, changing
    // nothing, for a list that does not start with a 1001 group, a group that is not extended
    // data (codes 1000 to 1071), a number that is not finite or an unbalanced "{" "}"; with
    // eKeyNotFound for an application the database has not registered (zcdbRegApp).
    Zcad::ErrorStatus setXData(const resbuf* xdata);
    // Carries the world-space groups of the extended data along with a transform of the object,
    // as the entities' transformBy does: 1011 (a world position) by the whole transform, 1012 (a
    // world displacement) without its move, 1013 (a world direction) only turned or mirrored,
    // 1041 (a distance) and 1042 (a scale factor) by its scale. Refused with eInvalidInput,
    // changing nothing, when a value would not be finite.
    Zcad::ErrorStatus xDataTransformBy(const ZcGeMatrix3d& xform);

    virtual Zcad::ErrorStatus dwgInFields(ZcDbDwgFiler* filer);
    virtual Zcad::ErrorStatus dwgOutFields(ZcDbDwgFiler* filer) const;
    virtual Zcad::ErrorStatus decomposeForSave(ZcDb::ZcDbDwgVersion ver, ZcDbObject*& replaceObj,
                                               ZcDbObjectId& replaceId, bool& exchangeXData);

    // Notifications received as a persistent reactor of another object.
    virtual void modified(const ZcDbObject* obj);
    virtual void erased(const ZcDbObject* obj, bool erasing = true);
    virtual void goodbye(const ZcDbObject* obj);
    virtual void objectClosed(const ZcDbObjectId id);

    // Host side.
    struct Host;
    ZcDbSlot* zwSlot() const { return m_slot; }
    void zwSetSlot(ZcDbSlot* s) { m_slot = s; }
    void zwSetOwnerDirect(ZcDbObjectId o) { m_owner = o; }
    void zwSetExtDict(ZcDbObjectId d) { m_extDict = d; }
    void zwSetModified(bool m) { m_modified = m; }
    const ZcArray<ZcDbObjectReactor*>& zwTransient() const {
        return (m_lists ? *m_lists : kNoLists).transient;
    }
    ZcDbObjectIdArray& zwPersistent() { return lists().persistent; }
    // What erasing or unerasing the object takes along (the objects it owns), after its own
    // state changed.
    virtual void zwOnErase(bool /*erasing*/) {}
    // The record the object was read from, or null (takes ownership).
    const ZwRawRecord* zwRaw() const { return m_raw; }
    void zwSetRaw(ZwRawRecord* raw);
    // Extended data as groups, application by application (1001 first). zwSetXdata follows the
    // rules of setXData; zwLoadXdata takes what a drawing file held, unchecked.
    const ZwGroupList& zwXdata() const { return (m_lists ? *m_lists : kNoLists).xdata; }
    Zcad::ErrorStatus zwSetXdata(const ZwGroupList& groups);
    void zwLoadXdata(ZwGroupList groups) {
        if (!groups.empty() || m_lists) lists().xdata = std::move(groups);
    }
    bool zwXdataChanged() const { return m_xdataChanged; }
    // Whether xDataTransformBy would take the transform (every value it moves stays finite).
    bool zwXdataMovable(const ZcGeMatrix3d& m) const;

  private:
    // What few objects hold: made when one of them first holds something.
    struct Lists {
        ZwGroupList xdata;
        ZcDbObjectIdArray persistent;
        ZcArray<ZcDbObjectReactor*> transient;
    };
    static const Lists kNoLists;
    ZwRawRecord* m_raw = nullptr;
    mutable std::unique_ptr<Lists> m_lists;
    ZcDbSlot* m_slot = nullptr;
    ZcDbObjectId m_owner;
    ZcDbObjectId m_extDict;
    bool m_xdataChanged = false;
    bool m_modified = false;

    Lists& lists() const {
        if (!m_lists) m_lists = std::make_unique<Lists>();
        return *m_lists;
    }
};

class ZcDbEntity;

class ZcDbObjectReactor : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbObjectReactor);
    virtual void cancelled(const ZcDbObject*) {}
    virtual void copied(const ZcDbObject*, const ZcDbObject*) {}
    virtual void erased(const ZcDbObject*, bool = true) {}
    virtual void goodbye(const ZcDbObject*) {}
    virtual void openedForModify(const ZcDbObject*) {}
    virtual void modified(const ZcDbObject*) {}
    virtual void modifiedGraphics(const ZcDbEntity*) {}
    virtual void objectClosed(const ZcDbObjectId) {}
};

class ZcDbEntityReactor : public ZcDbObjectReactor {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbEntityReactor);
};

// Dictionary keys compare without regard to case and keep their spelling. A dictionary owns
// its entries; setAt adds a new object to the dictionary's database.
class ZcDbDictionaryIterator;

class ZcDbDictionary : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbDictionary);
    ZcDbDictionary();
    ~ZcDbDictionary() override;
    Zcad::ErrorStatus getAt(const wchar_t* key, ZcDbObject*& obj, ZcDb::OpenMode mode) const;
    Zcad::ErrorStatus getAt(const wchar_t* key, ZcDbObjectId& id) const;
    Zcad::ErrorStatus nameAt(ZcDbObjectId id, wchar_t*& name) const; // caller deletes[] name
    bool has(const wchar_t* key) const;
    bool has(ZcDbObjectId id) const;
    int numEntries() const;
    Zcad::ErrorStatus remove(const wchar_t* key);
    Zcad::ErrorStatus remove(const wchar_t* key, ZcDbObjectId& returnId);
    Zcad::ErrorStatus remove(ZcDbObjectId id);
    bool setName(const wchar_t* oldName, const wchar_t* newName);
    // Adds value under key (replacing and erasing an earlier entry of that key).
    Zcad::ErrorStatus setAt(const wchar_t* key, ZcDbObject* value, ZcDbObjectId& retId);
    ZcDbDictionaryIterator* newIterator() const;

    struct Entry { // host side
        std::wstring key;
        ZcDbObjectId id;
        int code = 350; // the DXF group of the reference: 350 soft, 360 hard owner
    };
    std::vector<Entry>& zwEntries() const;

  private:
    struct Impl;
    Impl* m_impl;
};

class ZcDbDictionaryIterator {
  public:
    const wchar_t* name() const;
    ZcDbObjectId objectId() const;
    Zcad::ErrorStatus getObject(ZcDbObject*& obj, ZcDb::OpenMode mode);
    bool done() const;
    bool next();
    ~ZcDbDictionaryIterator();
    explicit ZcDbDictionaryIterator(const ZcDbDictionary* d); // host side

  private:
    struct Impl;
    Impl* m_impl;
};

// ---- Colours and entities ----------------------------------------------------------------

class ZcCmColor {
  public:
    ZcCmColor() = default;
    explicit ZcCmColor(int16_t index) : m_index(index) {}
    Zcad::ErrorStatus setColorIndex(int16_t index) {
        m_index = index;
        return Zcad::eOk;
    }
    int16_t colorIndex() const { return m_index; }
    bool isByLayer() const { return m_index == 256; }
    bool isByBlock() const { return m_index == 0; }

  private:
    int16_t m_index = 256;
};

// Axis-aligned extents in world coordinates.
class ZcDbExtents {
  public:
    ZcDbExtents() = default;
    ZcDbExtents(const ZcGePoint3d& a, const ZcGePoint3d& b) : m_min(a), m_max(b), m_set(true) {}
    ZcGePoint3d minPoint() const { return m_min; }
    ZcGePoint3d maxPoint() const { return m_max; }
    void addPoint(const ZcGePoint3d& p);
    void addExt(const ZcDbExtents& e);
    bool isValid() const { return m_set; }

  private:
    ZcGePoint3d m_min, m_max;
    bool m_set = false;
};

class ZcDbSequenceEnd;

// Host side: what a complex entity owns: its vertices or attributes in order and its end
// marker (DXF SEQEND). Polylines always have the marker, block references only with attributes.
struct ZwSubEntityList {
    std::vector<ZcDbEntity*> items;
    ZcDbSequenceEnd* seqend = nullptr;
    bool alwaysEnded = true;
};

class ZcDbEntity : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbEntity);
    int16_t colorIndex() const { return m_color; }
    // Also drops a true colour the entity had.
    Zcad::ErrorStatus setColorIndex(int16_t index, bool doSubents = true);
    ZcCmColor color() const { return ZcCmColor(m_color); }
    Zcad::ErrorStatus setColor(const ZcCmColor& c, bool doSubents = true) {
        return setColorIndex(c.colorIndex(), doSubents);
    }
    // The layer name (owned by the entity, valid until the next setLayer).
    const wchar_t* layer() const { return m_layer.c_str(); }
    ZcDbObjectId layerId() const;
    // Refused with eKeyNotFound when the entity's database has no such layer.
    Zcad::ErrorStatus setLayer(const wchar_t* name, bool doSubents = true);
    Zcad::ErrorStatus setLayer(ZcDbObjectId layerId, bool doSubents = true);
    const wchar_t* linetype() const { return m_linetype.c_str(); }
    Zcad::ErrorStatus setLinetype(const wchar_t* name, bool doSubents = true);
    double linetypeScale() const { return m_ltScale; }
    Zcad::ErrorStatus setLinetypeScale(double s, bool doSubents = true);
    ZcDb::Visibility visibility() const { return m_visibility; }
    Zcad::ErrorStatus setVisibility(ZcDb::Visibility v, bool doSubents = true);
    // Layer "0" / current layer, colour, line type and scale from the database's settings.
    void setDatabaseDefaults(ZcDbDatabase* db = nullptr);
    virtual Zcad::ErrorStatus getGeomExtents(ZcDbExtents& ext) const;
    virtual Zcad::ErrorStatus transformBy(const ZcGeMatrix3d& m);
    // Drawing and highlighting are recorded in the session's display log.
    bool draw();
    Zcad::ErrorStatus highlight() const;
    Zcad::ErrorStatus unhighlight() const;
    // Host side: DXF type name and the entity's own groups (after the common ones).
    virtual const wchar_t* zwDxfName() const { return L"ENTITY"; }
    virtual void zwGroupsOut(ZwGroupList& out) const;
    virtual Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in);
    void zwCommonOut(ZwGroupList& out) const;
    void zwCommonIn(const ZwGroupList& in);
    int64_t zwTrueColor() const { return m_rgb; } // -1 without
    // Host side: the sub-entities of a complex entity (null for the others), and a new
    // sub-entity of a DXF type it can own (null for a type it cannot).
    virtual ZwSubEntityList* zwSubList() { return nullptr; }
    const ZwSubEntityList* zwSubList() const { return const_cast<ZcDbEntity*>(this)->zwSubList(); }
    virtual ZcDbEntity* zwNewSub(const std::wstring& type) const {
        (void)type;
        return nullptr;
    }

  protected:
    ZcDbEntity();

  private:
    int64_t m_rgb = -1; // true colour (DXF 420), -1 without
    ZwName m_colorName; // its name (DXF 430)
    ZwName m_layer = L"0";
    ZwName m_linetype = L"BYLAYER";
    double m_ltScale = 1.0;
    int16_t m_color = 256;
    ZcDb::Visibility m_visibility = ZcDb::kVisible;
};

class ZcDbCurve : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbCurve);
    virtual bool isClosed() const { return false; }

  protected:
    ZcDbCurve() = default;
};

#define ZW_ENTITY_HOST_MEMBERS                                                                     \
    const wchar_t* zwDxfName() const override;                                                     \
    void zwGroupsOut(ZwGroupList& out) const override;                                             \
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;                                  \
    Zcad::ErrorStatus getGeomExtents(ZcDbExtents& ext) const override;                             \
    Zcad::ErrorStatus transformBy(const ZcGeMatrix3d& m) override

class ZcDbLine : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbLine);
    ZcDbLine() = default;
    ZcDbLine(const ZcGePoint3d& a, const ZcGePoint3d& b) : m_start(a), m_end(b) {}
    ZcGePoint3d startPoint() const { return m_start; }
    ZcGePoint3d endPoint() const { return m_end; }
    Zcad::ErrorStatus setStartPoint(const ZcGePoint3d& p);
    Zcad::ErrorStatus setEndPoint(const ZcGePoint3d& p);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    double thickness() const { return m_thickness; }
    Zcad::ErrorStatus setThickness(double t);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_start, m_end;
    ZcGeVector3d m_normal{0, 0, 1};
    double m_thickness = 0;
};

class ZcDbCircle : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbCircle);
    ZcDbCircle() = default;
    ZcDbCircle(const ZcGePoint3d& c, const ZcGeVector3d& n, double r)
        : m_center(c), m_normal(n), m_radius(r) {}
    ZcGePoint3d center() const { return m_center; }
    Zcad::ErrorStatus setCenter(const ZcGePoint3d& c);
    double radius() const { return m_radius; }
    Zcad::ErrorStatus setRadius(double r);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    bool isClosed() const override { return true; }
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_center;
    ZcGeVector3d m_normal{0, 0, 1};
    double m_radius = 0;
};

// Angles in radians, counter-clockwise from the x axis of the arc's plane.
class ZcDbArc : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbArc);
    ZcDbArc() = default;
    ZcDbArc(const ZcGePoint3d& c, double r, double start, double end)
        : m_center(c), m_radius(r), m_start(start), m_end(end) {}
    ZcDbArc(const ZcGePoint3d& c, const ZcGeVector3d& n, double r, double start, double end)
        : m_center(c), m_normal(n), m_radius(r), m_start(start), m_end(end) {}
    ZcGePoint3d center() const { return m_center; }
    Zcad::ErrorStatus setCenter(const ZcGePoint3d& c);
    double radius() const { return m_radius; }
    Zcad::ErrorStatus setRadius(double r);
    double startAngle() const { return m_start; }
    Zcad::ErrorStatus setStartAngle(double a);
    double endAngle() const { return m_end; }
    Zcad::ErrorStatus setEndAngle(double a);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_center;
    ZcGeVector3d m_normal{0, 0, 1};
    double m_radius = 0, m_start = 0, m_end = 0;
};

class ZcDbPoint : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbPoint);
    ZcDbPoint() = default;
    explicit ZcDbPoint(const ZcGePoint3d& p) : m_pos(p) {}
    ZcGePoint3d position() const { return m_pos; }
    Zcad::ErrorStatus setPosition(const ZcGePoint3d& p);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_pos;
};

// Four corners in DXF order (1, 2, 3, 4; a triangle repeats the third).
class ZcDbSolid : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbSolid);
    ZcDbSolid() = default;
    ZcDbSolid(const ZcGePoint3d& a, const ZcGePoint3d& b, const ZcGePoint3d& c,
              const ZcGePoint3d& d)
        : m_pt{a, b, c, d} {}
    ZcDbSolid(const ZcGePoint3d& a, const ZcGePoint3d& b, const ZcGePoint3d& c)
        : m_pt{a, b, c, c} {}
    Zcad::ErrorStatus getPointAt(uint16_t i, ZcGePoint3d& p) const;
    Zcad::ErrorStatus setPointAt(uint16_t i, const ZcGePoint3d& p);
    double thickness() const { return m_thickness; }
    Zcad::ErrorStatus setThickness(double t);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_pt[4];
    double m_thickness = 0;
    ZcGeVector3d m_normal{0, 0, 1};
};

// The light-weight polyline (DXF LWPOLYLINE): 2-D vertices in its own plane.
class ZcDbPolyline : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbPolyline);
    ZcDbPolyline() = default;
    explicit ZcDbPolyline(unsigned int reserve) { m_verts.reserve(reserve); }
    unsigned int numVerts() const { return static_cast<unsigned int>(m_verts.size()); }
    // Inserts before index (index == numVerts appends); widths -1 take the constant width.
    Zcad::ErrorStatus addVertexAt(unsigned int index, const ZcGePoint2d& pt, double bulge = 0.,
                                  double startWidth = -1., double endWidth = -1.);
    Zcad::ErrorStatus removeVertexAt(unsigned int index);
    Zcad::ErrorStatus getPointAt(unsigned int index, ZcGePoint2d& pt) const;
    Zcad::ErrorStatus getPointAt(unsigned int index, ZcGePoint3d& pt) const; // world
    Zcad::ErrorStatus setPointAt(unsigned int index, const ZcGePoint2d& pt);
    Zcad::ErrorStatus getBulgeAt(unsigned int index, double& bulge) const;
    Zcad::ErrorStatus setBulgeAt(unsigned int index, double bulge);
    bool isClosed() const override { return (m_flags & 1) != 0; }
    void setClosed(bool c);
    ZcGeVector3d normal() const { return m_normal; }
    void setNormal(const ZcGeVector3d& n);
    double elevation() const { return m_elevation; }
    void setElevation(double e);
    Zcad::ErrorStatus getConstantWidth(double& w) const {
        w = m_width;
        return Zcad::eOk;
    }
    Zcad::ErrorStatus setConstantWidth(double w);
    double thickness() const { return m_thickness; }
    Zcad::ErrorStatus setThickness(double t);
    // Segment i runs from vertex i to vertex i + 1 (to vertex 0 for the last one of a closed
    // polyline). Its kind: kLine or kArc (bulge not 0), kCoincident (both ends equal), kPoint
    // (a polyline of one vertex, or the last vertex of an open one), kEmpty (no vertices).
    enum SegType { kLine = 0, kArc, kCoincident, kPoint, kEmpty };
    SegType segType(unsigned int index) const;
    // eInvalidIndex outside the vertices, eNotApplicable for a segment of another kind. The 2-D
    // pieces are in the polyline's plane, the 3-D ones in world coordinates.
    Zcad::ErrorStatus getLineSegAt(unsigned int index, ZcGeLineSeg2d& seg) const;
    Zcad::ErrorStatus getLineSegAt(unsigned int index, ZcGeLineSeg3d& seg) const;
    Zcad::ErrorStatus getArcSegAt(unsigned int index, ZcGeCircArc2d& arc) const;
    Zcad::ErrorStatus getArcSegAt(unsigned int index, ZcGeCircArc3d& arc) const;
    // The widths at the start and end of segment i (the constant width where the vertex has
    // none of its own).
    Zcad::ErrorStatus getWidthsAt(unsigned int index, double& startWidth, double& endWidth) const;
    Zcad::ErrorStatus setWidthsAt(unsigned int index, double startWidth, double endWidth);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    struct Vertex {
        ZcGePoint2d pt;
        double bulge, startWidth, endWidth;
    };
    std::vector<Vertex> m_verts;
    int m_flags = 0; // 1 closed, 128 line-type generation
    ZcGeVector3d m_normal{0, 0, 1};
    double m_elevation = 0, m_width = 0, m_thickness = 0;
};

// Walks the sub-entities of a complex entity (vertices, attributes) in order. entity() gives
// the entity itself, not opened: open it by objectId() to read or change it.
class ZcDbObjectIterator {
  public:
    void start(bool atEnd = false);
    bool done() const;
    void step(bool backwards = false, bool skipErased = true);
    ZcDbObjectId objectId() const;
    ZcDbEntity* entity();
    bool seek(ZcDbObjectId id);
    explicit ZcDbObjectIterator(std::vector<ZcDbObjectId> ids); // host side

  private:
    std::vector<ZcDbObjectId> m_ids;
    int m_pos = 0;
};

namespace ZcDb {
enum Poly2dType { k2dSimplePoly = 0, k2dFitCurvePoly, k2dQuadSplinePoly, k2dCubicSplinePoly };
enum Vertex2dType { k2dVertex = 0, k2dSplineCtlVertex, k2dSplineFitVertex, k2dCurveFitVertex };
enum Poly3dType { k3dSimplePoly = 0, k3dQuadSplinePoly, k3dCubicSplinePoly };
enum Vertex3dType { k3dSimpleVertex = 0, k3dControlVertex, k3dFitVertex };
} // namespace ZcDb

// The old-style 2-D polyline (DXF POLYLINE with VERTEX entities and SEQEND). Its vertices and
// end marker are objects owned by it; the block's entity list holds only the polyline. The
// vertices lie in the polyline's plane (normal, elevation); vertexPosition gives one in world
// coordinates. The type follows the DXF flags: 2 curve-fit, 4 spline-fit with curve type 5
// (quadratic) or 6 (cubic); spline-fit polylines hold the frame (control vertices) and the
// fitted vertices.
class ZcDb2dVertex;

class ZcDb2dPolyline : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDb2dPolyline);
    ZcDb2dPolyline() = default;
    ~ZcDb2dPolyline() override;
    // Appends a vertex (owned by the polyline from then on; the caller closes it).
    Zcad::ErrorStatus appendVertex(ZcDb2dVertex* v);
    Zcad::ErrorStatus appendVertex(ZcDbObjectId& id, ZcDb2dVertex* v);
    int numVertices() const;
    ZcDbObjectId vertexIdAt(int i) const;
    ZcDb2dVertex* vertexAt(int i) const;        // host side: the vertex object itself
    ZcDbObjectIterator* vertexIterator() const; // caller deletes
    ZcGePoint3d vertexPosition(const ZcDb2dVertex& v) const;
    ZcDbSequenceEnd* sequenceEnd() const { return m_subs.seqend; }
    ZcDbObjectId sequenceEndId() const;
    ZcDb::Poly2dType polyType() const;
    bool isClosed() const override { return (m_flags & 1) != 0; }
    void makeClosed();
    void makeOpen();
    bool isLinetypeGenerationOn() const { return (m_flags & 128) != 0; }
    double elevation() const { return m_elevation; }
    void setElevation(double e);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    double thickness() const { return m_thickness; }
    Zcad::ErrorStatus setThickness(double t);
    double defaultStartWidth() const { return m_startWidth; }
    double defaultEndWidth() const { return m_endWidth; }
    Zcad::ErrorStatus setDefaultStartWidth(double w);
    Zcad::ErrorStatus setDefaultEndWidth(double w);
    ZW_ENTITY_HOST_MEMBERS;
    ZwSubEntityList* zwSubList() override { return &m_subs; }
    ZcDbEntity* zwNewSub(const std::wstring& type) const override;

  private:
    ZwSubEntityList m_subs;
    int m_flags = 0, m_curveType = 0;
    double m_elevation = 0, m_thickness = 0;
    ZcGeVector3d m_normal{0, 0, 1};
    double m_startWidth = 0, m_endWidth = 0;
};

// A vertex of a 2-D polyline: position in the polyline's plane, bulge of the segment that
// starts here, start and end width (0: the polyline's defaults), curve-fit tangent (radians).
class ZcDb2dVertex : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDb2dVertex);
    ZcDb2dVertex() = default;
    explicit ZcDb2dVertex(const ZcGePoint3d& p, double bulge = 0, double startWidth = 0,
                          double endWidth = 0)
        : m_pos(p), m_bulge(bulge), m_startWidth(startWidth), m_endWidth(endWidth) {}
    ZcDb::Vertex2dType vertexType() const;
    ZcGePoint3d position() const { return m_pos; }
    Zcad::ErrorStatus setPosition(const ZcGePoint3d& p);
    double bulge() const { return m_bulge; }
    Zcad::ErrorStatus setBulge(double b);
    double startWidth() const { return m_startWidth; }
    double endWidth() const { return m_endWidth; }
    Zcad::ErrorStatus setStartWidth(double w);
    Zcad::ErrorStatus setEndWidth(double w);
    bool isTangentUsed() const { return (m_flags & 2) != 0; }
    double tangent() const { return m_tangent; }
    Zcad::ErrorStatus setTangent(double t);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_pos;
    double m_bulge = 0, m_startWidth = 0, m_endWidth = 0, m_tangent = 0;
    int m_flags = 0;
};

class ZcDbSequenceEnd : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbSequenceEnd);
    ZcDbSequenceEnd() = default;
    ZW_ENTITY_HOST_MEMBERS;
};

// A NURBS curve: degree, knots, control points and weights (DXF flags 1 closed, 2 periodic, 4
// rational, 8 planar, 16 linear), and the fit data it was made from (order 4 is the cubic the
// plug-in asks for). Made from fit points, it holds only them; its NURBS data are then those
// of the cubic through the fit points: global interpolation with chord-length parameters in
// [0, 1], the interior parameters as inner knots and the end tangents as constraints, each of
// the length of the fit polygon; end tangents the spline does not give are estimated by the
// five-point rule (points mirrored beyond the ends, two-point directions from three). The
// curve runs over [knot degree, knot numControlPoints] and is evaluated exactly (de Boor,
// rational where weighted).
class ZcDbSpline : public ZcDbCurve {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbSpline);
    ZcDbSpline() = default;
    ZcDbSpline(const ZcGePoint3dArray& fitPoints, int order = 4, double fitTolerance = 0.0);
    // A spline by its control polygon; refused data leave a spline without points.
    ZcDbSpline(int degree, bool rational, bool closed, bool periodic,
               const ZcGePoint3dArray& controlPoints, const ZcGeDoubleArray& knots,
               const ZcGeDoubleArray& weights, double controlPtTol = 0, double knotTol = 0);
    int numFitPoints() const { return static_cast<int>(m_fit.size()); }
    Zcad::ErrorStatus getFitPointAt(int i, ZcGePoint3d& p) const;
    int numControlPoints() const;
    Zcad::ErrorStatus getControlPointAt(int i, ZcGePoint3d& p) const;
    Zcad::ErrorStatus getWeightAt(int i, double& w) const;
    int degree() const { return m_degree; }
    double fitTolerance() const { return m_fitTol; }
    bool hasFitData() const { return !m_fit.empty(); }
    bool isRational() const { return (m_flags & 4) != 0 && !m_weights.empty(); }
    bool isPeriodic() const { return (m_flags & 2) != 0; }
    bool isClosed() const override { return (m_flags & 1) != 0; }
    bool isPlanar() const { return (m_flags & 8) != 0; }
    // The NURBS form (computed from the fit points when the spline holds only them);
    // eDegenerateGeometry when fewer than two distinct fit points give none.
    Zcad::ErrorStatus getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                                   ZcGePoint3dArray& controlPoints, ZcGeDoubleArray& knots,
                                   ZcGeDoubleArray& weights, double& controlPtTol,
                                   double& knotTol) const;
    // Replaces the curve by its control polygon (the fit data go); eInvalidInput, changing
    // nothing, for a degree outside 1 to 25, fewer than degree + 1 points, a knot count other
    // than points + degree + 1, knots that decrease, weights not one per point or not positive,
    // or a number that is not finite.
    Zcad::ErrorStatus setNurbsData(int degree, bool rational, bool closed, bool periodic,
                                   const ZcGePoint3dArray& controlPoints,
                                   const ZcGeDoubleArray& knots, const ZcGeDoubleArray& weights,
                                   double controlPtTol = 0, double knotTol = 0);
    // eNotApplicable when the spline has no fit data.
    Zcad::ErrorStatus getFitData(ZcGePoint3dArray& fitPoints, int& degree, double& fitTolerance,
                                 bool& tangentsExist, ZcGeVector3d& startTangent,
                                 ZcGeVector3d& endTangent) const;
    // Replaces the curve by the cubic through the points (at least two; zero tangents are
    // estimated).
    Zcad::ErrorStatus setFitData(const ZcGePoint3dArray& fitPoints, int degree, double fitTolerance,
                                 const ZcGeVector3d& startTangent, const ZcGeVector3d& endTangent);
    Zcad::ErrorStatus getStartParam(double& t) const;
    Zcad::ErrorStatus getEndParam(double& t) const;
    // eInvalidInput for a parameter outside the curve's range (or not finite).
    Zcad::ErrorStatus getPointAtParam(double t, ZcGePoint3d& p) const;
    Zcad::ErrorStatus getFirstDeriv(double t, ZcGeVector3d& d) const;
    Zcad::ErrorStatus getStartPoint(ZcGePoint3d& p) const;
    Zcad::ErrorStatus getEndPoint(ZcGePoint3d& p) const;
    ZW_ENTITY_HOST_MEMBERS;

  private:
    std::vector<ZcGePoint3d> m_fit, m_ctrl;
    std::vector<double> m_knots, m_weights;
    int m_degree = 3, m_flags = 8;
    double m_fitTol = 0, m_knotTol = 1e-10, m_ctrlTol = 1e-10;
    bool m_hasStartTangent = false, m_hasEndTangent = false;
    ZcGeVector3d m_startTangent, m_endTangent, m_normal{0, 0, 1};
};

// The text measure rule of the stand-in (it has no fonts):
// - A text's characters: every character of its string counts 1, except the control codes
//   "%%o" and "%%u" (0) and the codes "%%d", "%%p", "%%c", "%%%" and "%%nnn" (1 each, nnn one to
//   three digits). Each character is 0.8 x height wide.
// - TEXT: the box runs along the baseline from the position (DXF 10) for w = characters x 0.8
//   x height x width factor (aligned and fitted texts: w = the distance from the position to
//   the alignment point) and height h above it, in the direction of the rotation; the top edge
//   is shifted by h x tan(oblique) along the baseline. Mirrored in x (generation flag 2) the
//   box runs backwards from the position, mirrored in y (flag 4) below the baseline. The
//   extents are those of the box's four corners (in the text's plane, then in world
//   coordinates); an empty text's extents are its position.
// - MTEXT contents: paragraphs end at "\P" and at a line break; "\\", "\{", "\}" and "\~" are
//   one character; "{" and "}" and the codes \L \l \O \o \K \k are none; the codes with a value
//   up to ";" (\A \C \c \F \f \H \Q \T \W \p) are none; a stack "\Sa^b;" (or a/b, a#b) counts as
//   its longer part. A paragraph is one line, or with a defined width W > 0 as many lines as
//   its words (runs without blanks) need when each line takes the next words while their
//   width, one character between words, stays within W (a longer word stands alone).
//   actualWidth is the widest line; actualHeight = h x (1 + (lines - 1) x 5/3 x line spacing
//   factor); both 0 for empty contents.
// - MTEXT extents: the box of width max(W, actualWidth) and height actualHeight plus the
//   descent of its last line (a third of h: the host's text fonts reach that far below the
//   baseline), placed by the attachment at the location (left/centre/right: the location at its
//   left edge, middle, right edge; top/middle/bottom: at its top edge, middle, bottom edge),
//   turned by the direction; the extents are those of its four corners. The first line's
//   baseline lies h below the box's top, so a text attached at the bottom keeps its
//   descenders inside the box, as the CAD host draws it.

// Single-line text. position is the insertion point (DXF 10), in the text's plane (normal);
// rotation and oblique angle in radians; the modes are DXF 72 (0 left, 1 centre, 2 right, 3
// aligned, 4 middle, 5 fit) and 73 (0 baseline, 1 bottom, 2 middle, 3 top); the alignment
// point (DXF 11) places every text but those at the left of the baseline.
class ZcDbText : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbText);
    ZcDbText() = default;
    ZcDbText(const ZcGePoint3d& pos, const wchar_t* text, ZcDbObjectId style = ZcDbObjectId(),
             double height = 0, double rotation = 0);
    ZcGePoint3d position() const { return m_pos; }
    Zcad::ErrorStatus setPosition(const ZcGePoint3d& p);
    ZcGePoint3d alignmentPoint() const { return m_align; }
    Zcad::ErrorStatus setAlignmentPoint(const ZcGePoint3d& p);
    const wchar_t* textStringConst() const { return m_text.c_str(); }
    Zcad::ErrorStatus setTextString(const wchar_t* s);
    double height() const { return m_height; }
    Zcad::ErrorStatus setHeight(double h);
    double rotation() const { return m_rotation; }
    Zcad::ErrorStatus setRotation(double r);
    double widthFactor() const { return m_width; }
    Zcad::ErrorStatus setWidthFactor(double w);
    double oblique() const { return m_oblique; }
    Zcad::ErrorStatus setOblique(double o);
    double thickness() const { return m_thickness; }
    Zcad::ErrorStatus setThickness(double t);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    bool isMirroredInX() const { return (m_generation & 2) != 0; }
    bool isMirroredInY() const { return (m_generation & 4) != 0; }
    Zcad::ErrorStatus mirrorInX(bool mirror);
    Zcad::ErrorStatus mirrorInY(bool mirror);
    const wchar_t* textStyleName() const { return m_style.c_str(); }
    Zcad::ErrorStatus setTextStyle(const wchar_t* name);
    // The record of the style in the database's style table (null when it has none).
    ZcDbObjectId textStyle() const;
    Zcad::ErrorStatus setTextStyle(ZcDbObjectId style);
    int horizontalMode() const { return m_hmode; }
    int verticalMode() const { return m_vmode; }
    Zcad::ErrorStatus setHorizontalMode(int m);
    Zcad::ErrorStatus setVerticalMode(int m);
    ZW_ENTITY_HOST_MEMBERS;

  protected:
    // The groups of the first AcDbText subclass (attributes share them).
    void zwTextGroupsOut(ZwGroupList& out) const;
    void setVerticalModeDirect(int m) { m_vmode = m; }

  private:
    ZcGePoint3d m_pos, m_align;
    std::wstring m_text, m_style = L"STANDARD";
    double m_height = 0, m_rotation = 0, m_width = 1, m_oblique = 0, m_thickness = 0;
    ZcGeVector3d m_normal{0, 0, 1};
    int m_hmode = 0, m_vmode = 0, m_generation = 0;
    bool m_alignGiven = false; // the alignment point was given (written even at the default)
};

// Multi-line text: location (DXF 10), defined width (41, 0 for none) and height (46),
// attachment (71: 1 top left ... 9 bottom right), flow direction (72), direction (11, the x
// axis in world coordinates; rotation is its angle), line spacing style (73) and factor
// (44), actual width and height by the measure rule above. Column settings are those the
// drawing keeps in the extended data of the application "ACAD" (type 0 none, 1 static, 2
// dynamic); setting one writes them there.
class ZcDbMText : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbMText);
    ZcDbMText() = default;
    ZcGePoint3d location() const { return m_pos; }
    Zcad::ErrorStatus setLocation(const ZcGePoint3d& p);
    const wchar_t* contents() const { return m_text.c_str(); }
    Zcad::ErrorStatus setContents(const wchar_t* s);
    double textHeight() const { return m_height; }
    Zcad::ErrorStatus setTextHeight(double h);
    double width() const { return m_width; }
    Zcad::ErrorStatus setWidth(double w);
    double height() const { return m_definedHeight; }
    Zcad::ErrorStatus setHeight(double h);
    double rotation() const { return m_rotation; }
    Zcad::ErrorStatus setRotation(double r);
    ZcGeVector3d direction() const;
    Zcad::ErrorStatus setDirection(const ZcGeVector3d& d);
    ZcGeVector3d normal() const { return m_normal; }
    Zcad::ErrorStatus setNormal(const ZcGeVector3d& n);
    int attachment() const { return m_attach; }
    Zcad::ErrorStatus setAttachment(int a);
    int flowDirection() const { return m_flow; }
    Zcad::ErrorStatus setFlowDirection(int f);
    int lineSpacingStyle() const { return m_spacingStyle; }
    Zcad::ErrorStatus setLineSpacingStyle(int s);
    double lineSpacingFactor() const { return m_spacing; }
    Zcad::ErrorStatus setLineSpacingFactor(double f);
    const wchar_t* textStyleName() const { return m_style.c_str(); }
    ZcDbObjectId textStyle() const;
    Zcad::ErrorStatus setTextStyle(ZcDbObjectId style);
    Zcad::ErrorStatus setTextStyle(const wchar_t* name);
    double actualWidth() const;
    double actualHeight() const;
    int columnType() const;
    Zcad::ErrorStatus setColumnType(int type);
    int columnCount() const;
    Zcad::ErrorStatus setColumnCount(int n);
    double columnWidth() const;
    Zcad::ErrorStatus setColumnWidth(double w);
    double columnGutterWidth() const;
    Zcad::ErrorStatus setColumnGutterWidth(double w);
    bool columnAutoHeight() const;
    Zcad::ErrorStatus setColumnAutoHeight(bool on);
    bool columnFlowReversed() const;
    Zcad::ErrorStatus setColumnFlowReversed(bool on);
    Zcad::ErrorStatus getColumnHeight(int i, double& h) const;
    Zcad::ErrorStatus setColumnHeight(int i, double h);
    ZW_ENTITY_HOST_MEMBERS;

  private:
    ZcGePoint3d m_pos;
    std::wstring m_text, m_style = L"STANDARD";
    double m_height = 2.5, m_width = 0, m_definedHeight = 0, m_rotation = 0, m_spacing = 1;
    ZcGeVector3d m_normal{0, 0, 1};
    int m_attach = 1, m_flow = 1, m_spacingStyle = 1;
    bool m_directionGiven = false; // written as DXF 11 (else the rotation as 50)
};

// The text measure rule (see above): characters of a TEXT string, and the lines and the width
// of MTEXT contents at a height and defined width.
double zwTextCharacters(const std::wstring& text);
void zwMTextMeasure(const std::wstring& contents, double height, double definedWidth,
                    double spacingFactor, double& actualWidth, double& actualHeight);

// ---- Symbol tables ------------------------------------------------------------------------

#include "zcdbtables.h"

// ---- Database -----------------------------------------------------------------------------

class ZcDbDatabase : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbDatabase);
    // With buildDefaultDrawing: the tables, "*Model_Space", "*Paper_Space", layer "0",
    // line types "ByBlock", "ByLayer", "Continuous", text style "Standard" and the named
    // objects dictionary.
    explicit ZcDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
    ~ZcDbDatabase() override;

    ZcDbObjectId namedObjectsDictionaryId() const;
    ZcDbObjectId blockTableId() const;
    ZcDbObjectId layerTableId() const;
    ZcDbObjectId linetypeTableId() const;
    ZcDbObjectId textStyleTableId() const;
    ZcDbObjectId dimStyleTableId() const;
    Zcad::ErrorStatus getNamedObjectsDictionary(ZcDbDictionary*& d, ZcDb::OpenMode mode);
    Zcad::ErrorStatus getBlockTable(ZcDbBlockTable*& t, ZcDb::OpenMode mode);
    Zcad::ErrorStatus getLayerTable(ZcDbLayerTable*& t, ZcDb::OpenMode mode);
    Zcad::ErrorStatus getLinetypeTable(ZcDbLinetypeTable*& t, ZcDb::OpenMode mode);
    Zcad::ErrorStatus getTextStyleTable(ZcDbTextStyleTable*& t, ZcDb::OpenMode mode);
    Zcad::ErrorStatus getDimStyleTable(ZcDbDimStyleTable*& t, ZcDb::OpenMode mode);
    ZcDbObjectId currentSpaceId() const;

    // Adds an object that has no owner yet (owner = the database).
    Zcad::ErrorStatus addZcDbObject(ZcDbObjectId& id, ZcDbObject* obj);
    Zcad::ErrorStatus getZcDbObjectId(ZcDbObjectId& id, bool createIfNotFound, const ZcDbHandle& h,
                                      uint32_t reserved = 0);

    // Header values (also host variables of the same names).
    ZcGeVector3d ucsxdir() const;
    ZcGeVector3d ucsydir() const;
    ZcGePoint3d ucsorg() const;
    ZcGeVector3d pucsxdir() const { return ZcGeVector3d::kXAxis; }
    ZcGeVector3d pucsydir() const { return ZcGeVector3d::kYAxis; }
    double celtscale() const;
    Zcad::ErrorStatus setCeltscale(double s);
    int16_t insunits() const;
    Zcad::ErrorStatus setInsunits(int16_t u);
    ZcGePoint2d limmin() const;
    ZcGePoint2d limmax() const;
    Zcad::ErrorStatus setLimmin(const ZcGePoint2d& p);
    Zcad::ErrorStatus setLimmax(const ZcGePoint2d& p);
    ZcGePoint3d extmin() const;
    ZcGePoint3d extmax() const;
    double textsize() const;
    Zcad::ErrorStatus setTextsize(double s);
    ZcDbObjectId textstyle() const;
    ZcDbObjectId clayer() const;
    Zcad::ErrorStatus setClayer(ZcDbObjectId layer);
    bool tilemode() const;
    // Point display mode (PDMODE: 0 to 4, plus 32 and/or 64; others refused with eInvalidInput)
    // and size (PDSIZE: negative is relative to the view; any finite value).
    int16_t pdmode() const;
    Zcad::ErrorStatus setPdmode(int16_t mode);
    double pdsize() const;
    Zcad::ErrorStatus setPdsize(double size);
    // Recomputes EXTMIN/EXTMAX from model space.
    void updateExt(bool bExact = true);

    // DXF in and out. readDxfFile replaces nothing: use it on a database built without the
    // default drawing. dxfOut writes the whole drawing (see the file comment).
    Zcad::ErrorStatus readDxfFile(const wchar_t* fileName);
    Zcad::ErrorStatus dxfOut(const wchar_t* fileName, int precision = 16,
                             ZcDb::ZcDbDwgVersion ver = ZcDb::kDHL_CURRENT);
    const wchar_t* zwFileName() const;
    void zwSetFileName(const wchar_t* f);

    struct Impl; // host side
    Impl* zwImpl() const { return m_impl; }

  private:
    Impl* m_impl;
};

class ZcDbHostApplicationServices {
  public:
    ZcDbDatabase* workingDatabase() const;
    void setWorkingDatabase(ZcDbDatabase* db);
    virtual ~ZcDbHostApplicationServices() = default;
};
ZcDbHostApplicationServices* zcdbHostApplicationServices();

// Opens an object of the database by id. T must be a runtime class; an object of another
// class is refused with eNotThatKindOfClass (and stays closed).
Zcad::ErrorStatus zcdbOpenObject(ZcDbObject*& obj, ZcDbObjectId id, ZcDb::OpenMode mode,
                                 bool openErased = false);
template <class T>
Zcad::ErrorStatus zcdbOpenObject(T*& obj, ZcDbObjectId id, ZcDb::OpenMode mode,
                                 bool openErased = false) {
    ZcDbObject* o = nullptr;
    obj = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(o, id, mode, openErased);
    if (es != Zcad::eOk) return es;
    if (!o->isKindOf(T::desc())) {
        o->close();
        return Zcad::eNotThatKindOfClass;
    }
    obj = static_cast<T*>(o);
    return Zcad::eOk;
}
inline Zcad::ErrorStatus zcdbOpenZcDbEntity(ZcDbEntity*& ent, ZcDbObjectId id, ZcDb::OpenMode mode,
                                            bool openErased = false) {
    return zcdbOpenObject(ent, id, mode, openErased);
}

// ---- Transactions ------------------------------------------------------------------------
// The current document's transaction manager (ZcApDocument::transactionManager, zced.h).
// getObject opens an object for the top transaction and keeps it open until the outermost
// transaction ends; asking again for an object a transaction holds gives the same pointer (a
// write request upgrades a read open). endTransaction hands the top transaction's objects to
// the one below it, or closes them when it was the outermost. abortTransaction undoes what
// the top transaction changed of the objects it opened for write (entities get their groups
// and erase state back, other objects their erase state), erases the objects it was given by
// addNewlyCreatedDBRObject, and then hands on or closes as endTransaction does. The caller
// does not close objects obtained from a transaction. Without an active transaction getObject,
// endTransaction, abortTransaction and addNewlyCreatedDBRObject answer eNotApplicable.

class ZcTransaction : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcTransaction);
    Zcad::ErrorStatus getObject(ZcDbObject*& obj, ZcDbObjectId id, ZcDb::OpenMode mode,
                                bool openErased = false);
    int numOpenedObjects() const;
    struct Impl; // host side
    explicit ZcTransaction(Impl* impl) : m_impl(impl) {}
    ~ZcTransaction() override;
    Impl* zwImpl() const { return m_impl; }

  private:
    Impl* m_impl;
};

class ZcDbTransactionManager : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbTransactionManager);
    ZcDbTransactionManager();
    ~ZcDbTransactionManager() override;
    virtual ZcTransaction* startTransaction();
    virtual Zcad::ErrorStatus endTransaction();
    virtual Zcad::ErrorStatus abortTransaction();
    virtual int numActiveTransactions();
    virtual ZcTransaction* topTransaction();
    // Opens through the top transaction.
    virtual Zcad::ErrorStatus getObject(ZcDbObject*& obj, ZcDbObjectId id, ZcDb::OpenMode mode,
                                        bool openErased = false);
    // Hands an object the caller added to the database (and holds open for write) to the top
    // transaction: its end closes the object, its abort erases it. add false takes it back.
    virtual Zcad::ErrorStatus addNewlyCreatedDBRObject(ZcDbObject* obj, bool add = true);
    struct Impl; // host side

  private:
    Impl* m_impl;
};

// ---- Entity lists (C functions) ---------------------------------------------------------
// An entity list is a resbuf chain: (-1 . ename), (0 . type) as RTDXF0 when making, then
// DXF groups: strings RTSTR, reals RTREAL, 16-bit integers RTSHORT, points RT3DPOINT (codes
// 10-18 and 210), references RTENAME. POLYLINE (66 = 1) is made by a POLYLINE list, one
// list per VERTEX and a SEQEND list; the polyline joins the drawing with its SEQEND.

resbuf* zcutNewRb(int type);
int zcutRelRb(resbuf* rb);
// (type, value, type, value, ..., RTNONE): RTDXF0/RTSTR const wchar_t*, RTREAL/RTANG double,
// RTSHORT int, RTLONG int32, RTPOINT/RT3DPOINT const double*, RTENAME/RTPICKS int64_t*,
// groups 0..1071 as in entity lists (type = group code). Null on a bad type.
resbuf* zcutBuildList(int type, ...);

int zcdbEntMake(const resbuf* list);
int zcdbEntMakeX(const resbuf* list, zds_name result);
// The list of any object of the drawing: entities, table records (a line type's elements,
// a style's values) and the objects the host keeps as the drawing gave them.
resbuf* zcdbEntGet(const zds_name ent);
// The entity list followed by the extended data of the applications named in apps (RTSTR
// names, "*" and "?" as wild cards; null: none): (-3), then for each application (1001 .
// name) and its groups. zcdbEntMake and zcdbEntMod take such a tail too.
resbuf* zcdbEntGetX(const zds_name ent, const resbuf* apps);
int zcdbEntMod(const resbuf* list);
int zcdbEntUpd(const zds_name ent);
int zcdbEntDel(const zds_name ent); // erases, or un-erases an erased entity
int zcdbEntLast(zds_name result);
// The first entity of model space (ent null) or the one after ent; the vertices or
// attributes and the SEQEND of a complex entity follow it. In a block's definition the walk
// ends at the block's end marker (ENDBLK), whose next is RTERROR; in model space RTERROR comes
// after the last entity.
int zcdbEntNext(const zds_name ent, zds_name result);
Zcad::ErrorStatus zcdbGetZdsName(zds_name result, ZcDbObjectId id);
Zcad::ErrorStatus zcdbGetObjectId(ZcDbObjectId& id, const zds_name ent);
// Registers an application name for extended data (APPID); RTNORM when it is registered
// afterwards (also when it was), RTERROR for an empty or invalid name.
int zcdbRegApp(const wchar_t* appName);
// Symbol table look-ups: "LAYER", "LTYPE", "STYLE", "DIMSTYLE", "BLOCK" and the tables the
// host keeps as the drawing gave them ("VPORT", "VIEW", "UCS", "APPID"). The list: (0 . TYPE),
// (2 . name), (70 . flags) and the record's groups (references as entity names, angles in
// radians); a BLOCK's also (10 . base point) and (-2 . its first entity) when it has one.
// Table walks (zcdbTblNext) skip the layout blocks; zcdbTblSearch with setnext makes the next
// zcdbTblNext answer the record after the one found.
resbuf* zcdbTblSearch(const wchar_t* table, const wchar_t* name, int setnext);
resbuf* zcdbTblNext(const wchar_t* table, int rewind);
int zcdbTblObjName(const wchar_t* table, const wchar_t* name, zds_name result);
// Intersection of the lines p1-p2 and p3-p4 (teston: within both segments); RTNORM or RTERROR.
int zcdbInters(const zds_point p1, const zds_point p2, const zds_point p3, const zds_point p4,
               int teston, zds_point result);
// Prints the text on the command line (the host's failure report of a LISP-called function).
void zcdbFail(const wchar_t* text);

// The further entity kinds (block references and attributes, ellipses, hatches, ...).
#include "zcdbents.h"
