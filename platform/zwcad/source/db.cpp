// db.cpp - the object model of the drawing database: handles and ids, opening and closing with
// the host's refusals, erasing, transient and persistent reactors, extension dictionaries,
// dictionaries, symbol tables, the sort-entities table, the database itself and the host
// application services.
//
// Every object added to a database gets a slot (handle, open state, erased flag) that the
// database owns together with the object. Adding an object leaves it open for write, as the
// host does: the caller closes it.
#include "zwsys_internal.h"
#include "zwstate.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <utility>

// ---- Handles and ids -------------------------------------------------------------------------

ZcDbHandle::ZcDbHandle(const wchar_t* hex) {
    // Reads the digits from the left, four bits each: "1F" gives 1, then 1 * 16 + 15 = 31. A null
    // or empty text gives 0, the same value as a text that cannot be read.
    m_value = 0;
    for (const wchar_t* p = hex; p && *p; p++) {
        int d = std::iswdigit(static_cast<wint_t>(*p)) ? *p - L'0'
                : (*p >= L'a' && *p <= L'f')           ? *p - L'a' + 10
                : (*p >= L'A' && *p <= L'F')           ? *p - L'A' + 10
                                                       : -1;
        // With any of the top four bits set, another shift would lose a digit. Sixteen significant
        // digits therefore fit and a seventeenth turns the whole handle into 0; leading zeros do
        // no harm.
        if (d < 0 || m_value >> 60) {
            m_value = 0;
            return;
        }
        m_value = m_value << 4 | static_cast<uint64_t>(d);
    }
}

void ZcDbHandle::getIntoAsciiBuffer(wchar_t* buf, size_t size) const {
    // Upper case without leading zeros, so 255 is written as FF. Without a buffer nothing is
    // written.
    if (buf && size) swprintf(buf, size, L"%llX", static_cast<unsigned long long>(m_value));
}

const ZcDbObjectId ZcDbObjectId::kNull;

bool ZcDbObjectId::isValid() const {
    // An erased object still counts as valid, since its slot keeps the object. The id stops being
    // valid when the object itself is deleted.
    return m_slot && m_slot->obj;
}
bool ZcDbObjectId::isErased() const {
    return m_slot && m_slot->erased;
}
ZcDbHandle ZcDbObjectId::handle() const {
    return ZcDbHandle(m_slot ? m_slot->handle : 0);
}
ZcDbDatabase* ZcDbObjectId::database() const {
    return m_slot ? m_slot->db : nullptr;
}

ZcDbSlot* zwSlotOf(const ZcDbObject* o) {
    return o ? o->zwSlot() : nullptr;
}

// ---- Filer -------------------------------------------------------------------------------------

ZCRX_DEFINE_MEMBERS(ZcDbDwgFiler, ZcRxObject)

Zcad::ErrorStatus ZcDbDwgFiler::writeInt16(int16_t v) {
    // The filer keeps one list of doubles for values of every type, so reads must follow the order
    // of the writes; nothing records which type an item had.
    m_items.push_back(v);
    return m_status;
}
Zcad::ErrorStatus ZcDbDwgFiler::writeInt32(int32_t v) {
    m_items.push_back(v);
    return m_status;
}
Zcad::ErrorStatus ZcDbDwgFiler::writeDouble(double v) {
    m_items.push_back(v);
    return m_status;
}
Zcad::ErrorStatus ZcDbDwgFiler::writeString(const wchar_t* s) {
    // Just the length goes into the list, with 0 for null; the characters are not kept.
    m_items.push_back(s ? static_cast<double>(wcslen(s)) : 0);
    return m_status;
}
Zcad::ErrorStatus ZcDbDwgFiler::writeHardOwnershipId(const ZcDbObjectId& id) {
    m_items.push_back(static_cast<double>(id.handle().value()));
    return m_status;
}
Zcad::ErrorStatus ZcDbDwgFiler::readInt16(int16_t* v) {
    double d = 0;
    // A failed read leaves d at 0, so the caller's variable becomes 0 along with the error status.
    Zcad::ErrorStatus es = readDouble(&d);
    *v = static_cast<int16_t>(d);
    return es;
}
Zcad::ErrorStatus ZcDbDwgFiler::readInt32(int32_t* v) {
    double d = 0;
    Zcad::ErrorStatus es = readDouble(&d);
    *v = static_cast<int32_t>(d);
    return es;
}
Zcad::ErrorStatus ZcDbDwgFiler::readDouble(double* v) {
    // The error is stored, not just returned: the writes hand back the same status, so they report
    // it from then on as well.
    if (m_read >= m_items.size()) return m_status = Zcad::eOutOfRange;
    *v = m_items[m_read++];
    return m_status;
}

// ---- Objects -----------------------------------------------------------------------------------

ZCRX_DEFINE_MEMBERS(ZcDbObject, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcDbObjectReactor, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcDbEntityReactor, ZcDbObjectReactor)

ZcDbObject::ZcDbObject() = default;

ZcDbObject::~ZcDbObject() {
    // The slot outlives the object, so ids that point to it stay readable and zcdbOpenObject()
    // answers ePermanentlyErased. The database's destructor clears obj itself beforehand, and then
    // this test is false.
    if (m_slot && m_slot->obj == this)
        m_slot->obj = nullptr; // deleted by a caller: the id no longer opens
    delete m_raw;
}

const ZcDbObject::Lists ZcDbObject::kNoLists;

void ZcDbObject::zwSetRaw(ZwRawRecord* raw) {
    // The object owns its raw record. Passing the record it already has must not delete it, hence
    // the comparison.
    if (raw != m_raw) delete m_raw;
    m_raw = raw;
}

ZCRX_DEFINE_MEMBERS(ZwRawObject, ZcDbObject)

// UTF-8's forms applied to any value a wchar_t holds up to 21 bits (lone surrogates too), so
// that unpacking gives back exactly the characters packed.
std::string zwPackText(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // The mask keeps 21 bits, the most a four-byte form can carry (3 in the first byte and 6 in
    // each of the other three).
    for (wchar_t wc : text)
        zwsysAppendUtf8(out, static_cast<uint32_t>(wc) & 0x1FFFFF);
    return out;
}

std::wstring zwUnpackText(std::string_view packed) {
    std::wstring out;
    zwUnpackTextInto(out, packed);
    return out;
}

void zwUnpackTextInto(std::wstring& out, std::string_view packed) {
    out.clear();
    // Each character takes at least one byte, so the byte count is enough room for the text.
    out.reserve(packed.size());
    for (size_t i = 0; i < packed.size();) {
        auto c = static_cast<unsigned char>(packed[i++]);
        // The first byte tells how many more follow, and the shifted mask keeps its payload bits.
        // For C3 A9 one byte follows: C3 gives 3, and 3 * 64 + 29 hex is E9. The loop also stops
        // at the end of the data, so a cut-off sequence does not read past it.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t v = extra ? c & (0x3F >> extra) : c;
        for (int k = 0; k < extra && i < packed.size(); k++)
            v = v << 6 | (static_cast<unsigned char>(packed[i++]) & 0x3F);
        out += static_cast<wchar_t>(v);
    }
}

ZwRawRecord& ZwRawRecord::operator=(const ZwRawRecord& o) {
    // Without this test the reset below would free the very bytes that are to be copied.
    if (this == &o) return *this;
    type = o.type;
    // A record holds its groups either as packed bytes or as a list; both are copied in depth, so
    // the two records share nothing.
    m_packed.reset(o.m_size ? new char[o.m_size] : nullptr);
    if (o.m_size) std::memcpy(m_packed.get(), o.m_packed.get(), o.m_size);
    m_size = o.m_size;
    m_list.reset(o.m_list ? new std::vector<ZwRawGroup>(*o.m_list) : nullptr);
    return *this;
}

const std::vector<ZwRawGroup>& ZwRawRecord::groups() const {
    if (!m_list) {
        // The first call turns the packed bytes into a list, even on a const record. The list is
        // complete before the bytes are let go, since forEach() reads them. Pointers into the
        // packed bytes are dead after this call.
        auto list = std::make_unique<std::vector<ZwRawGroup>>();
        forEach([&](const ZwRawView& v) { list->emplace_back(v.code, ZwPacked(v.packed)); });
        m_list = std::move(list);
        m_packed.reset(); // the list holds the groups from now on
        m_size = 0;
    }
    return *m_list;
}

std::vector<ZwRawGroup>& ZwRawRecord::groups() {
    // Goes through the const overload, which does the unpacking; std::as_const keeps this from
    // calling itself. The cast is possible because the list itself is not a const object.
    return const_cast<std::vector<ZwRawGroup>&>(std::as_const(*this).groups());
}

void ZwRawRecord::setPacked(std::string_view bytes) {
    // The size is kept in 32 bits, so a longer block is refused before the old contents are
    // dropped.
    if (bytes.size() > UINT32_MAX) throw std::length_error("ZwRawRecord");
    m_list.reset();
    m_packed.reset(bytes.empty() ? nullptr : new char[bytes.size()]);
    if (!bytes.empty()) std::memcpy(m_packed.get(), bytes.data(), bytes.size());
    m_size = static_cast<uint32_t>(bytes.size());
}

void ZwRawRecord::pack(std::string& bytes, int code, std::string_view value) {
    // The layout is a two-byte code, the length, the value and a zero byte that the length does
    // not count. A value of 3 bytes takes 2 + 1 + 3 + 1 = 7.
    int16_t c = static_cast<int16_t>(code); // group codes and the placeholders fit
    bytes.append(reinterpret_cast<const char*>(&c), 2);
    if (value.size() < 0xFF) {
        bytes += static_cast<char>(value.size());
    } else {
        // A length byte of FF announces a four-byte length, which is why 255 itself already takes
        // this form. A value of 300 bytes takes 2 + 1 + 4 + 300 + 1 = 308.
        if (value.size() > UINT32_MAX) throw std::length_error("ZwRawRecord");
        uint32_t n = static_cast<uint32_t>(value.size());
        bytes += static_cast<char>(0xFF);
        bytes.append(reinterpret_cast<const char*>(&n), 4);
    }
    bytes.append(value);
    bytes += '\0';
}

ZwRawGroup::ZwRawGroup(int c, const std::wstring& text) : code(c), packed(zwPackText(text)) {}

std::wstring ZwRawGroup::text() const {
    return zwUnpackText(packed);
}

ZcDbObjectId ZcDbObject::objectId() const {
    return ZcDbObjectId(m_slot);
}
ZcDbDatabase* ZcDbObject::database() const {
    return m_slot ? m_slot->db : nullptr;
}

Zcad::ErrorStatus ZcDbObject::setOwnerId(ZcDbObjectId owner) {
    // Records the id and nothing more: the owner's own list of entries or records is not touched.
    m_owner = owner;
    return Zcad::eOk;
}

bool ZcDbObject::isReadEnabled() const {
    // An object outside a database has no slot and may be used freely. Within one, any kind of
    // open allows reading, for write and for notify included.
    return !m_slot || m_slot->readers > 0 || m_slot->writer || m_slot->notify;
}
bool ZcDbObject::isWriteEnabled() const {
    return !m_slot || m_slot->writer;
}
bool ZcDbObject::isNotifyEnabled() const {
    return !m_slot || m_slot->notify;
}
bool ZcDbObject::isErased() const {
    return m_slot && m_slot->erased;
}

void ZcDbObject::assertReadEnabled() const {
    // The assert methods end in zcrx_abort() and not in a status, so code that wants to refuse
    // politely asks isReadEnabled() or isWriteEnabled() first.
    if (!isReadEnabled()) zcrx_abort(L"assertReadEnabled: object %ls is not open", isA()->name());
}
void ZcDbObject::assertWriteEnabled(bool, bool) {
    if (!isWriteEnabled())
        zcrx_abort(L"assertWriteEnabled: object %ls is not open for write", isA()->name());
    // Sets the marks that close() and downgradeOpen() go by when they decide whether to send a
    // modified notification. An object without a slot gets just the modified flag.
    m_modified = true;
    if (!m_slot) return;
    m_slot->wroteSinceOpen = true;
    m_slot->graphicsSinceOpen = true;
    // An entity's groups before the first change of this open, for cancel(). Setters ask
    // before they change anything.
    if (!m_slot->undo && m_slot->writer)
        if (auto* e = ZcDbEntity::cast(this)) {
            m_slot->undo = std::make_unique<ZwGroupList>();
            e->zwCommonOut(*m_slot->undo);
            e->zwGroupsOut(*m_slot->undo);
        }
}
void ZcDbObject::assertNotifyEnabled() const {
    // An open for write is accepted too, although isNotifyEnabled() alone says no to it.
    if (!isNotifyEnabled() && !isWriteEnabled())
        zcrx_abort(L"assertNotifyEnabled: object %ls is not open for notify", isA()->name());
}

// Delivers one notification to the transient reactors and, opened for notify, the persistent
// reactor objects. kind: 0 modified (modifiedGraphics too for an entity when graphics), 1
// erased, 2 unerased, 3 goodbye, 4 closed, 5 cancelled (transient reactors only).
static void notifyReactors(ZcDbObject* obj, int kind, bool graphics = true) {
    // The loop runs over a copy, so a reactor that adds or removes reactors during its call does
    // not disturb it.
    ZcArray<ZcDbObjectReactor*> transient = obj->zwTransient(); // reactors may remove themselves
    ZcDbObjectId id = obj->objectId();
    for (ZcDbObjectReactor* r : transient) {
        switch (kind) {
        case 0:
            r->modified(obj);
            if (ZcDbEntity* e = ZcDbEntity::cast(obj); e && graphics) r->modifiedGraphics(e);
            break;
        case 1:
            r->erased(obj, true);
            break;
        case 2:
            r->erased(obj, false);
            break;
        case 3:
            r->goodbye(obj);
            break;
        case 5:
            r->cancelled(obj);
            break;
        default:
            r->objectClosed(id);
            break;
        }
    }
    if (kind == 3 || kind == 5) return; // goodbye: the reactor objects go away too
    // Copied for the same reason as the transient list. Below, ids whose object is deleted or
    // erased are passed over, and so is the object itself.
    ZcDbObjectIdArray persistent = *obj->reactors();
    for (const ZcDbObjectId& rid : persistent) {
        ZcDbSlot* s = rid.slot();
        if (!s || !s->obj || s->erased || s->obj == obj) continue;
        // The reactor object counts as open for notify during its callback. The former flag is put
        // back afterwards, so a caller who had opened it for notify still has it open.
        bool wasNotify = s->notify;
        s->notify = true;
        switch (kind) {
        case 0:
            s->obj->modified(obj);
            break;
        case 1:
            s->obj->erased(obj, true);
            break;
        case 2:
            s->obj->erased(obj, false);
            break;
        default:
            s->obj->objectClosed(id);
            break;
        }
        s->notify = wasNotify;
    }
}

void zwDbNotifyClosed(ZcDbObject* obj, bool wrote) {
    ZcDbSlot* s = obj->zwSlot();
    // Sends the notifications of a close without touching the open state; the caller has to have
    // dealt with that. An object without a slot is reported with its graphics changed.
    if (wrote) notifyReactors(obj, 0, !s || s->graphicsSinceOpen);
    notifyReactors(obj, 4);
}

// The state an open for write starts from (what cancel() goes back to).
static void beginWrite(ZcDbSlot* s) {
    s->writer = true;
    s->wroteSinceOpen = s->graphicsSinceOpen = false;
    // Both values are noted before any change, because cancel() compares against the first and
    // restores the second. The old snapshot goes, so that the next one belongs to this open.
    s->erasedAtOpen = s->erased;
    s->modifiedAtOpen = s->obj && s->obj->isModified();
    s->undo.reset();
    s->dropped.reset();
}

// Ends an open for write; the object's state for cancel() is let go.
static void endWrite(ZcDbSlot* s) {
    // Clears the marks as well, so callers that still need to know whether something was written
    // copy them first.
    s->writer = false;
    s->wroteSinceOpen = s->graphicsSinceOpen = false;
    s->undo.reset();
    s->dropped.reset();
}

Zcad::ErrorStatus ZcDbObject::close() {
    ZcDbSlot* s = m_slot;
    if (!s) return Zcad::eOk; // not in a database: the caller deletes it
    if (s->writer) {
        // Copied because endWrite() clears them. The open ends before the reactors are called, so
        // they find the object closed and may open it themselves.
        bool wrote = s->wroteSinceOpen, graphics = s->graphicsSinceOpen;
        endWrite(s);
        if (wrote)
            if (ZwHost* h = zwHostOrNull())
                for (auto& d : h->docs)
                    if (d->db.get() == s->db) d->modified = true;
        // Reactors hear of the change first and of the closing second.
        if (wrote) notifyReactors(this, 0, graphics);
        notifyReactors(this, 4);
        return Zcad::eOk;
    }
    if (s->readers > 0) {
        // With several readers just the last close is announced, and not while the object is still
        // open for notify.
        s->readers--;
        if (s->readers == 0 && !s->notify) notifyReactors(this, 4);
        return Zcad::eOk;
    }
    if (s->notify) {
        // Giving up an open for notify sends nothing.
        s->notify = false;
        return Zcad::eOk;
    }
    return Zcad::eNotOpenForRead;
}

Zcad::ErrorStatus ZcDbObject::cancel() {
    ZcDbSlot* s = m_slot;
    // An object that is not open for write has nothing to undo, so this is an ordinary close.
    if (!s || !s->writer) return close();
    if (s->undo) {
        // The cast holds because assertWriteEnabled() makes a snapshot for entities alone. The
        // common groups go back before the entity's own, in the order they were written.
        auto* e = static_cast<ZcDbEntity*>(this);
        e->zwCommonIn(*s->undo);
        e->zwGroupsIn(*s->undo);
    }
    if (s->erased != s->erasedAtOpen) {
        s->erased = s->erasedAtOpen;
        if (s->dropped) // the entry the erase dropped from its dictionary
            if (ZcDbSlot* ds = s->dropped->dictionary.slot(); ds && ds->obj)
                if (auto* d = ZcDbDictionary::cast(ds->obj)) {
                    auto& es = d->zwEntries();
                    // The dictionary may have shrunk since the erase, so the old place is capped
                    // at its end: an entry from place 5 goes to place 3 when three entries are
                    // left.
                    size_t at = std::min(s->dropped->index, es.size());
                    es.insert(es.begin() + static_cast<long>(at),
                              {s->dropped->key, objectId(), s->dropped->code});
                }
        zwOnErase(s->erased);
    }
    m_modified = s->modifiedAtOpen;
    endWrite(s);
    // Cancelled is sent in place of modified, and closed follows it. The persistent reactors hear
    // just the closing.
    notifyReactors(this, 5);
    notifyReactors(this, 4);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbObject::upgradeOpen() {
    if (!m_slot) return Zcad::eOk;
    if (m_slot->writer) return Zcad::eWasOpenedForWrite;
    // The one reader must be the caller. With two readers the upgrade is refused, since the other
    // would see the object change while reading it.
    if (m_slot->readers != 1)
        return m_slot->readers == 0 ? Zcad::eNotOpenForRead : Zcad::eWasOpenedForRead;
    // The read open turns into the write open and is not kept beside it, so one close() still ends
    // it.
    m_slot->readers = 0;
    beginWrite(m_slot);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbObject::downgradeOpen() {
    if (!m_slot) return Zcad::eOk;
    if (!m_slot->writer) return Zcad::eNotOpenForWrite;
    bool wrote = m_slot->wroteSinceOpen, graphics = m_slot->graphicsSinceOpen;
    endWrite(m_slot);
    // Reactors are told of the change now but not of a closing, as the object stays open. The
    // marks are cleared, so the later close() does not report the same change again.
    if (wrote) notifyReactors(this, 0, graphics);
    m_slot->readers = 1;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbObject::erase(bool erasing) {
    if (!m_slot) return Zcad::eNotInDatabase;
    // An object outside a database has been turned away already, and for the rest a status is
    // returned where assertWriteEnabled() would abort.
    if (!m_slot->writer) return Zcad::eNotOpenForWrite;
    if (m_slot->erased == erasing) return erasing ? Zcad::eWasErased : Zcad::eWasNotErased;
    // The object stays in its slot; the flag alone makes zcdbOpenObject() refuse it unless erased
    // objects are asked for. Setting the marks directly takes no snapshot of an entity, and
    // cancel() goes back by erasedAtOpen.
    m_slot->erased = erasing;
    m_slot->wroteSinceOpen = true;
    m_modified = true;
    // A dictionary drops the entries of objects erased from it.
    if (erasing)
        if (ZcDbSlot* os = m_owner.slot())
            if (ZcDbDictionary* d = ZcDbDictionary::cast(os->obj)) {
                auto& es = d->zwEntries();
                for (size_t i = 0; i < es.size(); i++)
                    if (es[i].id == objectId()) {
                        // Dictionary, place, key and code are kept in the slot, so that cancel()
                        // can put the entry back where it was.
                        m_slot->dropped = std::make_unique<ZcDbSlot::DroppedEntry>(
                            ZcDbSlot::DroppedEntry{d->objectId(), i, es[i].key, es[i].code});
                        es.erase(es.begin() + static_cast<long>(i));
                        // The dictionary is changed here without being open, so its modified flag
                        // is set directly and no open rule is asked.
                        d->zwSetModified(true);
                        break;
                    }
            }
    zwOnErase(erasing);
    // Sent at once, while the object is still open for write; the modified and closed
    // notifications follow at close().
    notifyReactors(this, erasing ? 1 : 2);
    return Zcad::eOk;
}

void ZcDbObject::addReactor(ZcDbObjectReactor* r) const {
    // Null and a reactor already present are ignored. The method is const and asks for no open,
    // because transient reactors are not part of the object's data.
    if (r && !lists().transient.contains(r)) lists().transient.append(r);
}
void ZcDbObject::removeReactor(ZcDbObjectReactor* r) const {
    // An object without lists has no reactors, so there is nothing to remove.
    if (m_lists) m_lists->transient.remove(r);
}

Zcad::ErrorStatus ZcDbObject::addPersistentReactor(ZcDbObjectId id) {
    if (id.isNull()) return Zcad::eNullObjectId;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    assertWriteEnabled(); // the reactor list is part of the object
    if (!lists().persistent.contains(id)) lists().persistent.append(id);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbObject::removePersistentReactor(ZcDbObjectId id) {
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    assertWriteEnabled();
    return m_lists && m_lists->persistent.remove(id) ? Zcad::eOk : Zcad::eKeyNotFound;
}

Zcad::ErrorStatus ZcDbObject::createExtensionDictionary() {
    if (!m_slot) return Zcad::eNotInDatabase;
    if (!m_slot->writer) return Zcad::eNotOpenForWrite;
    // An earlier dictionary that was deleted or erased does not count, and a new one takes its
    // place.
    if (!m_extDict.isNull() && m_extDict.isValid() && !m_extDict.isErased())
        return Zcad::eAlreadyInDb;
    auto* d = new ZcDbDictionary;
    ZcDbObjectId id;
    if (Zcad::ErrorStatus es = m_slot->db->addZcDbObject(id, d); es != Zcad::eOk) {
        // An object that could not be added has no owner in the database, so it is deleted here.
        delete d;
        return es;
    }
    d->setOwnerId(objectId());
    // Adding left the dictionary open for write. Callers find it closed and open it through the
    // id.
    d->close();
    m_extDict = id;
    m_slot->wroteSinceOpen = true;
    m_modified = true;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbObject::releaseExtensionDictionary() {
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    if (m_extDict.isNull()) return Zcad::eKeyNotFound;
    ZcDbDictionary* d = nullptr;
    // Just a dictionary that opens is looked into and erased; an id that does not open is
    // forgotten below.
    if (zcdbOpenObject(d, m_extDict, ZcDb::kForWrite) == Zcad::eOk) {
        if (d->numEntries() > 0) {
            d->close();
            return Zcad::eInvalidInput; // the host keeps a dictionary that is not empty
        }
        d->erase();
        d->close();
    }
    m_extDict.setNull();
    return Zcad::eOk;
}

// ---- Extended data
// -------------------------------------------------------------------------------

// The applications of a list of extended data, each with its groups (its 1001 group first).
static std::vector<ZwGroupList> xdataApps(const ZwGroupList& g) {
    std::vector<ZwGroupList> apps;
    for (const ZwGroup& x : g) {
        // Each 1001 group starts a new application, and groups ahead of the first one are dropped.
        // The list 1001 A, 1000 x, 1001 B gives two lists, of two groups and one.
        if (x.code == 1001) apps.emplace_back();
        if (!apps.empty()) apps.back().push_back(x);
    }
    return apps;
}

resbuf* ZcDbObject::xData(const wchar_t* regappName) const {
    ZwGroupList out;
    // The name is a wildcard pattern, and null asks for all applications. When nothing matches the
    // result is null, not an empty chain.
    std::wstring want = regappName ? regappName : L"*";
    for (const ZwGroupList& app : xdataApps(zwXdata()))
        if (zwWildMatch(want, app[0].text)) out.insert(out.end(), app.begin(), app.end());
    return out.empty() ? nullptr : zwGroupsToResbuf(out);
}

Zcad::ErrorStatus ZcDbObject::setXData(const resbuf* xdata) {
    ZwGroupList g;
    if (!xdata || !zwResbufToGroups(xdata, g)) return Zcad::eInvalidInput;
    return zwSetXdata(g);
}

// Checks the whole list before anything changes (see setXData).
Zcad::ErrorStatus ZcDbObject::zwSetXdata(const ZwGroupList& g) {
    if (g.empty() || g[0].code != 1001) return Zcad::eInvalidInput;
    for (const ZwGroupList& app : xdataApps(g)) {
        if (app[0].kind != ZwGroup::kText || app[0].text.empty()) return Zcad::eInvalidInput;
        // Braces are counted per application. A closing brace that comes first is refused at once,
        // although the counts might balance at the end, and a group left open cannot run on into
        // the next application.
        int depth = 0;
        for (const ZwGroup& x : app) {
            if (x.code < 1000 || x.code > 1071) return Zcad::eInvalidInput;
            if ((x.kind == ZwGroup::kReal && !std::isfinite(x.real)) ||
                (x.kind == ZwGroup::kPoint &&
                 !(std::isfinite(x.point.x) && std::isfinite(x.point.y) &&
                   std::isfinite(x.point.z))))
                return Zcad::eInvalidInput;
            if (x.code == 1002) {
                if (x.text != L"{" && x.text != L"}") return Zcad::eInvalidInput;
                depth += x.text == L"{" ? 1 : -1;
                if (depth < 0) return Zcad::eInvalidInput;
            }
        }
        if (depth != 0) return Zcad::eInvalidInput;
        // Outside a database there is no list of registered applications, so the name is not
        // checked there.
        if (ZcDbDatabase* db = database(); db && !zwAppRegistered(db, app[0].text))
            return Zcad::eKeyNotFound;
    }
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    assertWriteEnabled();
    // Merges by application name, ignoring case: a named application is replaced in its place, a
    // new one goes to the end and the rest stay. With A and B present, a list of "a" alone and C
    // with data leaves B and C.
    std::vector<ZwGroupList> now = xdataApps(zwXdata());
    for (const ZwGroupList& app : xdataApps(g)) {
        auto same = [&](const ZwGroupList& a) { return zwIEquals(a[0].text, app[0].text); };
        auto it = std::find_if(now.begin(), now.end(), same);
        if (app.size() == 1) { // named alone: its data go
            if (it != now.end()) now.erase(it);
        } else if (it != now.end()) {
            *it = app;
        } else {
            now.push_back(app);
        }
    }
    // The merged list consists of copies, so clearing the stored groups first loses nothing.
    ZwGroupList& xdata = lists().xdata;
    xdata.clear();
    for (const ZwGroupList& app : now)
        xdata.insert(xdata.end(), app.begin(), app.end());
    m_xdataChanged = true;
    return Zcad::eOk;
}

// The extended data as a transform leaves it (moved: whether a group changed); false when a
// value would not be finite.
static bool movedXdata(const ZwGroupList& in, const ZcGeMatrix3d& m, ZwGroupList* out,
                       bool* moved) {
    *moved = false;
    // With a null out this is a trial run that just answers whether the transform can be done.
    if (out) *out = in;
    double scale = m.scale();
    for (size_t i = 0; i < in.size(); i++) {
        ZwGroup x = in[i];
        if (x.kind == ZwGroup::kPoint && x.code >= 1011 && x.code <= 1013) {
            // 1011 moves as a point and 1012 as a vector, which a translation leaves alone. Moved
            // by (5,0,0), a 1011 of (1,0,0) becomes (6,0,0) and a 1012 keeps its value.
            ZcGeVector3d v = x.point - ZcGePoint3d::kOrigin;
            if (x.code == 1011) {
                x.point.transformBy(m);
            } else if (x.code == 1012) {
                x.point = ZcGePoint3d::kOrigin + v.transformBy(m);
            } else { // turned and mirrored only: the length it had
                double length = v.length();
                v.transformBy(m);
                // A direction flattened to nothing by the transform keeps its old value, as it
                // cannot be made unit length. Otherwise (0,0,2) scaled by 3 comes out as (0,0,2)
                // again.
                if (!v.isZeroLength()) x.point = ZcGePoint3d::kOrigin + v.normal() * length;
            }
            if (!std::isfinite(x.point.x) || !std::isfinite(x.point.y) || !std::isfinite(x.point.z))
                return false;
        } else if (x.kind == ZwGroup::kReal && (x.code == 1041 || x.code == 1042)) {
            // 1041 and 1042 grow with the scale of the transform. Other reals, and points with
            // codes outside 1011 to 1013, stay as they are.
            x.real *= scale;
            if (!std::isfinite(x.real)) return false;
        } else {
            continue;
        }
        *moved = true;
        if (out) (*out)[i] = x;
    }
    return true;
}

bool ZcDbObject::zwXdataMovable(const ZcGeMatrix3d& m) const {
    bool moved = false;
    // The transformBy() methods of the curves ask this before they change their geometry, because
    // xDataTransformBy() comes last and would otherwise fail with the work half done.
    return movedXdata(zwXdata(), m, nullptr, &moved);
}

Zcad::ErrorStatus ZcDbObject::xDataTransformBy(const ZcGeMatrix3d& xform) {
    ZwGroupList g;
    bool moved = false;
    if (!movedXdata(zwXdata(), xform, &g, &moved)) return Zcad::eInvalidInput;
    // An object without groups that follow a transform needs no write access here.
    if (!moved) return Zcad::eOk;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    assertWriteEnabled();
    // The whole list was worked out in g, so the stored data change in one step or not at all.
    lists().xdata.swap(g);
    m_xdataChanged = true;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbObject::dwgInFields(ZcDbDwgFiler* filer) {
    assertWriteEnabled();
    return filer ? filer->filerStatus() : Zcad::eNullObjectPointer;
}

Zcad::ErrorStatus ZcDbObject::dwgOutFields(ZcDbDwgFiler* filer) const {
    // Asserted ahead of the null check, so an object that is not open aborts whatever filer is
    // passed.
    assertReadEnabled();
    if (!filer) return Zcad::eNullObjectPointer;
    filer->writeHardOwnershipId(m_owner);
    return filer->filerStatus();
}

Zcad::ErrorStatus ZcDbObject::decomposeForSave(ZcDb::ZcDbDwgVersion, ZcDbObject*& replaceObj,
                                               ZcDbObjectId& replaceId, bool& exchangeXData) {
    // The base class asks for no replacement when saving; the outputs are cleared so the caller
    // does not read old values.
    replaceObj = nullptr;
    replaceId.setNull();
    exchangeXData = false;
    return Zcad::eOk;
}

// Empty reactions for objects that serve as persistent reactors: a class overrides those it cares
// about.
void ZcDbObject::modified(const ZcDbObject*) {}
void ZcDbObject::erased(const ZcDbObject*, bool) {}
void ZcDbObject::goodbye(const ZcDbObject*) {}
void ZcDbObject::objectClosed(const ZcDbObjectId) {}

Zcad::ErrorStatus zcdbOpenObject(ZcDbObject*& obj, ZcDbObjectId id, ZcDb::OpenMode mode,
                                 bool openErased) {
    // Cleared first, so every refusal below leaves the caller with null and not with a pointer
    // from an earlier call.
    obj = nullptr;
    ZcDbSlot* s = id.slot();
    if (!s) return Zcad::eNullObjectId;
    if (!s->obj) return Zcad::ePermanentlyErased;
    if (s->erased && !openErased) return Zcad::eWasErased;
    switch (mode) {
    case ZcDb::kForRead:
        // Readers share an object with each other, up to 256 of them, and with an open for notify,
        // but not with a writer.
        if (s->writer) return Zcad::eWasOpenedForWrite;
        if (s->readers >= 256) return Zcad::eAtMaxReaders;
        s->readers++;
        break;
    case ZcDb::kForWrite:
        // Writing needs the object to itself: a writer, a reader or an open for notify each
        // refuses it, with a status of its own.
        if (s->writer) return Zcad::eWasOpenedForWrite;
        if (s->readers > 0) return Zcad::eWasOpenedForRead;
        if (s->notify) return Zcad::eWasOpenedForNotify;
        // The starting state is noted before the reactors hear of the open, so whatever they do
        // counts as part of it.
        beginWrite(s);
        for (ZcDbObjectReactor* r : s->obj->zwTransient())
            r->openedForModify(s->obj);
        break;
    case ZcDb::kForNotify:
        // Just a second open for notify is refused; an object being read or written can still be
        // opened this way.
        if (s->notify) return Zcad::eWasOpenedForNotify;
        s->notify = true;
        break;
    default:
        return Zcad::eInvalidOpenState;
    }
    obj = s->obj;
    return Zcad::eOk;
}

// ---- Dictionaries -------------------------------------------------------------------------------

struct ZcDbDictionary::Impl {
    std::vector<Entry> entries;
};

ZCRX_DEFINE_MEMBERS(ZcDbDictionary, ZcDbObject)

ZcDbDictionary::ZcDbDictionary() : m_impl(new Impl) {}
ZcDbDictionary::~ZcDbDictionary() {
    delete m_impl;
}

std::vector<ZcDbDictionary::Entry>& ZcDbDictionary::zwEntries() const {
    // Hands out the entries themselves without asking for an open. erase() and cancel() use this
    // to change a dictionary that their caller has not opened.
    return m_impl->entries;
}

static int findKey(const std::vector<ZcDbDictionary::Entry>& es, const wchar_t* key) {
    if (!key) return -1;
    // Keys are compared in upper case, so "Abc" finds "ABC". The search runs through the entries
    // in order, and a null key finds nothing.
    std::wstring k = zwUpper(key);
    for (size_t i = 0; i < es.size(); i++)
        if (zwUpper(es[i].key) == k) return static_cast<int>(i);
    return -1;
}

Zcad::ErrorStatus ZcDbDictionary::getAt(const wchar_t* key, ZcDbObjectId& id) const {
    assertReadEnabled();
    int i = findKey(m_impl->entries, key);
    if (i < 0) return Zcad::eKeyNotFound;
    id = m_impl->entries[static_cast<size_t>(i)].id;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbDictionary::getAt(const wchar_t* key, ZcDbObject*& obj,
                                        ZcDb::OpenMode mode) const {
    obj = nullptr;
    ZcDbObjectId id;
    // Nothing is opened when the key is missing; otherwise the rules of zcdbOpenObject() decide,
    // and the caller closes what it gets.
    Zcad::ErrorStatus es = getAt(key, id);
    return es == Zcad::eOk ? zcdbOpenObject(obj, id, mode) : es;
}

Zcad::ErrorStatus ZcDbDictionary::nameAt(ZcDbObjectId id, wchar_t*& name) const {
    name = nullptr;
    for (auto& e : m_impl->entries)
        if (e.id == id) {
            // The name is a copy made with new[], one character longer for the terminator, and
            // belongs to the caller. It stays null when the id has no entry.
            name = new wchar_t[e.key.size() + 1];
            wcscpy(name, e.key.c_str());
            return Zcad::eOk;
        }
    return Zcad::eKeyNotFound;
}

bool ZcDbDictionary::has(const wchar_t* key) const {
    return findKey(m_impl->entries, key) >= 0;
}

bool ZcDbDictionary::has(ZcDbObjectId id) const {
    for (auto& e : m_impl->entries)
        if (e.id == id) return true;
    return false;
}

int ZcDbDictionary::numEntries() const {
    return static_cast<int>(m_impl->entries.size());
}

Zcad::ErrorStatus ZcDbDictionary::remove(const wchar_t* key, ZcDbObjectId& returnId) {
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    int i = findKey(m_impl->entries, key);
    if (i < 0) return Zcad::eKeyNotFound;
    assertWriteEnabled();
    returnId = m_impl->entries[static_cast<size_t>(i)].id;
    m_impl->entries.erase(m_impl->entries.begin() + i);
    // The object is neither erased nor deleted: it stays in the database without an owner, and
    // returnId is the way to it.
    if (ZcDbSlot* s = returnId.slot(); s && s->obj) s->obj->zwSetOwnerDirect(ZcDbObjectId());
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbDictionary::remove(const wchar_t* key) {
    ZcDbObjectId id;
    return remove(key, id);
}

Zcad::ErrorStatus ZcDbDictionary::remove(ZcDbObjectId id) {
    for (auto& e : m_impl->entries)
        if (e.id == id) {
            // The key is copied because the entry that holds it is erased by the call below.
            std::wstring key = e.key;
            return remove(key.c_str());
        }
    return Zcad::eKeyNotFound;
}

bool ZcDbDictionary::setName(const wchar_t* oldName, const wchar_t* newName) {
    if (!isWriteEnabled() || !newName || !*newName) return false;
    int i = findKey(m_impl->entries, oldName);
    int j = findKey(m_impl->entries, newName);
    // A name in use by another entry is refused. The same entry may take it, so a change from
    // "abc" to "ABC" goes through.
    if (i < 0 || (j >= 0 && j != i)) return false;
    m_impl->entries[static_cast<size_t>(i)].key = newName;
    return true;
}

Zcad::ErrorStatus ZcDbDictionary::setAt(const wchar_t* key, ZcDbObject* value,
                                        ZcDbObjectId& retId) {
    if (!key || !*key) return Zcad::eInvalidKey;
    if (!value) return Zcad::eNullObjectPointer;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    if (!database()) return Zcad::eNoDatabase;
    // A value that is not in a database is added to this one and is left open for write, so the
    // caller has to close it. One that already has a slot just changes its owner.
    if (!value->zwSlot()) {
        Zcad::ErrorStatus es = database()->addZcDbObject(retId, value);
        if (es != Zcad::eOk) return es;
    } else {
        retId = value->objectId();
    }
    value->zwSetOwnerDirect(objectId());
    int i = findKey(m_impl->entries, key);
    if (i >= 0) {
        ZcDbObjectId old = m_impl->entries[static_cast<size_t>(i)].id;
        // The old entry goes before the object it named is erased. Setting the same object again
        // under its key must not erase it, hence the comparison of ids.
        m_impl->entries.erase(m_impl->entries.begin() + i);
        ZcDbObject* o = nullptr;
        if (old != retId && zcdbOpenObject(o, old, ZcDb::kForWrite) == Zcad::eOk) {
            o->erase();
            o->close();
        }
    }
    // A replaced key moves to the end of the dictionary and does not keep its former place.
    m_impl->entries.push_back({key, retId});
    assertWriteEnabled();
    return Zcad::eOk;
}

struct ZcDbDictionaryIterator::Impl {
    std::vector<ZcDbDictionary::Entry> entries;
    size_t pos = 0;
};

ZcDbDictionaryIterator* ZcDbDictionary::newIterator() const {
    return new ZcDbDictionaryIterator(this);
}

ZcDbDictionaryIterator::ZcDbDictionaryIterator(const ZcDbDictionary* d) : m_impl(new Impl) {
    // A copy of the entries, so the dictionary may be changed or closed during the walk; entries
    // added meanwhile are not seen.
    m_impl->entries = d->zwEntries();
}
ZcDbDictionaryIterator::~ZcDbDictionaryIterator() {
    delete m_impl;
}
const wchar_t* ZcDbDictionaryIterator::name() const {
    // The text belongs to the iterator's copy and is gone when the iterator is deleted.
    return done() ? nullptr : m_impl->entries[m_impl->pos].key.c_str();
}
ZcDbObjectId ZcDbDictionaryIterator::objectId() const {
    return done() ? ZcDbObjectId() : m_impl->entries[m_impl->pos].id;
}
Zcad::ErrorStatus ZcDbDictionaryIterator::getObject(ZcDbObject*& obj, ZcDb::OpenMode mode) {
    obj = nullptr;
    return done() ? Zcad::eInvalidIndex : zcdbOpenObject(obj, objectId(), mode);
}
bool ZcDbDictionaryIterator::done() const {
    return m_impl->pos >= m_impl->entries.size();
}
bool ZcDbDictionaryIterator::next() {
    // The iterator starts on the first entry, so test done() before calling this. At the end it
    // stays put, and further calls keep returning false.
    if (!done()) m_impl->pos++;
    return !done();
}

// ---- Symbol tables ----------------------------------------------------------------------------

ZCRX_DEFINE_MEMBERS(ZcDbSymbolTableRecord, ZcDbObject)
ZCRX_DEFINE_MEMBERS(ZcDbSymbolTable, ZcDbObject)
ZCRX_DEFINE_MEMBERS(ZcDbBlockTableRecord, ZcDbSymbolTableRecord)
ZCRX_DEFINE_MEMBERS(ZcDbBlockTable, ZcDbSymbolTable)
ZCRX_DEFINE_MEMBERS(ZcDbLayerTableRecord, ZcDbSymbolTableRecord)
ZCRX_DEFINE_MEMBERS(ZcDbLayerTable, ZcDbSymbolTable)
ZCRX_DEFINE_MEMBERS(ZcDbLinetypeTableRecord, ZcDbSymbolTableRecord)
ZCRX_DEFINE_MEMBERS(ZcDbLinetypeTable, ZcDbSymbolTable)
ZCRX_DEFINE_MEMBERS(ZcDbTextStyleTableRecord, ZcDbSymbolTableRecord)
ZCRX_DEFINE_MEMBERS(ZcDbTextStyleTable, ZcDbSymbolTable)
ZCRX_DEFINE_MEMBERS(ZcDbDimStyleTableRecord, ZcDbSymbolTableRecord)
ZCRX_DEFINE_MEMBERS(ZcDbDimStyleTable, ZcDbSymbolTable)
ZCRX_DEFINE_MEMBERS(ZcDbSortentsTable, ZcDbObject)

const ZcRxClass* ZcDbBlockTable::zwRecordClass() const {
    // Each table names the class of record it takes; ZcDbSymbolTable::add() turns others away by
    // it.
    return ZcDbBlockTableRecord::desc();
}
const ZcRxClass* ZcDbLayerTable::zwRecordClass() const {
    return ZcDbLayerTableRecord::desc();
}
const ZcRxClass* ZcDbLinetypeTable::zwRecordClass() const {
    return ZcDbLinetypeTableRecord::desc();
}
const ZcRxClass* ZcDbTextStyleTable::zwRecordClass() const {
    return ZcDbTextStyleTableRecord::desc();
}
const ZcRxClass* ZcDbDimStyleTable::zwRecordClass() const {
    return ZcDbDimStyleTableRecord::desc();
}

Zcad::ErrorStatus ZcDbSymbolTableRecord::getName(wchar_t*& name) const {
    // A copy made with new[], which the caller owns.
    name = new wchar_t[m_name.size() + 1];
    wcscpy(name, m_name.c_str());
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSymbolTableRecord::setName(const wchar_t* name) {
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    // A leading '*' marks the host's own records ("*Model_Space").
    if (!name || !*name || wcspbrk(name + (name[0] == L'*'), L"<>/\\\":;?*|,=`"))
        return Zcad::eInvalidInput;
    // A record in a table cannot take a name another record of the table has.
    if (ZcDbSlot* os = ownerId().slot())
        if (auto* t = ZcDbSymbolTable::cast(os->obj)) {
            ZcDbObjectId other;
            // Finding the record itself is no clash, so a change of case alone is allowed.
            if (t->getAt(name, other) == Zcad::eOk && other != objectId())
                return Zcad::eDuplicateRecordName;
        }
    m_name = name;
    // Tells the tables that their name index is out of date; without this, look-ups would still go
    // by the old name.
    ZcDbSymbolTable::zwNamesChanged();
    assertWriteEnabled();
    return Zcad::eOk;
}

// Bumped by every rename of a record that is in a table: the name indexes are rebuilt.
static uint64_t g_nameGeneration = 1;

void ZcDbSymbolTable::zwNamesChanged() {
    // One counter serves the tables of all databases, so a rename in one makes each of them
    // rebuild its index at its next look-up.
    g_nameGeneration++;
}

void ZcDbSymbolTableRecord::zwSetNameDirect(const std::wstring& name) {
    // Takes the name without looking at its characters or for duplicates. A record without an
    // owner is in no table's index, so it does not force a rebuild.
    m_name = name;
    if (!ownerId().isNull()) ZcDbSymbolTable::zwNamesChanged();
}

// The positions of the records of that (upper-case) name, oldest first; null when none.
// Records appended since the last look-up join the index; a rename rebuilds it.
const std::vector<int>* ZcDbSymbolTable::zwIndexed(const std::wstring& upperName) const {
    // The second test catches a record list that has become shorter, where the stored positions
    // would no longer fit.
    if (m_indexGeneration != g_nameGeneration || m_indexed > m_records.length()) {
        m_byName.clear();
        m_indexed = 0;
        m_indexGeneration = g_nameGeneration;
    }
    // Continues where the last look-up stopped, so adding many records one after another does not
    // index the whole table each time. A name maps to several positions because an erased record
    // and a live one can share it.
    for (; m_indexed < m_records.length(); m_indexed++) {
        ZcDbSlot* s = m_records[m_indexed].slot();
        if (s && s->obj)
            m_byName[zwUpper(static_cast<ZcDbSymbolTableRecord*>(s->obj)->zwName())].push_back(
                m_indexed);
    }
    auto it = m_byName.find(upperName);
    return it == m_byName.end() ? nullptr : &it->second;
}

Zcad::ErrorStatus ZcDbSymbolTable::getAt(const wchar_t* name, ZcDbObjectId& id,
                                         bool getErased) const {
    if (!name) return Zcad::eInvalidInput;
    if (!*name) return Zcad::eKeyNotFound; // records without a name are found by id only
    // Folded into a buffer kept between look-ups: a read asks once for every entity's layer.
    thread_local std::wstring upper;
    zwUpperInto(upper, name);
    const std::vector<int>* at = zwIndexed(upper);
    if (!at) return Zcad::eKeyNotFound;
    for (int i : *at) {
        const ZcDbObjectId& r = m_records[i];
        ZcDbSlot* s = r.slot();
        // Erased records stay in the index, so they are sorted out here. With an erased "A" at 0
        // and a live one at 3, the live one is returned unless erased records are asked for, and
        // then the first is.
        if (!s || !s->obj || (s->erased && !getErased)) continue;
        auto* rec = static_cast<ZcDbSymbolTableRecord*>(s->obj);
        if (zwIEquals(rec->zwName(), name)) {
            id = r;
            return Zcad::eOk;
        }
    }
    return Zcad::eKeyNotFound;
}

Zcad::ErrorStatus ZcDbSymbolTable::getAt(const wchar_t* name, ZcDbSymbolTableRecord*& rec,
                                         ZcDb::OpenMode mode, bool openErased) const {
    rec = nullptr;
    ZcDbObjectId id;
    // openErased counts twice: for finding an erased record and then for opening it.
    Zcad::ErrorStatus es = getAt(name, id, openErased);
    return es == Zcad::eOk ? zcdbOpenObject(rec, id, mode, openErased) : es;
}

Zcad::ErrorStatus ZcDbBlockTable::getAt(const wchar_t* name, ZcDbBlockTableRecord*& rec,
                                        ZcDb::OpenMode mode, bool openErased) const {
    rec = nullptr;
    ZcDbObjectId id;
    Zcad::ErrorStatus es = ZcDbSymbolTable::getAt(name, id, openErased);
    return es == Zcad::eOk ? zcdbOpenObject(rec, id, mode, openErased) : es;
}

bool ZcDbSymbolTable::has(const wchar_t* name) const {
    ZcDbObjectId id;
    return getAt(name, id) == Zcad::eOk;
}

bool ZcDbSymbolTable::has(ZcDbObjectId id) const {
    // Searches the list of ids and takes no note of whether the record is erased.
    return m_records.contains(id);
}

Zcad::ErrorStatus ZcDbSymbolTable::add(ZcDbObjectId& id, ZcDbSymbolTableRecord* rec) {
    if (!rec) return Zcad::eNullObjectPointer;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    if (!database()) return Zcad::eNoDatabase;
    // The checks run before the database is touched, so a refused record still belongs to the
    // caller and has no slot.
    if (rec->zwSlot()) return Zcad::eAlreadyInDb;
    if (!rec->isKindOf(zwRecordClass())) return Zcad::eWrongObjectType;
    if (!*rec->zwName()) return Zcad::eInvalidInput;
    if (has(rec->zwName())) return Zcad::eDuplicateRecordName;
    Zcad::ErrorStatus es = database()->addZcDbObject(id, rec);
    if (es != Zcad::eOk) return es;
    // From here the record finds its table through its owner, which setName() relies on to look
    // for duplicates. The record stays open for write until the caller closes it.
    rec->zwSetOwnerDirect(objectId());
    m_records.append(id);
    assertWriteEnabled();
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSymbolTable::add(ZcDbSymbolTableRecord* rec) {
    ZcDbObjectId id;
    return add(id, rec);
}

Zcad::ErrorStatus ZcDbSymbolTable::newIterator(ZcDbSymbolTableIterator*& it, bool,
                                               bool skipDeleted) const {
    it = new ZcDbSymbolTableIterator(this, skipDeleted);
    return Zcad::eOk;
}

static void skipErased(const ZcDbObjectIdArray& ids, int& pos, bool skip) {
    // Moves pos on to the next id that is not erased, or to the end of the list. Without skip it
    // stays where it is.
    while (skip && pos < ids.length() && ids[pos].isErased())
        pos++;
}

ZcDbSymbolTableIterator::ZcDbSymbolTableIterator(const ZcDbSymbolTable* t, bool skipDeleted)
    : m_ids(t->zwRecords()), m_skip(skipDeleted) {
    // The first record may be erased, so it is skipped here already; in a table of erased records
    // alone, done() is true from the start.
    skipErased(m_ids, m_pos, m_skip);
}
bool ZcDbSymbolTableIterator::done() const {
    return m_pos >= m_ids.length();
}
void ZcDbSymbolTableIterator::step(bool, bool) {
    m_pos++;
    // The erased flags are read at each step, so a record erased during the walk is passed over as
    // well.
    skipErased(m_ids, m_pos, m_skip);
}
Zcad::ErrorStatus ZcDbSymbolTableIterator::getRecordId(ZcDbObjectId& id) const {
    // Past the end the id is left as it was.
    if (done()) return Zcad::eInvalidIndex;
    id = m_ids[m_pos];
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbSymbolTableIterator::getRecord(ZcDbSymbolTableRecord*& rec,
                                                     ZcDb::OpenMode mode, bool openErased) const {
    rec = nullptr;
    return done() ? Zcad::eInvalidIndex : zcdbOpenObject(rec, m_ids[m_pos], mode, openErased);
}

// ---- Block table records ----------------------------------------------------------------------

Zcad::ErrorStatus ZcDbBlockTableRecord::appendZcDbEntity(ZcDbObjectId& id, ZcDbEntity* ent) {
    if (!ent) return Zcad::eNullEntityPointer;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    if (!database()) return Zcad::eNoDatabase;
    if (ent->zwSlot()) return Zcad::eAlreadyInDb;
    // Refused before the entity gets a slot, so it still belongs to the caller.
    if (!zwEntitySound(ent)) return Zcad::eInvalidInput; // a number that is not finite
    Zcad::ErrorStatus es = database()->addZcDbObject(id, ent);
    if (es != Zcad::eOk) return es;
    // The owner is set before the sub-objects are adopted and the id joins the block's list. The
    // database also notes it as its last entity. The entity remains open for write until the
    // caller closes it.
    ent->zwSetOwnerDirect(objectId());
    zwAdoptSubs(ent);
    m_entities.append(id);
    database()->zwImpl()->lastEntity = id;
    assertWriteEnabled();
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbBlockTableRecord::appendZcDbEntity(ZcDbEntity* ent) {
    ZcDbObjectId id;
    return appendZcDbEntity(id, ent);
}

// Model space, paper space and the paper space of every further layout (*Paper_Space0, ...).
bool ZcDbBlockTableRecord::isLayout() const {
    std::wstring name = zwName(), paper = ZCDB_PAPER_SPACE;
    if (zwIEquals(name, ZCDB_MODEL_SPACE) || zwIEquals(name, paper)) return true;
    // A longer name must have digits alone after the prefix: *Paper_Space12 is a layout and
    // *Paper_SpaceA is not. The length test also keeps the plain name, handled above, out of the
    // digit test.
    return name.size() > paper.size() && zwIEquals(name.substr(0, paper.size()), paper) &&
           std::all_of(name.begin() + static_cast<long>(paper.size()), name.end(),
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

Zcad::ErrorStatus ZcDbBlockTableRecord::newIterator(ZcDbBlockTableRecordIterator*& it, bool,
                                                    bool skipDeleted) const {
    it = new ZcDbBlockTableRecordIterator(this, skipDeleted);
    return Zcad::eOk;
}

ZcDbBlockTableRecordIterator::ZcDbBlockTableRecordIterator(const ZcDbBlockTableRecord* b,
                                                           bool skipDeleted)
    : m_ids(b->zwEntities()), m_skip(skipDeleted) {
    skipErased(m_ids, m_pos, m_skip);
}
bool ZcDbBlockTableRecordIterator::done() const {
    return m_pos >= m_ids.length();
}
void ZcDbBlockTableRecordIterator::step(bool, bool) {
    m_pos++;
    skipErased(m_ids, m_pos, m_skip);
}
Zcad::ErrorStatus ZcDbBlockTableRecordIterator::getEntityId(ZcDbObjectId& id) const {
    if (done()) return Zcad::eInvalidIndex;
    id = m_ids[m_pos];
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbBlockTableRecordIterator::getEntity(ZcDbEntity*& ent, ZcDb::OpenMode mode,
                                                          bool openErased) const {
    ent = nullptr;
    return done() ? Zcad::eInvalidIndex : zcdbOpenObject(ent, m_ids[m_pos], mode, openErased);
}

// ---- Layer, line type and text style records ---------------------------------------------------

Zcad::ErrorStatus ZcDbLayerTableRecord::setIsFrozen(bool f) {
    // The layer setters abort when the record is not open for write, so the status returned here
    // is eOk whenever the call comes back.
    assertWriteEnabled();
    m_frozen = f;
    return Zcad::eOk;
}
void ZcDbLayerTableRecord::setIsOff(bool o) {
    assertWriteEnabled();
    m_off = o;
}
void ZcDbLayerTableRecord::setVPDFLT(bool v) {
    assertWriteEnabled();
    m_vpdflt = v;
}
void ZcDbLayerTableRecord::setIsLocked(bool l) {
    assertWriteEnabled();
    m_locked = l;
}
void ZcDbLayerTableRecord::setColor(const ZcCmColor& c) {
    assertWriteEnabled();
    m_color = c.colorIndex();
    // Resets the value stored beside the index, so the index just set is not accompanied by one
    // from an earlier colour.
    m_rgb = -1;
}
int ZcDbLayerTableRecord::zwFlags() const {
    // Bits 1, 2 and 4 come from the three members and the rest are carried through unchanged. A
    // frozen and locked layer with 64 among its other flags gives 64 + 1 + 4 = 69, which
    // zwSetFlags() takes apart again. Whether the layer is off is not among these bits.
    return (m_otherFlags & ~7) | (m_frozen ? 1 : 0) | (m_vpdflt ? 2 : 0) | (m_locked ? 4 : 0);
}
void ZcDbLayerTableRecord::zwSetFlags(int flags) {
    m_frozen = flags & 1, m_vpdflt = flags & 2, m_locked = flags & 4;
    m_otherFlags = flags & ~7;
}
void ZcDbLayerTableRecord::setLinetypeObjectId(ZcDbObjectId id) {
    assertWriteEnabled();
    m_linetype = id;
}

// ---- Sort-entities table ------------------------------------------------------------------------

Zcad::ErrorStatus ZcDbSortentsTable::setBlockId(ZcDbObjectId id) {
    assertWriteEnabled();
    m_block = id;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSortentsTable::getFullDrawOrder(ZcDbObjectIdArray& ids) const {
    // Emptied first, so a table whose block cannot be found yields an empty list with the error.
    ids.removeAll();
    ZcDbSlot* bs = m_block.slot();
    auto* btr = bs ? ZcDbBlockTableRecord::cast(bs->obj) : nullptr;
    if (!btr) return Zcad::eInvalidInput;
    // Explicitly ordered entities keep their order; the others come in creation order, in
    // the slot of their creation relative to the ordered ones.
    std::vector<ZcDbObjectId> all;
    for (const ZcDbObjectId& e : btr->zwEntities())
        if (!e.isErased()) all.push_back(e);
    // Ids in the stored order that were erased, or that do not belong to the block, drop out here,
    // so the stored order may contain such ids.
    std::vector<ZcDbObjectId> ordered;
    for (const ZcDbObjectId& e : m_order)
        if (std::find(all.begin(), all.end(), e) != all.end()) ordered.push_back(e);
    // Each place held by an ordered entity takes the next one from the ordered list. With A, B, C,
    // D in the block and D, B ordered, the result is A, D, C, B.
    size_t k = 0;
    for (const ZcDbObjectId& e : all) {
        if (std::find(ordered.begin(), ordered.end(), e) != ordered.end())
            ids.append(ordered[k++]);
        else
            ids.append(e);
    }
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSortentsTable::moveToBottom(const ZcDbObjectIdArray& list) {
    assertWriteEnabled();
    ZcDbObjectIdArray full;
    if (Zcad::ErrorStatus es = getFullDrawOrder(full); es != Zcad::eOk) return es;
    // The list goes first in its own order and the rest keep theirs: moving C down in A, B, C, D
    // gives C, A, B, D. What is stored afterwards is a complete order of the block.
    ZcDbObjectIdArray out = list;
    for (const ZcDbObjectId& e : full)
        if (!list.contains(e)) out.append(e);
    m_order = out;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSortentsTable::moveToTop(const ZcDbObjectIdArray& list) {
    assertWriteEnabled();
    ZcDbObjectIdArray full;
    if (Zcad::ErrorStatus es = getFullDrawOrder(full); es != Zcad::eOk) return es;
    // The reverse of moveToBottom(): moving B up in A, B, C, D gives A, C, D, B.
    ZcDbObjectIdArray out;
    for (const ZcDbObjectId& e : full)
        if (!list.contains(e)) out.append(e);
    for (const ZcDbObjectId& e : list)
        out.append(e);
    m_order = out;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSortentsTable::setRelativeDrawOrder(const ZcDbObjectIdArray& list) {
    assertWriteEnabled();
    ZcDbObjectIdArray full;
    if (Zcad::ErrorStatus es = getFullDrawOrder(full); es != Zcad::eOk) return es;
    // One entity that is not in the block refuses the whole list, before the stored order changes.
    for (const ZcDbObjectId& e : list)
        if (!full.contains(e)) return Zcad::eInvalidInput;
    int k = 0;
    // The places the listed entities hold now are filled in the order of the list, and the others
    // do not move. In A, B, C, D the list D, B gives A, D, C, B.
    for (int i = 0; i < full.length(); i++)
        if (list.contains(full[i])) full[i] = list[k++];
    m_order = full;
    return Zcad::eOk;
}

// ---- Database -----------------------------------------------------------------------------------

ZCRX_DEFINE_MEMBERS(ZcDbDatabase, ZcRxObject)

// Handles never wrap: when the last one is taken nextHandle becomes 0 and no new object is
// added (null).
ZcDbSlot* zwDbAddWithHandle(ZcDbDatabase* db, ZcDbObject* obj, uint64_t handle) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    // Handle 0 asks for a new one, and a handle already in use gets a new one too, so the object
    // may end up with another handle than the one requested.
    if (handle == 0 || d->slots.count(handle)) {
        if (d->nextHandle == 0) return nullptr;
        handle = d->nextHandle;
    }
    if (handle == ~uint64_t{0})
        d->nextHandle = 0;
    else if (d->nextHandle != 0 && handle >= d->nextHandle)
        d->nextHandle = handle + 1;
    // Slots come from blocks that are not moved once made. Ids hold plain pointers to slots, so a
    // vector of slots that grew would leave them dangling.
    if (d->slotsFree == 0) {
        d->slotStore.push_back(std::make_unique<ZcDbSlot[]>(ZcDbDatabase::Impl::kSlotBlock));
        d->slotsFree = ZcDbDatabase::Impl::kSlotBlock;
    }
    // Counts up through the last block as slotsFree counts down: a new block hands out its slot 0
    // first.
    ZcDbSlot* s = &d->slotStore.back()[ZcDbDatabase::Impl::kSlotBlock - d->slotsFree--];
    s->handle = handle;
    s->seq = d->nextSeq++;
    s->db = db;
    s->obj = obj;
    // Open for write from the start, which is why code that adds an object has to close it.
    s->writer = true;
    obj->zwSetSlot(s);
    // The host knows the slots in use across databases; the database's destructor takes them out
    // again.
    if (ZwHost* h = zwHostOrNull()) h->liveSlots.insert(s);
    d->slots.emplace_hint(d->slots.end(), handle, s); // a file's handles mostly rise
    return s;
}

Zcad::ErrorStatus ZcDbDatabase::addZcDbObject(ZcDbObjectId& id, ZcDbObject* obj) {
    if (!obj) return Zcad::eNullObjectPointer;
    if (obj->zwSlot()) return Zcad::eAlreadyInDb;
    // Handle 0 lets the database choose. When this fails the object has no slot and still belongs
    // to the caller.
    ZcDbSlot* s = zwDbAddWithHandle(this, obj, 0);
    if (!s) return Zcad::eOutOfRange; // no handle left
    id = ZcDbObjectId(s);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbDatabase::getZcDbObjectId(ZcDbObjectId& id, bool, const ZcDbHandle& h,
                                                uint32_t) {
    auto it = m_impl->slots.find(h.value());
    if (it == m_impl->slots.end()) return Zcad::eKeyNotFound;
    // Looks in the map of slots alone, so the id of an erased object is found as well; opening it
    // is where that is refused.
    id = ZcDbObjectId(it->second);
    return Zcad::eOk;
}

template <class T> static ZcDbObjectId addOwned(ZcDbDatabase* db, T* obj, ZcDbObjectId owner) {
    ZcDbObjectId id;
    // Adding leaves the object open for write, so it is closed here once the owner is set; callers
    // go on with the id alone.
    db->addZcDbObject(id, obj);
    obj->zwSetOwnerDirect(owner);
    obj->close();
    return id;
}

template <class R> static ZcDbObjectId addRecord(ZcDbObjectId table, const wchar_t* name) {
    ZcDbSymbolTable* t = nullptr;
    // The table must be closed when this is called, since it is opened for write here and closed
    // again at the end.
    zcdbOpenObject(t, table, ZcDb::kForWrite);
    auto* r = new R;
    // The name comes before add(), which refuses a record without one.
    r->setName(name);
    ZcDbObjectId id;
    t->add(id, r);
    r->close();
    t->close();
    return id;
}

ZcDbDatabase::ZcDbDatabase(bool buildDefaultDrawing, bool) : m_impl(new Impl) {
    zwInitHeader(this);
    if (!buildDefaultDrawing) return;
    ZcDbObjectId none;
    // The order counts: handles are given out in the order objects are added, and the tables must
    // exist before addRecord() can open them.
    ZcDbObjectId nod = addOwned(this, new ZcDbDictionary, none);
    ZcDbObjectId bt = addOwned(this, new ZcDbBlockTable, none);
    ZcDbObjectId lt = addOwned(this, new ZcDbLayerTable, none);
    ZcDbObjectId ltt = addOwned(this, new ZcDbLinetypeTable, none);
    ZcDbObjectId st = addOwned(this, new ZcDbTextStyleTable, none);
    ZcDbObjectId dst = addOwned(this, new ZcDbDimStyleTable, none);
    m_impl->blockTable = bt;
    // zwDbSetDefaults() has no parameter for this table, so its id is stored here.
    m_impl->dimStyleTable = dst;
    ZcDbObjectId ms = addRecord<ZcDbBlockTableRecord>(bt, ZCDB_MODEL_SPACE);
    ZcDbObjectId ps = addRecord<ZcDbBlockTableRecord>(bt, ZCDB_PAPER_SPACE);
    for (const wchar_t* n : {L"ByBlock", L"ByLayer", L"Continuous"})
        addRecord<ZcDbLinetypeTableRecord>(ltt, n);
    ZcDbObjectId layer0 = addRecord<ZcDbLayerTableRecord>(lt, L"0");
    ZcDbObjectId standard = addRecord<ZcDbTextStyleTableRecord>(st, L"Standard");
    addRecord<ZcDbDimStyleTableRecord>(dst, L"Standard");
    zwDbSetDefaults(this, nod, bt, lt, ltt, st, ms, ps);
    ZcDbLayerTableRecord* l0 = nullptr;
    // The loop above does not keep the ids of the line types, so the one layer 0 needs is looked
    // up by name.
    ZcDbObjectId cont;
    ZcDbLinetypeTable* ltab = nullptr;
    zcdbOpenObject(ltab, ltt, ZcDb::kForRead);
    ltab->getAt(L"Continuous", cont);
    ltab->close();
    zcdbOpenObject(l0, layer0, ZcDb::kForWrite);
    l0->setLinetypeObjectId(cont);
    l0->close();
    ZcDbTextStyleTableRecord* s = nullptr;
    zcdbOpenObject(s, standard, ZcDb::kForWrite);
    s->setFileName(L"txt");
    s->close();
    zwDxfEnsureStructure(this);
    // Everything built above was marked modified along the way. Clearing the flags makes a new
    // drawing start out unchanged.
    for (auto& [h, slot] : m_impl->slots)
        if (slot->obj) slot->obj->zwSetModified(false);
}

void zwDbSetDefaults(ZcDbDatabase* db, ZcDbObjectId nod, ZcDbObjectId bt, ZcDbObjectId lt,
                     ZcDbObjectId ltt, ZcDbObjectId st, ZcDbObjectId ms, ZcDbObjectId ps) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    // Stores the ids that the database's getters hand out and open; nothing is opened or checked
    // here.
    d->nod = nod, d->blockTable = bt, d->layerTable = lt, d->linetypeTable = ltt;
    d->styleTable = st, d->modelSpace = ms, d->paperSpace = ps;
}

ZcDbDatabase::~ZcDbDatabase() {
    m_impl->destroying = true;
    // Goodbye goes out in a pass of its own, while all the objects still exist, so a reactor can
    // look at others. Deleting in the same pass would leave some gone already.
    for (auto& [h, s] : m_impl->slots)
        if (s->obj) notifyReactors(s->obj, 3);
    ZwHost* host = zwHostOrNull();
    for (auto& [h, s] : m_impl->slots) {
        if (host) host->liveSlots.erase(s);
        ZcDbObject* o = s->obj;
        // Cleared before the delete, so ids that point here read as invalid while the destructor
        // runs.
        s->obj = nullptr;
        delete o;
    }
    // The host must not keep a pointer to a database that is gone; workingDatabase() then falls
    // back to the current one.
    if (host && host->workingDb == this) host->workingDb = nullptr;
    // Last, because the slots live in here and the destructors of the objects above still read
    // theirs.
    delete m_impl;
}

ZcDbObjectId ZcDbDatabase::namedObjectsDictionaryId() const {
    return m_impl->nod;
}
ZcDbObjectId ZcDbDatabase::blockTableId() const {
    return m_impl->blockTable;
}
ZcDbObjectId ZcDbDatabase::layerTableId() const {
    return m_impl->layerTable;
}
ZcDbObjectId ZcDbDatabase::linetypeTableId() const {
    return m_impl->linetypeTable;
}
ZcDbObjectId ZcDbDatabase::textStyleTableId() const {
    return m_impl->styleTable;
}
ZcDbObjectId ZcDbDatabase::dimStyleTableId() const {
    return m_impl->dimStyleTable;
}
ZcDbObjectId ZcDbDatabase::currentSpaceId() const {
    return m_impl->modelSpace;
}

Zcad::ErrorStatus ZcDbDatabase::getNamedObjectsDictionary(ZcDbDictionary*& d, ZcDb::OpenMode mode) {
    // This and the table getters below open under the usual rules, so they fail while the object
    // is open for write elsewhere, and the caller closes what it gets.
    return zcdbOpenObject(d, m_impl->nod, mode);
}
Zcad::ErrorStatus ZcDbDatabase::getBlockTable(ZcDbBlockTable*& t, ZcDb::OpenMode mode) {
    return zcdbOpenObject(t, m_impl->blockTable, mode);
}
Zcad::ErrorStatus ZcDbDatabase::getLayerTable(ZcDbLayerTable*& t, ZcDb::OpenMode mode) {
    return zcdbOpenObject(t, m_impl->layerTable, mode);
}
Zcad::ErrorStatus ZcDbDatabase::getLinetypeTable(ZcDbLinetypeTable*& t, ZcDb::OpenMode mode) {
    return zcdbOpenObject(t, m_impl->linetypeTable, mode);
}
Zcad::ErrorStatus ZcDbDatabase::getTextStyleTable(ZcDbTextStyleTable*& t, ZcDb::OpenMode mode) {
    return zcdbOpenObject(t, m_impl->styleTable, mode);
}
Zcad::ErrorStatus ZcDbDatabase::getDimStyleTable(ZcDbDimStyleTable*& t, ZcDb::OpenMode mode) {
    return zcdbOpenObject(t, m_impl->dimStyleTable, mode);
}

const wchar_t* ZcDbDatabase::zwFileName() const {
    return m_impl->fileName.c_str();
}
void ZcDbDatabase::zwSetFileName(const wchar_t* f) {
    // Null counts as no name, so zwFileName() always has a text to return.
    m_impl->fileName = f ? f : L"";
}

// ---- Host application services ---------------------------------------------------------------

ZcDbDatabase* ZcDbHostApplicationServices::workingDatabase() const {
    ZwHost* h = zwHostOrNull();
    if (!h) return nullptr;
    // Without a database set explicitly, the answer follows the current one; setting null goes
    // back to that.
    return h->workingDb ? h->workingDb : zwCurDb();
}

void ZcDbHostApplicationServices::setWorkingDatabase(ZcDbDatabase* db) {
    // The choice is kept in the host, so without one the call has no effect.
    if (ZwHost* h = zwHostOrNull()) h->workingDb = db;
}

ZcDbHostApplicationServices* zcdbHostApplicationServices() {
    // Built at the first call and shared by all callers. It holds no database of its own, as both
    // methods work on the host.
    static ZcDbHostApplicationServices services;
    return &services;
}
