// transactions.cpp - the documents' transaction managers (zcdb.h says what a transaction
// does). Objects a transaction holds stay open until the outermost transaction ends; each
// transaction keeps what an object was when it first opened it for write, for its abort.
#include "zwstate.h"

#include <algorithm>

// Runs nested transactions as a stack over one shared list of open objects. An object fetched
// through the manager is opened once, entered in that list and, when wanted for write, copied into
// the asking transaction's snapshots. Ending a nested transaction merges its records into the one
// below; aborting it puts the snapshots back and erases the objects it was given as new. The
// shared list is closed only when the last transaction leaves the stack, so objects fetched by a
// nested one stay open after it.
ZCRX_DEFINE_MEMBERS(ZcTransaction, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcDbTransactionManager, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcTransactionManager, ZcDbTransactionManager)

struct ZcTransaction::Impl {
    ZcDbTransactionManager::Impl* manager = nullptr;
    // An object's state when this transaction first opened it for write.
    struct Snapshot {
        ZcDbSlot* slot;
        bool erased;
        bool entity;
        ZwGroupList groups, xdata;
    };
    std::vector<Snapshot> snapshots;
    std::vector<ZcDbSlot*> created; // handed over by addNewlyCreatedDBRObject
    bool hasSnapshot(const ZcDbSlot* s) const {
        return std::any_of(snapshots.begin(), snapshots.end(),
                           [&](const Snapshot& x) { return x.slot == s; });
    }
    // Keeps the first state only: a later call for the same slot returns at once, so changes made
    // in between cannot replace the state an abort goes back to. Entities add their common and own
    // groups; other objects keep just the erased flag and the xdata.
    void snapshot(ZcDbSlot* s) {
        if (hasSnapshot(s) || !s->obj) return;
        Snapshot x{s, s->erased, false, {}, s->obj->zwXdata()};
        if (auto* e = ZcDbEntity::cast(s->obj)) {
            x.entity = true;
            e->zwCommonOut(x.groups);
            e->zwGroupsOut(x.groups);
        }
        snapshots.push_back(std::move(x));
    }
};

struct ZcDbTransactionManager::Impl {
    std::vector<std::unique_ptr<ZcTransaction>> stack;
    struct Open {
        ZcDbSlot* slot;
        bool write;
    };
    std::vector<Open> open; // everything the transactions hold, in the order it was opened
    // The result points into the vector, so it must not be used after the next push_back or erase.
    Open* find(const ZcDbSlot* s) {
        for (Open& o : open)
            if (o.slot == s) return &o;
        return nullptr;
    }

    // Opens the object only if no transaction holds it yet; t is the transaction that gets the
    // snapshot, which need not be the one that opened the object. Any mode but kForWrite counts as
    // read, and obj stays null on an error.
    Zcad::ErrorStatus getObject(ZcTransaction::Impl* t, ZcDbObject*& obj, ZcDbObjectId id,
                                ZcDb::OpenMode mode, bool openErased) {
        obj = nullptr;
        ZcDbSlot* s = id.slot();
        if (!s) return Zcad::eNullObjectId;
        bool write = mode == ZcDb::kForWrite;
        if (Open* o = find(s)) {
            if (!s->obj) return Zcad::eWasErased;
            if (s->erased && !openErased) return Zcad::eWasErased;
            // An object held for read is raised to write in place, so it keeps one entry and needs
            // one close. If the upgrade is refused, the entry stays a read one.
            if (write && !o->write) {
                if (Zcad::ErrorStatus es = s->obj->upgradeOpen(); es != Zcad::eOk) return es;
                o->write = true;
            }
            // Needed even when the object was already held for write: a nested transaction has to
            // record the state at its own first write, not at the outer one's.
            if (write) t->snapshot(s);
            obj = s->obj;
            return Zcad::eOk;
        }
        ZcDbObject* o = nullptr;
        Zcad::ErrorStatus es =
            zcdbOpenObject(o, id, write ? ZcDb::kForWrite : ZcDb::kForRead, openErased);
        if (es != Zcad::eOk) return es;
        open.push_back({s, write});
        if (write) t->snapshot(s);
        obj = o;
        return Zcad::eOk;
    }

    // Everything held is closed (the outermost transaction is over).
    void closeAll() {
        // The list is emptied before the first close, so code reached from close() finds nothing
        // held.
        std::vector<Open> held;
        held.swap(open);
        // An object may have been closed by hand meanwhile; one with neither a writer nor readers
        // is passed over.
        for (const Open& o : held)
            if (o.slot->obj && (o.slot->writer || o.slot->readers > 0)) o.slot->obj->close();
    }
};

ZcTransaction::~ZcTransaction() {
    delete m_impl;
}

Zcad::ErrorStatus ZcTransaction::getObject(ZcDbObject*& obj, ZcDbObjectId id, ZcDb::OpenMode mode,
                                           bool openErased) {
    return m_impl->manager->getObject(m_impl, obj, id, mode, openErased);
}

// Counts what the whole stack holds, not just what this transaction asked for.
int ZcTransaction::numOpenedObjects() const {
    return static_cast<int>(m_impl->manager->open.size());
}

ZcDbTransactionManager::ZcDbTransactionManager() : m_impl(new Impl) {}

// Transactions left open when the document goes are aborted.
ZcDbTransactionManager::~ZcDbTransactionManager() {
    while (!m_impl->stack.empty())
        abortTransaction();
    delete m_impl;
}

// The returned pointer belongs to the stack and is dead once that transaction ends or aborts.
// Further nesting does not move it, since the vector holds pointers.
ZcTransaction* ZcDbTransactionManager::startTransaction() {
    auto* impl = new ZcTransaction::Impl;
    impl->manager = m_impl;
    m_impl->stack.push_back(std::make_unique<ZcTransaction>(impl));
    return m_impl->stack.back().get();
}

int ZcDbTransactionManager::numActiveTransactions() {
    return static_cast<int>(m_impl->stack.size());
}

ZcTransaction* ZcDbTransactionManager::topTransaction() {
    return m_impl->stack.empty() ? nullptr : m_impl->stack.back().get();
}

Zcad::ErrorStatus ZcDbTransactionManager::getObject(ZcDbObject*& obj, ZcDbObjectId id,
                                                    ZcDb::OpenMode mode, bool openErased) {
    obj = nullptr;
    if (m_impl->stack.empty()) return Zcad::eNotApplicable;
    return m_impl->getObject(m_impl->stack.back()->zwImpl(), obj, id, mode, openErased);
}

// With add true, an object already open for write comes under the top transaction. With add false
// only the entries are dropped: the object is not closed here, and the transactions no longer
// close it either.
Zcad::ErrorStatus ZcDbTransactionManager::addNewlyCreatedDBRObject(ZcDbObject* obj, bool add) {
    if (m_impl->stack.empty()) return Zcad::eNotApplicable;
    if (!obj) return Zcad::eNullObjectPointer;
    ZcDbSlot* s = obj->zwSlot();
    if (!s) return Zcad::eNotInDatabase;
    ZcTransaction::Impl* t = m_impl->stack.back()->zwImpl();
    auto& open = m_impl->open;
    if (!add) {
        t->created.erase(std::remove(t->created.begin(), t->created.end(), s), t->created.end());
        open.erase(std::remove_if(open.begin(), open.end(), [&](auto& o) { return o.slot == s; }),
                   open.end());
        return Zcad::eOk;
    }
    if (!s->writer) return Zcad::eNotOpenForWrite;
    if (!m_impl->find(s)) open.push_back({s, true});
    if (std::find(t->created.begin(), t->created.end(), s) == t->created.end())
        t->created.push_back(s);
    return Zcad::eOk;
}

// The top transaction's snapshots and new objects go to the one below, which keeps its own
// older snapshot of an object where it has one.
static void handDown(ZcTransaction::Impl* top, ZcTransaction::Impl* below) {
    // A lower transaction without a snapshot had not yet opened the object for write, so the upper
    // one's first state serves as its own.
    for (auto& x : top->snapshots)
        if (!below->hasSnapshot(x.slot)) below->snapshots.push_back(std::move(x));
    below->created.insert(below->created.end(), top->created.begin(), top->created.end());
}

Zcad::ErrorStatus ZcDbTransactionManager::endTransaction() {
    auto& stack = m_impl->stack;
    if (stack.empty()) return Zcad::eNotApplicable;
    // Popped first, so that stack.back() is the transaction below; the local pointer keeps the
    // finished one alive until its records are handed down.
    std::unique_ptr<ZcTransaction> top = std::move(stack.back());
    stack.pop_back();
    if (!stack.empty())
        handDown(top->zwImpl(), stack.back()->zwImpl());
    else
        m_impl->closeAll();
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbTransactionManager::abortTransaction() {
    auto& stack = m_impl->stack;
    if (stack.empty()) return Zcad::eNotApplicable;
    std::unique_ptr<ZcTransaction> top = std::move(stack.back());
    stack.pop_back();
    ZcTransaction::Impl* t = top->zwImpl();
    for (auto it = t->snapshots.rbegin(); it != t->snapshots.rend(); ++it) {
        ZcDbObject* o = it->slot->obj;
        if (!o || !it->slot->writer) continue;
        if (it->entity) {
            // The entity flag was set by a successful cast in snapshot(), which is what allows a
            // static_cast here.
            auto* e = static_cast<ZcDbEntity*>(o);
            e->zwCommonIn(it->groups);
            e->zwGroupsIn(it->groups);
        }
        o->zwLoadXdata(it->xdata);
        if (it->slot->erased != it->erased) o->erase(it->erased);
    }
    // Has to follow the snapshots: a new object later fetched for write can have a snapshot with
    // erased false, and restoring that after this loop would bring the object back.
    for (ZcDbSlot* s : t->created)
        if (s->obj && !s->erased && s->writer) s->obj->erase(true);
    // These states are already restored, so only the list of new objects goes down.
    t->snapshots.clear();
    if (!stack.empty())
        handDown(t, stack.back()->zwImpl());
    else
        m_impl->closeAll();
    return Zcad::eOk;
}

// ---- The documents' managers ----------------------------------------------------------------

ZcTransactionManager* ZcApDocument::transactionManager() {
    if (!m_impl->transactions) m_impl->transactions = std::make_unique<ZcTransactionManager>();
    return m_impl->transactions.get();
}

// Null when there is no host, no current document, or no document object behind it.
ZcTransactionManager* zcTransactionManagerPtr() {
    ZcApDocument::Impl* d = zwHostOrNull() ? zwCurDoc() : nullptr;
    return d && d->doc ? d->doc->transactionManager() : nullptr;
}
