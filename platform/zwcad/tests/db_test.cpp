// db_test.cpp - the drawing database and the application services around it: open modes and
// their refusals, reactors, dictionaries, tables, draw order, runtime classes and services,
// host variables, entity lists, selection sets, file search, units, code page and formatting.
#include "dxfnames.h"
#include "testutil.h"
#include "zwhost_session.h"

#include <cmath>

namespace {

// Base for the tests that need an open drawing. A new fixture is built for each test, so no
// objects carry over from one test's session to the next. db belongs to the session and is read
// once in SetUp; a test that opens a further drawing still has the first one's database in it.
struct Db : ::testing::Test {
    HostSession s;
    ZcDbDatabase* db = nullptr;
    void SetUp() override {
        s.newDrawing();
        db = s.database();
    }
    // Appends a line to model space and closes it; answers its id.
    ZcDbObjectId addLine(double x1, double y1, double x2, double y2) {
        // The block table is just the way to model space and is closed as soon as the record is
        // open. Whatever is opened here must be closed before returning, or a later open of the
        // same object is refused with eWasOpenedForRead or eWasOpenedForWrite.
        ZcDbBlockTable* bt = nullptr;
        ZcDbBlockTableRecord* ms = nullptr;
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // function has to return an id.
        EXPECT_EQ(db->getBlockTable(bt, ZcDb::kForRead), Zcad::eOk);
        EXPECT_EQ(bt->getAt(ZCDB_MODEL_SPACE, ms, ZcDb::kForWrite), Zcad::eOk);
        bt->close();
        auto* l = new ZcDbLine(ZcGePoint3d(x1, y1, 0), ZcGePoint3d(x2, y2, 0));
        ZcDbObjectId id;
        EXPECT_EQ(ms->appendZcDbEntity(id, l), Zcad::eOk);
        EXPECT_TRUE(l->isWriteEnabled()); // added objects stay open for write
        // After the append the line belongs to the database, so it is closed and not deleted; from
        // here on callers reach it through its id.
        l->close();
        ms->close();
        return id;
    }
};

TEST_F(Db, OpenModesAndRefusals) {
    ZcDbObjectId id = addLine(0, 0, 1, 1);
    // One row is two opens of the same line, the second made while the first is still held. The
    // first has to succeed; expected is the status of the second.
    struct Step {
        ZcDb::OpenMode first, second;
        Zcad::ErrorStatus expected;
    };
    // Readers share an object, while a writer shuts out both readers and other writers. Notify can
    // join a write open but not another notify open.
    const Step steps[] = {
        {ZcDb::kForRead, ZcDb::kForRead, Zcad::eOk},
        {ZcDb::kForRead, ZcDb::kForWrite, Zcad::eWasOpenedForRead},
        {ZcDb::kForWrite, ZcDb::kForRead, Zcad::eWasOpenedForWrite},
        {ZcDb::kForWrite, ZcDb::kForWrite, Zcad::eWasOpenedForWrite},
        {ZcDb::kForWrite, ZcDb::kForNotify, Zcad::eOk},
        {ZcDb::kForNotify, ZcDb::kForNotify, Zcad::eWasOpenedForNotify},
    };
    for (const Step& st : steps) {
        // Names the failing row as first mode times ten plus second mode.
        SCOPED_TRACE(static_cast<int>(st.first) * 10 + static_cast<int>(st.second));
        ZcDbObject *a = nullptr, *b = nullptr;
        ASSERT_EQ(zcdbOpenObject(a, id, st.first), Zcad::eOk);
        EXPECT_EQ(zcdbOpenObject(b, id, st.second), st.expected);
        // b stays null when the second open is refused, so a close is made just for an open that
        // succeeded.
        if (b) b->close();
        a->close();
    }
    // Wrong class, null id, erased.
    ZcDbCircle* c = nullptr;
    // The id is a line's, so asking for a circle fails on the class and must leave the pointer
    // null, with nothing to close.
    EXPECT_EQ(zcdbOpenObject(c, id, ZcDb::kForRead), Zcad::eNotThatKindOfClass);
    EXPECT_EQ(c, nullptr);
    ZcDbObject* o = nullptr;
    EXPECT_EQ(zcdbOpenObject(o, ZcDbObjectId(), ZcDb::kForRead), Zcad::eNullObjectId);
    ASSERT_EQ(zcdbOpenObject(o, id, ZcDb::kForWrite), Zcad::eOk);
    EXPECT_EQ(o->erase(), Zcad::eOk);
    // The object is still open for write here, so the refusal comes from its erased state and not
    // from the open mode.
    EXPECT_EQ(o->erase(), Zcad::eWasErased);
    o->close();
    EXPECT_EQ(zcdbOpenObject(o, id, ZcDb::kForRead), Zcad::eWasErased);
    // The fourth argument lets an erased object be opened; without it the same call has just
    // answered eWasErased.
    ASSERT_EQ(zcdbOpenObject(o, id, ZcDb::kForRead, true), Zcad::eOk);
    EXPECT_TRUE(o->isErased());
    // erase(false) brings the object back, which is a change like any other and needs write
    // access. upgradeOpen turns the read open into a write open without closing in between.
    EXPECT_EQ(o->erase(false), Zcad::eNotOpenForWrite);
    EXPECT_EQ(o->upgradeOpen(), Zcad::eOk);
    EXPECT_EQ(o->erase(false), Zcad::eOk);
    o->close();
}

TEST_F(Db, AssertWriteOnAReadOpenObjectAborts) {
    ZcDbObjectId id = addLine(0, 0, 1, 1);
    ZcDbLine* l = nullptr;
    ASSERT_EQ(zcdbOpenObject(l, id, ZcDb::kForRead), Zcad::eOk);
    // The host's abort arrives as a C++ exception, so the test goes on afterwards. The line is
    // still open for read and still has to be closed.
    EXPECT_THROW(l->setStartPoint(ZcGePoint3d(5, 5, 0)), ZwHostAbort);
    l->close();
}

// Transient reactor that writes down its calls in order, so a test can compare the sequence of
// notifications and not just their number.
struct Recorder : ZcDbObjectReactor {
    std::vector<std::wstring> log;
    void modified(const ZcDbObject*) override { log.push_back(L"modified"); }
    void modifiedGraphics(const ZcDbEntity*) override { log.push_back(L"graphics"); }
    void erased(const ZcDbObject*, bool e) override { log.push_back(e ? L"erased" : L"unerased"); }
    void objectClosed(const ZcDbObjectId) override { log.push_back(L"closed"); }
    void goodbye(const ZcDbObject*) override { log.push_back(L"goodbye"); }
};

// A dictionary acting as a persistent reactor of the line (its notifications are virtuals).
struct Listener : ZcDbDictionary {
    // Static, so the test can read the counts without opening the listener again. Nothing resets
    // them: they run on for the life of the process, and another test using Listener would have to
    // compare differences.
    static int modifiedCalls, erasedCalls;
    void modified(const ZcDbObject*) override { modifiedCalls++; }
    void erased(const ZcDbObject*, bool) override { erasedCalls++; }
};
int Listener::modifiedCalls = 0, Listener::erasedCalls = 0;

TEST_F(Db, TransientAndPersistentReactors) {
    ZcDbObjectId id = addLine(0, 0, 1, 1);
    // The line holds a plain pointer to this local object, so it must be detached with
    // removeReactor before the test returns; the drawing outlives it.
    Recorder rec;
    ZcDbLine* l = nullptr;
    ZcDbObjectId listenerId;
    auto* listener = new Listener;
    // A persistent reactor is attached by object id, so the listener must be in the database
    // before the line can refer to it.
    ASSERT_EQ(db->addZcDbObject(listenerId, listener), Zcad::eOk);
    listener->close();
    ASSERT_EQ(zcdbOpenObject(l, id, ZcDb::kForWrite), Zcad::eOk);
    l->addReactor(&rec);
    EXPECT_EQ(l->addPersistentReactor(listenerId), Zcad::eOk);
    l->close(); // written (reactor lists changed): modified, graphics, closed
    ASSERT_EQ(zcdbOpenObject(l, id, ZcDb::kForRead), Zcad::eOk);
    l->close(); // read only: closed
    ASSERT_EQ(zcdbOpenObject(l, id, ZcDb::kForWrite), Zcad::eOk);
    l->erase();
    l->close(); // an erase changes no graphics
    // Traced by open: the first write gives modified, graphics, closed; the read gives closed; the
    // erase gives erased at once, then modified and closed when the line is closed.
    EXPECT_EQ(rec.log, (std::vector<std::wstring>{L"modified", L"graphics", L"closed", L"closed",
                                                  L"erased", L"modified", L"closed"}));
    EXPECT_EQ(Listener::erasedCalls, 1);
    // One call for each of the two write opens; the read open in between adds none.
    EXPECT_EQ(Listener::modifiedCalls, 2);
    ASSERT_EQ(zcdbOpenObject(l, id, ZcDb::kForRead, true), Zcad::eOk);
    // The recorder is still attached at this point, yet the length is 1: reactors() lists the
    // persistent reactor and leaves out the transient one.
    ASSERT_EQ(l->reactors()->length(), 1);
    EXPECT_EQ((*l->reactors())[0], listenerId);
    l->removeReactor(&rec);
    l->close();
}

TEST_F(Db, DictionariesKeysEntriesAndExtensionDictionaries) {
    ZcDbDictionary* nod = nullptr;
    ASSERT_EQ(db->getNamedObjectsDictionary(nod, ZcDb::kForRead), Zcad::eOk);
    auto* a = new ZcDbDictionary;
    ZcDbObjectId aid;
    // The refusal leaves the new dictionary with the caller, which is why the same pointer can be
    // passed again once nod is open for write.
    EXPECT_EQ(nod->setAt(L"MY_DICT", a, aid), Zcad::eNotOpenForWrite);
    ASSERT_EQ(nod->upgradeOpen(), Zcad::eOk);
    ASSERT_EQ(nod->setAt(L"MY_DICT", a, aid), Zcad::eOk);
    // Storing an object under a key also makes the dictionary its owner.
    EXPECT_EQ(a->ownerId(), nod->objectId());
    a->close();
    EXPECT_TRUE(nod->has(L"my_dict")); // keys ignore case
    ZcDbDictionary refused;            // a refused object stays the caller's
    EXPECT_EQ(nod->setAt(L"", &refused, aid), Zcad::eInvalidKey);
    // A second object under the key replaces and erases the first.
    auto* b = new ZcDbDictionary;
    ZcDbObjectId bid;
    // The key differs from the first just in case, so this is a replacement and not a second
    // entry.
    ASSERT_EQ(nod->setAt(L"My_Dict", b, bid), Zcad::eOk);
    b->close();
    EXPECT_TRUE(aid.isErased());
    ZcDbObjectId got;
    ASSERT_EQ(nod->getAt(L"MY_DICT", got), Zcad::eOk);
    EXPECT_EQ(got, bid);
    // Erasing the entry object drops the entry.
    ZcDbObject* o = nullptr;
    ASSERT_EQ(zcdbOpenObject(o, bid, ZcDb::kForWrite), Zcad::eOk);
    // nod is still open for write while its entry is erased through another pointer, and the entry
    // must be gone from it without nod being closed and opened again.
    o->erase();
    o->close();
    EXPECT_FALSE(nod->has(L"MY_DICT"));
    EXPECT_EQ(nod->getAt(L"MY_DICT", got), Zcad::eKeyNotFound);
    nod->close();
    // Extension dictionary of an entity.
    ZcDbObjectId lid = addLine(0, 0, 1, 0);
    ZcDbLine* l = nullptr;
    ASSERT_EQ(zcdbOpenObject(l, lid, ZcDb::kForRead), Zcad::eOk);
    // Making the extension dictionary changes the line itself, hence the need for write access.
    EXPECT_EQ(l->createExtensionDictionary(), Zcad::eNotOpenForWrite);
    ASSERT_EQ(l->upgradeOpen(), Zcad::eOk);
    ASSERT_EQ(l->createExtensionDictionary(), Zcad::eOk);
    // An entity has at most one extension dictionary; a second request is refused and does not
    // replace the first.
    EXPECT_EQ(l->createExtensionDictionary(), Zcad::eAlreadyInDb);
    ZcDbObjectId x = l->extensionDictionary();
    l->close();
    ZcDbDictionary* xd = nullptr;
    ASSERT_EQ(zcdbOpenObject(xd, x, ZcDb::kForRead), Zcad::eOk);
    EXPECT_EQ(xd->ownerId(), lid);
    xd->close();
}

TEST_F(Db, SymbolTablesAndLayers) {
    ZcDbLayerTable* lt = nullptr;
    ASSERT_EQ(db->getLayerTable(lt, ZcDb::kForWrite), Zcad::eOk);
    EXPECT_TRUE(lt->has(L"0"));
    // A layer name and the status setName must give for it.
    struct Name {
        const wchar_t* name;
        Zcad::ErrorStatus set;
    };
    for (const Name& n : {Name{L"", Zcad::eInvalidInput}, Name{L"a<b", Zcad::eInvalidInput},
                          Name{L"walls", Zcad::eOk}}) {
        // The record is never added to a table, so it can live on the stack; setName judges the
        // spelling of the name alone.
        ZcDbLayerTableRecord r;
        EXPECT_EQ(r.setName(n.name), n.set) << narrow(n.name);
    }
    auto* r = new ZcDbLayerTableRecord;
    r->setName(L"Walls");
    r->setColor(ZcCmColor(3));
    r->setIsLocked(true);
    // On success the table takes the record over but leaves it open, so it is closed here and not
    // deleted.
    ASSERT_EQ(lt->add(r), Zcad::eOk);
    r->close();
    auto* dup = new ZcDbLayerTableRecord;
    dup->setName(L"WALLS");
    // Names are compared without regard to case, so "WALLS" collides with "Walls". A refused
    // record stays the caller's and has to be deleted.
    EXPECT_EQ(lt->add(dup), Zcad::eDuplicateRecordName);
    delete dup;
    lt->close();
    ZcDbObjectId lineId = addLine(0, 0, 1, 0);
    ZcDbEntity* e = nullptr;
    ASSERT_EQ(zcdbOpenObject(e, lineId, ZcDb::kForWrite), Zcad::eOk);
    // setLayer does not create a missing layer, unlike an entity list given to zcdbEntMake.
    // Existing names are found in any case.
    EXPECT_EQ(e->setLayer(L"nosuch"), Zcad::eKeyNotFound);
    EXPECT_EQ(e->setLayer(L"walls"), Zcad::eOk);
    e->close();
    resbuf* rec = zcdbTblSearch(L"LAYER", L"walls", 0);
    ASSERT_NE(rec, nullptr);
    // Start values that no expected result has, so a group missing from the list shows up as a
    // failure.
    int flags = -1, color = -1;
    for (resbuf* p = rec; p; p = p->rbnext) {
        // Group 70 holds the layer's flags, where 4 stands for locked, and group 62 its colour.
        // With the record set up above they must read 4 and 3.
        if (p->restype == 70) flags = p->resval.rint;
        if (p->restype == 62) color = p->resval.rint;
    }
    zcutRelRb(rec);
    EXPECT_EQ(flags, 4);
    EXPECT_EQ(color, 3);
    EXPECT_EQ(zcdbTblSearch(L"LAYER", L"nosuch", 0), nullptr);
    int n = 0;
    // A second argument of 1 starts again at the first layer and 0 goes on from the last one.
    // Every answer is a list the caller releases; null ends the walk.
    for (resbuf* p = zcdbTblNext(L"LAYER", 1); p; p = zcdbTblNext(L"LAYER", 0)) {
        n++;
        zcutRelRb(p);
    }
    // Layer "0" and "Walls"; neither the refused duplicate nor the stack records got into the
    // table.
    EXPECT_EQ(n, 2);
}

TEST_F(Db, SortentsDrawOrder) {
    ZcDbObjectId a = addLine(0, 0, 1, 0), b = addLine(0, 1, 1, 1), c = addLine(0, 2, 1, 2);
    auto* t = new ZcDbSortentsTable;
    ZcDbObjectId tid;
    db->addZcDbObject(tid, t);
    // The sort table works on one block and must be told which before any reordering; here it is
    // the space the three lines were added to.
    t->setBlockId(db->currentSpaceId());
    ZcDbObjectIdArray order, list;
    list.append(a);
    // The lines start in the order they were made, a b c. Moving a to the top gives b c a.
    ASSERT_EQ(t->moveToTop(list), Zcad::eOk);
    t->getFullDrawOrder(order);
    EXPECT_TRUE(order[0] == b && order[1] == c && order[2] == a);
    list.removeAll();
    list.append(c);
    list.append(b);
    // The list holds just c and b, which sit in slots 0 and 1. They trade places there, and a, not
    // being named, keeps slot 2.
    ASSERT_EQ(t->setRelativeDrawOrder(list), Zcad::eOk); // c below b, in the slots they had
    t->getFullDrawOrder(order);
    EXPECT_TRUE(order[0] == c && order[1] == b && order[2] == a);
    list.removeAll();
    list.append(a);
    ASSERT_EQ(t->moveToBottom(list), Zcad::eOk);
    // order is passed in again without being emptied, so getFullDrawOrder must replace what is
    // there; ids added at the end would leave the old ones in the first three slots.
    t->getFullDrawOrder(order);
    EXPECT_TRUE(order[0] == a && order[1] == c && order[2] == b);
    t->close();
}

// The pattern the plug-in uses for its own object class: a parent named as files name it, resolved
// when the hierarchy is built, instances made by the pseudo-constructor.
struct Custom : ZcDbObject {
    // Filled when the test registers the class; until then isA answers null. isA must return the
    // registered class, since type checks on an instance start from it and climb to its parents.
    static ZcRxClass* cls;
    ZcRxClass* isA() const override { return cls; }
};
ZcRxClass* Custom::cls = nullptr;

TEST_F(Db, RuntimeClassesAndServices) {
    Custom::cls = newZcRxClass(
        L"DbTestCustom", kDxfObjectClass, 1, 1, 1024,
        [] { return static_cast<ZcRxObject*>(new Custom); }, L"DBTEST", L"\"\"");
    // Links the class to the parent it gave by name. This must come before the instance checks
    // below, which depend on that link.
    zcrxBuildClassHierarchy();
    ASSERT_NE(Custom::cls, nullptr);
    // Registering a known name again answers the existing class and does not make a second one.
    EXPECT_EQ(newZcRxClass(L"DbTestCustom", kDxfObjectClass), Custom::cls);
    EXPECT_EQ(zcrxFindClass(L"DbTestCustom"), Custom::cls);
    EXPECT_STREQ(Custom::cls->dxfName(), L"DBTEST");
    // Runs the pseudo-constructor passed at registration. The instance is never added to a
    // database, so the caller owns and deletes it.
    ZcRxObject* made = Custom::cls->create();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isKindOf(ZcDbObject::desc()));
    EXPECT_NE(ZcDbObject::cast(made), nullptr);
    // The parent is ZcDbObject itself, so the cast to the entity branch must fail with null and
    // not hand back a wrong type.
    EXPECT_EQ(ZcDbEntity::cast(made), nullptr);
    // Deleted before its class is removed, because the instance's isA still refers to that class.
    delete made;
    EXPECT_TRUE(zcrxClassDictionary()->has(L"DbTestCustom"));
    deleteZcRxClass(Custom::cls);
    EXPECT_EQ(zcrxFindClass(L"DbTestCustom"), nullptr);
    EXPECT_FALSE(zcrxClassDictionary()->has(L"DbTestCustom"));
    // Services live in "ServiceDictionary"; removing hands the object back.
    ZcRxObject* svc = zcrxRegisterService(L"DBTESTSVC");
    EXPECT_TRUE(zcrxServiceIsRegistered(L"DBTESTSVC"));
    auto* sd = ZcRxDictionary::cast(zcrxSysRegistry()->at(L"ServiceDictionary"));
    ZcRxObject* removed = sd->remove(L"DBTESTSVC");
    EXPECT_EQ(removed, svc);
    delete removed;
    EXPECT_FALSE(zcrxServiceIsRegistered(L"DBTESTSVC"));
    // The registry's well-known entries.
    EXPECT_NE(ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS")), nullptr);
    EXPECT_NE(ZcEditor::cast(zcrxSysRegistry()->at(L"ZcEditor")), nullptr);
    EXPECT_NE(zcrxSysRegistry()->at(L"DynamicLinker"), nullptr);
}

TEST_F(Db, CommandStackRefusesDuplicatesAndRemovesGroups) {
    ZcEdCommandStack* cs =
        ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    // A lambda that captures nothing converts to the plain function pointer a command takes.
    auto fn = [] {};
    EXPECT_EQ(cs->addCommand(L"G1", L"ONE", L"EINS", ZCRX_CMD_MODAL, fn), Zcad::eOk);
    // Within a group the global name and the local name must each be free: this call repeats the
    // global name and the next one the local name. Another group may use the same pair again.
    EXPECT_EQ(cs->addCommand(L"G1", L"ONE", L"UNO", ZCRX_CMD_MODAL, fn), Zcad::eDuplicateKey);
    EXPECT_EQ(cs->addCommand(L"G1", L"TWO", L"EINS", ZCRX_CMD_MODAL, fn), Zcad::eDuplicateKey);
    EXPECT_EQ(cs->addCommand(L"G2", L"ONE", L"EINS", ZCRX_CMD_TRANSPARENT, fn), Zcad::eOk);
    // A name without "_" is looked up as a local name, in any case.
    EXPECT_NE(cs->lookupCmd(L"eins"), nullptr);
    EXPECT_EQ(cs->lookupCmd(L"_EINS"), nullptr); // "_" asks for the global name
    EXPECT_EQ(cs->removeGroup(L"G1"), Zcad::eOk);
    EXPECT_EQ(cs->removeGroup(L"G1"), Zcad::eKeyNotFound);
    // G1 is gone, but G2 registered a command of the same name, so ONE lives on until that group
    // is removed too.
    EXPECT_TRUE(s.commandRegistered(L"ONE"));
    cs->removeGroup(L"G2");
    EXPECT_FALSE(s.commandRegistered(L"ONE"));
}

TEST_F(Db, DocumentActivationAndLocks) {
    ZcApDocManager* dm = zcDocManagerPtr();
    EXPECT_TRUE(dm->isDocumentActivationEnabled());
    dm->disableDocumentActivation();
    EXPECT_FALSE(dm->isDocumentActivationEnabled());
    // A new drawing can still be made while activation is off; it is the switch back to the first
    // one, index 0, that is refused.
    s.newDrawing();
    EXPECT_FALSE(s.activateDocument(0)); // switching is refused while activation is off
    dm->enableDocumentActivation();
    EXPECT_TRUE(s.activateDocument(0));
    // The drawing made in SetUp and the one made above.
    EXPECT_EQ(dm->documentCount(), 2);
    ZcApDocument* d = dm->curDocument();
    EXPECT_EQ(d->myLockMode(), ZcApDocument::kNotLocked);
    ASSERT_EQ(dm->lockDocument(d), Zcad::eOk);
    EXPECT_EQ(d->myLockMode(), ZcApDocument::kWrite);
    EXPECT_EQ(dm->unlockDocument(d), Zcad::eOk);
    // One lock takes one unlock; with no lock left, a further unlock is refused.
    EXPECT_EQ(dm->unlockDocument(d), Zcad::eNotApplicable);
    int n = 0;
    // The iterator is allocated for the caller, who deletes it. The loop counts documents that are
    // not null, so an empty slot would make the sum fall short of 2.
    ZcApDocumentIterator* it = dm->newZcApDocumentIterator();
    for (; !it->done(); it->step())
        n += it->document() != nullptr;
    delete it;
    EXPECT_EQ(n, 2);
}

TEST_F(Db, HostVariables) {
    struct Var {
        const wchar_t* name;
        const wchar_t* value;
    };
    // Values a new drawing starts with, in the text form sysvar gives: numbers as plain text, a 2D
    // point as "x,y".
    for (const Var& v :
         {Var{L"CMDECHO", L"1"}, Var{L"CLAYER", L"0"}, Var{L"LIMMAX", L"420,297"},
          Var{L"TEXTSIZE", L"2.5"}, Var{L"WRITESTAT", L"1"}, Var{L"DWGNAME", L"Drawing1.dxf"}})
        EXPECT_EQ(s.sysvar(v.name), v.value) << narrow(v.name);
    resbuf rb;
    // Variable names are accepted in any case.
    ASSERT_EQ(zcedGetVar(L"hostver", &rb), RTNORM);
    ASSERT_EQ(rb.restype, RTSTR);
    EXPECT_EQ(std::wstring(rb.resval.rstring).substr(0, 2), L"24");
    // The string is allocated by zcedGetVar and belongs to the caller.
    delete[] rb.resval.rstring;
    EXPECT_EQ(zcedGetVar(L"NOSUCHVAR", &rb), RTERROR);
    resbuf v;
    // restype tells which member of resval counts, so the two are always set together. The same
    // buffer is used again below with other types.
    v.restype = RTSHORT, v.resval.rint = 0;
    EXPECT_EQ(zcedSetVar(L"CMDECHO", &v), RTNORM);
    EXPECT_EQ(s.sysvar(L"CMDECHO"), L"0");
    EXPECT_EQ(zcedSetVar(L"DWGNAME", &v), RTERROR);   // read-only
    EXPECT_EQ(zcedSetVar(L"TEXTSTYLE", &v), RTERROR); // wrong type
    v.restype = RTSTR;
    // The buffer just borrows a literal, so it must not be released as a list from zcutBuildList
    // would be.
    v.resval.rstring = const_cast<wchar_t*>(L"NoSuchLayer");
    // The type is right this time; the call fails because CLAYER accepts just the name of an
    // existing layer.
    EXPECT_EQ(zcedSetVar(L"CLAYER", &v), RTERROR);
    v.restype = RTREAL, v.resval.rreal = 0.5;
    EXPECT_EQ(zcedSetVar(L"FILLETRAD", &v), RTNORM);
    v.restype = RTPOINT, v.resval.rpoint[0] = 100, v.resval.rpoint[1] = 50;
    EXPECT_EQ(zcedSetVar(L"LIMMAX", &v), RTNORM);
    // Setting the variable changes the drawing's database itself and not merely a copy held by the
    // session.
    EXPECT_EQ(db->limmax().x, 100);
    v.restype = RTSHORT, v.resval.rint = 7;
    EXPECT_EQ(zcedSetVar(L"SORTENTS", &v), RTNORM);
    EXPECT_EQ(s.sysvar(L"SORTENTS"), L"7");
}

// Entity lists of every supported type go in with zcdbEntMake and come back with zcdbEntGet.
TEST_F(Db, EntityListsOfEveryType) {
    zds_point p1 = {1, 2, 0}, p2 = {4, 6, 0}, p3 = {7, 2, 0};
    // An entity list, the result zcdbEntMake must give for it, and a name for the failure message.
    struct Make {
        const char* name;
        resbuf* list;
        int rc;
    };
    // zcutBuildList takes variable arguments and reads each value by the group code before it.
    // Codes for reals therefore need a double, 1.0 and not 1, and RTNONE must end every list. In
    // the polyline, group 42 belongs to the vertex given just before it.
    const Make makes[] = {
        {"line", zcutBuildList(RTDXF0, L"LINE", 8, L"A", 62, 1, 10, p1, 11, p2, RTNONE), RTNORM},
        {"circle", zcutBuildList(RTDXF0, L"CIRCLE", 10, p1, 40, 2.5, RTNONE), RTNORM},
        {"arc", zcutBuildList(RTDXF0, L"ARC", 10, p1, 40, 1.0, 50, 0.5, 51, 2.0, RTNONE), RTNORM},
        {"point", zcutBuildList(RTDXF0, L"POINT", 10, p3, RTNONE), RTNORM},
        {"solid", zcutBuildList(RTDXF0, L"SOLID", 10, p1, 11, p2, 12, p3, RTNONE), RTNORM},
        {"text",
         zcutBuildList(RTDXF0, L"TEXT", 10, p1, 40, 2.0, 1, L"hello", 50, 0.25, 7, L"Standard",
                       RTNONE),
         RTNORM},
        {"mtext", zcutBuildList(RTDXF0, L"MTEXT", 10, p2, 1, L"multi", 40, 3.0, RTNONE), RTNORM},
        {"lwpolyline",
         zcutBuildList(RTDXF0, L"LWPOLYLINE", 90, 3, 70, 1, 10, p1, 42, 0.5, 10, p2, 10, p3, 38,
                       2.0, RTNONE),
         RTNORM},
        {"line-missing-end", zcutBuildList(RTDXF0, L"LINE", 10, p1, RTNONE), RTERROR},
        {"unknown-type", zcutBuildList(RTDXF0, L"HELIX", 10, p1, RTNONE), RTERROR},
        {"vertex-alone", zcutBuildList(RTDXF0, L"VERTEX", 10, p1, RTNONE), RTERROR},
    };
    for (const Make& m : makes) {
        EXPECT_EQ(zcdbEntMake(m.list), m.rc) << m.name;
        // zcdbEntMake does not take the list over, whether it succeeds or fails, so it is released
        // in both cases.
        zcutRelRb(m.list);
    }
    // Eleven lists less the three that are refused; a refused list must leave nothing behind in
    // the drawing.
    EXPECT_EQ(s.entities().size(), 8u);
    EXPECT_NE(std::find(s.layerNames().begin(), s.layerNames().end(), L"A"),
              s.layerNames().end()); // entity lists create the layer they name
    // Old-style polyline: header, vertices, end marker.
    resbuf* pl = zcutBuildList(RTDXF0, L"POLYLINE", 66, 1, 10, p1, RTNONE);
    // The header opens a polyline that the following calls add to, so the order header, vertices,
    // SEQEND is fixed. A vertex with no header before it was refused in the table above.
    ASSERT_EQ(zcdbEntMake(pl), RTNORM);
    zcutRelRb(pl);
    for (const double* v : {p1, p2, p3}) {
        resbuf* vx = zcutBuildList(RTDXF0, L"VERTEX", 10, v, RTNONE);
        ASSERT_EQ(zcdbEntMake(vx), RTNORM);
        zcutRelRb(vx);
    }
    EXPECT_EQ(s.entities(L"POLYLINE").size(), 0u); // not in the drawing before SEQEND
    resbuf* se = zcutBuildList(RTDXF0, L"SEQEND", RTNONE);
    ASSERT_EQ(zcdbEntMake(se), RTNORM);
    zcutRelRb(se);
    ASSERT_EQ(s.entities(L"POLYLINE").size(), 1u);
    // Walking with zcdbEntNext steps through the vertices and the end marker.
    std::vector<std::wstring> types;
    zds_name e, next;
    // A null name asks for the first entity. Names are arrays and can't be assigned whole, so the
    // step copies both halves of next into e.
    for (int rc = zcdbEntNext(nullptr, e); rc == RTNORM;
         rc = zcdbEntNext(e, next), e[0] = next[0], e[1] = next[1]) {
        resbuf* list = zcdbEntGet(e);
        for (resbuf* p = list; p; p = p->rbnext)
            if (p->restype == 0) types.push_back(p->resval.rstring);
        zcutRelRb(list);
        // Stops a walk that never ends; the right one yields 13 entries.
        if (types.size() > 20) break;
    }
    EXPECT_EQ(types, (std::vector<std::wstring>{L"LINE", L"CIRCLE", L"ARC", L"POINT", L"SOLID",
                                                L"TEXT", L"MTEXT", L"LWPOLYLINE", L"POLYLINE",
                                                L"VERTEX", L"VERTEX", L"VERTEX", L"SEQEND"}));
    // Arc angles stay in radians in entity lists.
    auto arcs = s.entities(L"ARC");
    ASSERT_EQ(arcs.size(), 1u);
    // The arc was made with an end angle of 2.0; a conversion to degrees would give about 114.59
    // here.
    EXPECT_DOUBLE_EQ(arcs[0].group(51)->real, 2.0);
    auto lw = s.entities(L"LWPOLYLINE");
    EXPECT_DOUBLE_EQ(lw[0].group(42)->real, 0.5);
    EXPECT_DOUBLE_EQ(lw[0].group(38)->real, 2.0);
}

TEST_F(Db, EntModEntDelAndEntLast) {
    zds_point a = {0, 0, 0}, b = {1, 0, 0};
    resbuf* l = zcutBuildList(RTDXF0, L"LINE", 10, a, 11, b, RTNONE);
    ASSERT_EQ(zcdbEntMake(l), RTNORM);
    zcutRelRb(l);
    zds_name last;
    ASSERT_EQ(zcdbEntLast(last), RTNORM);
    resbuf* list = zcdbEntGet(last);
    // The list is edited in place and handed back. It still carries the entity's name, which is
    // how zcdbEntMod knows what to change.
    for (resbuf* p = list; p; p = p->rbnext)
        if (p->restype == 11)
            p->resval.rpoint[0] = 9;
        else if (p->restype == 8) {
            // zcutRelRb frees this string later, so the old one is released and the new one
            // allocated in the matching way. Five characters hold "NEW1" and its terminator.
            delete[] p->resval.rstring;
            p->resval.rstring = new wchar_t[5];
            wcscpy(p->resval.rstring, L"NEW1");
        }
    ASSERT_EQ(zcdbEntMod(list), RTNORM);
    zcutRelRb(list);
    auto lines = s.entities(L"LINE");
    EXPECT_EQ(lines[0].group(11)->point.x, 9);
    EXPECT_EQ(lines[0].group(8)->text, L"NEW1");
    ASSERT_EQ(zcdbEntDel(last), RTNORM);
    EXPECT_EQ(zcdbEntGet(last), nullptr);
    // The one entity is erased, so there is no last entity. The failed call must leave the name in
    // last alone, because the calls below go on using it.
    EXPECT_EQ(zcdbEntLast(last), RTERROR);
    ZcDbObjectId id;
    EXPECT_EQ(zcdbGetObjectId(id, last), Zcad::eOk);
    // zcdbEntDel is a toggle: on an erased entity it restores it, and the name stays valid
    // throughout.
    ASSERT_EQ(zcdbEntDel(last), RTNORM); // un-erases
    EXPECT_EQ(s.entities(L"LINE").size(), 1u);
    zds_name bogus = {12345, 0};
    EXPECT_EQ(zcdbEntGet(bogus), nullptr);
    EXPECT_EQ(zcdbEntDel(bogus), RTERROR);
}

TEST_F(Db, SelectionSetsAndFilters) {
    zds_point p[4] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    // Used just in the failure message; the lists themselves are built in the branches below, in
    // the same order.
    const wchar_t* types[] = {L"ARC", L"CIRCLE", L"SOLID", L"LINE"};
    for (int i = 0; i < 4; i++) {
        resbuf* r;
        if (i == 0)
            r = zcutBuildList(RTDXF0, L"ARC", 10, p[0], 40, 1.0, 50, 0.0, 51, 1.0, RTNONE);
        else if (i == 1)
            r = zcutBuildList(RTDXF0, L"CIRCLE", 8, L"HOLES", 10, p[1], 40, 1.0, RTNONE);
        else if (i == 2)
            r = zcutBuildList(RTDXF0, L"SOLID", 10, p[2], 11, p[3], 12, p[1], RTNONE);
        else
            r = zcutBuildList(RTDXF0, L"LINE", 10, p[2], 11, p[3], RTNONE);
        ASSERT_EQ(zcdbEntMake(r), RTNORM) << narrow(types[i]);
        zcutRelRb(r);
    }
    // A selection filter, null for none, and how many of the four entities it must let through.
    struct Filter {
        const char* name;
        resbuf* filter;
        int count;
    };
    // Group -4 carries an operator. Logical ones enclose their conditions in a pair, "<or" to
    // "or>"; a comparison applies to the group after it. Arc and circle both have radius 1.0, so
    // ">=" finds 2 because equal values count. The layer "holes" finds HOLES, so case is ignored.
    const Filter filters[] = {
        {"all", nullptr, 4},
        {"arc-or-circle", zcutBuildList(-4, L"<or", 0, L"ARC", 0, L"CIRCLE", -4, L"or>", RTNONE),
         2},
        {"wildcard", zcutBuildList(0, L"*LI*", RTNONE), 2}, // SOLID and LINE
        {"layer", zcutBuildList(8, L"holes", RTNONE), 1},
        {"not", zcutBuildList(-4, L"<not", 0, L"LINE", -4, L"not>", RTNONE), 3},
        {"radius", zcutBuildList(-4, L">=", 40, 1.0, RTNONE), 2},
        {"none", zcutBuildList(0, L"IMAGE", RTNONE), 0},
    };
    for (const Filter& f : filters) {
        zds_name ss;
        // "X" searches the whole drawing and needs neither points nor user input.
        int rc = zcedSSGet(L"X", nullptr, nullptr, f.filter, ss);
        int32_t n = 0;
        // A search that finds nothing fails and gives no set, so there is nothing to measure or
        // free.
        if (f.count == 0) {
            EXPECT_EQ(rc, RTERROR) << f.name;
        } else {
            ASSERT_EQ(rc, RTNORM) << f.name;
            zcedSSLength(ss, &n);
            EXPECT_EQ(n, f.count) << f.name;
            zcedSSFree(ss);
        }
        zcutRelRb(f.filter);
    }
    // Building sets by hand; the pick-first set.
    zds_name ss, e;
    // Two null names make a new, empty set, which is a valid set of length 0.
    ASSERT_EQ(zcedSSAdd(nullptr, nullptr, ss), RTNORM);
    int32_t n = -1;
    zcedSSLength(ss, &n);
    EXPECT_EQ(n, 0);
    zcdbEntLast(e);
    // The same name as source and result adds the entity to the set in place.
    ASSERT_EQ(zcedSSAdd(e, ss, ss), RTNORM);
    EXPECT_EQ(zcedSSMemb(e, ss), RTNORM);
    // The pick-first set is read back through the "_I" mode, which must give the one line put into
    // it.
    ASSERT_EQ(zcedSSSetFirst(ss, nullptr), RTNORM);
    zds_name first;
    ASSERT_EQ(zcedSSGet(L"_I", nullptr, nullptr, nullptr, first), RTNORM);
    zcedSSLength(first, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(zcedSSDel(e, ss), RTNORM);
    EXPECT_EQ(zcedSSDel(e, ss), RTERROR);
    // The set has just been emptied, so even index 0 names nothing.
    EXPECT_EQ(zcedSSName(ss, 0, e), RTERROR);
    EXPECT_EQ(zcedSSFree(ss), RTNORM);
    // Once freed, the name no longer stands for a set, and a second free is refused.
    EXPECT_EQ(zcedSSFree(ss), RTERROR);
    // Window and crossing.
    zds_point lo = {-2, -2, 0}, hi = {12, 2, 0};
    // The window reaches from x -2 to 12. The circle ends at 11 and lies inside; the solid runs
    // from 10 to 30 and sticks out.
    ASSERT_EQ(zcedSSGet(L"_W", lo, hi, nullptr, ss), RTNORM);
    zcedSSLength(ss, &n);
    EXPECT_EQ(n, 2); // the arc and the circle lie inside; the solid only crosses
    ASSERT_EQ(zcedSSGet(L"_C", lo, hi, nullptr, ss), RTNORM);
    zcedSSLength(ss, &n);
    // Crossing adds the solid to the two from the window. The line starts at x 20 and is touched
    // by neither.
    EXPECT_EQ(n, 3);
}

TEST_F(Db, InteractiveSelectionAndPicks) {
    ZcDbObjectId a = addLine(0, 0, 10, 0), b = addLine(0, 5, 10, 5);
    wchar_t hb[20];
    b.handle().getIntoAsciiBuffer(hb, 20);
    // In order: a point 0.2 off line a picks it, the handle adds b, 5,0 hits a again and is
    // reported as a duplicate, "bogus" is rejected without ending the selection, and the empty
    // line finishes it with 2 entities.
    s.feed(L"5,0.2\nhandles " + std::wstring(hb) + L"\n5,0\nbogus\n\n");
    zds_name ss;
    ASSERT_EQ(zcedSSGet(nullptr, nullptr, nullptr, nullptr, ss), RTNORM);
    int32_t n = 0;
    zcedSSLength(ss, &n);
    EXPECT_EQ(n, 2);
    EXPECT_NE(s.transcript().find(L"1 found (duplicates ignored)"), std::wstring::npos);
    EXPECT_NE(s.transcript().find(L"*Invalid selection*"), std::wstring::npos);
    zds_name e;
    zds_point pt;
    // One answer for each zcedEntSel call below: a near miss of b by 0.1, an empty spot, b by its
    // handle, a keyword and a cancel.
    s.feed(L"5,4.9\n50,50\nhandle " + std::wstring(hb) + L"\nExit\n^C\n");
    ASSERT_EQ(zcedEntSel(L"Pick: ", e, pt), RTNORM);
    ZcDbObjectId got;
    zcdbGetObjectId(got, e);
    EXPECT_EQ(got, b);
    EXPECT_EQ(zcedEntSel(L"Pick: ", e, pt), RTERROR); // nothing there
    ASSERT_EQ(zcedEntSel(L"Pick: ", e, pt), RTNORM);
    // The keyword must be announced before the call that may receive it.
    zcedInitGet(0, L"Exit");
    EXPECT_EQ(zcedEntSel(L"Pick: ", e, pt), RTKWORD);
    EXPECT_EQ(zcedEntSel(L"Pick: ", e, pt), RTCAN);
    (void)a;
}

// A nested pick of an old-style polyline answers its vertex nearest to the pick point.
TEST_F(Db, NestedPickAnswersAVertex) {
    zds_point v[3] = {{0, 20, 0}, {10, 20, 0}, {10, 30, 0}};
    resbuf* pl = zcutBuildList(RTDXF0, L"POLYLINE", 66, 1, RTNONE);
    ASSERT_EQ(zcdbEntMake(pl), RTNORM);
    zcutRelRb(pl);
    for (const auto& p : v) {
        resbuf* vx = zcutBuildList(RTDXF0, L"VERTEX", 10, p, RTNONE);
        ASSERT_EQ(zcdbEntMake(vx), RTNORM);
        zcutRelRb(vx);
    }
    resbuf* se = zcutBuildList(RTDXF0, L"SEQEND", RTNONE);
    ASSERT_EQ(zcdbEntMake(se), RTNORM);
    zcutRelRb(se);
    zds_name e;
    // One unit from the vertex at 10,20 and nine from the one at 10,30, so the middle vertex must
    // win.
    zds_point pt = {10, 21, 0};
    zds_matrix xf;
    // Deliberately not null, so that finding null afterwards proves the call wrote to it. The
    // value is never dereferenced.
    resbuf* refs = reinterpret_cast<resbuf*>(1);
    // The 1 makes the call use the point in pt and not ask the user for one. The polyline is in no
    // block, so there are no enclosing references and the matrix leaves points as they are.
    ASSERT_EQ(zcedNEntSelP(nullptr, e, pt, 1, xf, &refs), RTNORM);
    EXPECT_EQ(refs, nullptr);
    EXPECT_EQ(xf[0][0], 1.0);
    resbuf* list = zcdbEntGet(e);
    std::wstring type;
    ZcGePoint3d at;
    for (resbuf* p = list; p; p = p->rbnext) {
        if (p->restype == 0) type = p->resval.rstring;
        if (p->restype == 10) at = ZcGePoint3d(p->resval.rpoint[0], p->resval.rpoint[1], 0);
    }
    zcutRelRb(list);
    EXPECT_EQ(type, L"VERTEX");
    EXPECT_EQ(at, ZcGePoint3d(10, 20, 0));
    zds_point nowhere = {500, 500, 0};
    // A miss is an error, and null is accepted for the matrix and the references when the caller
    // doesn't want them.
    EXPECT_EQ(zcedNEntSelP(nullptr, e, nowhere, 1, nullptr, nullptr), RTERROR);
    // Temporary vectors are recorded, not drawn.
    zds_point a = {0, 0, 0}, b = {1, 1, 0};
    EXPECT_EQ(zcedGrDraw(a, b, -1, 0), RTNORM);
    EXPECT_EQ(s.displayLog().back(), L"grdraw 0,0 1,1 -1 0");
}

TEST(Files, FindFileSearchesTheSupportFolders) {
    ScratchDir dir;
    dir.write("support.pmt", "x");
    HostSession::Options o;
    // Folders are separated by ";". The first does not exist and must be passed over without
    // ending the search.
    o.supportPath = L"/nonexistent;" + dir.wfile("");
    HostSession s(o);
    s.newDrawing();
    wchar_t buf[512];
    ASSERT_EQ(zcedFindFile(L"support.pmt", buf, 512), RTNORM);
    EXPECT_EQ(std::wstring(buf), dir.wfile("support.pmt"));
    EXPECT_EQ(zcedFindFile(L"missing.pmt", buf, 512), RTERROR);
    // The drawing's own folder is searched before the support path.
    ScratchDir drawings;
    drawings.write("local.cfg", "y");
    // Saving gives the drawing a folder of its own. local.cfg exists just there, so finding it
    // shows that this folder is searched.
    ASSERT_TRUE(s.save(drawings.wfile("plan.dxf")));
    ASSERT_EQ(zcedFindFile(L"local.cfg", buf, 512), RTNORM);
    EXPECT_EQ(std::wstring(buf), drawings.wfile("local.cfg"));
    // The file exists, but its path needs more than 5 characters: the call fails and does not
    // report a cut-off path as found.
    EXPECT_EQ(zcedFindFile(L"support.pmt", buf, 5), RTERROR); // does not fit
}

TEST(Units, ConversionsByName) {
    // Two unit names and the number of target units in one source unit.
    struct Case {
        const wchar_t *from, *to;
        double factor;
    };
    const Case cases[] = {{L"Inch", L"Millimeter", 25.4},
                          {L"Millimeter", L"Inch", 1 / 25.4},
                          {L"Inch", L"Foot", 1.0 / 12},
                          {L"Inch", L"Mile", 1.0 / 63360},
                          {L"Centimeter", L"Kilometer", 1e-5},
                          {L"Inch", L"Inch", 1},
                          {L"Centimeter", L"Microinch", 1 / 2.54e-6}};
    for (const Case& c : cases) {
        double r = 0;
        ASSERT_EQ(zcutCvUnit(1.0, c.from, c.to, &r), RTNORM) << narrow(c.from);
        // Compares the ratio with 1, so the same tolerance fits a factor of 0.00001 and one of
        // about 393,701.
        EXPECT_NEAR(r / c.factor, 1.0, 1e-12) << narrow(c.from) << "->" << narrow(c.to);
    }
    double r = 0;
    EXPECT_EQ(zcutCvUnit(1.0, L"Undefined", L"Inch", &r), RTERROR);
    zds_point a = {0, 0, 0}, b = {0, -1, 0}, x;
    // The direction points straight down. Angles run counterclockwise from the x axis, so the
    // answer is three quarters of a turn and not a negative quarter.
    EXPECT_DOUBLE_EQ(zcutAngle(a, b), 1.5 * M_PI);
    zds_point q1 = {0, 0, 0}, q2 = {2, 2, 0}, q3 = {0, 2, 0}, q4 = {2, 0, 0}, q5 = {5, 6, 0};
    // The diagonals of a square of side 2 meet in its centre, 1,1.
    ASSERT_EQ(zcdbInters(q1, q2, q3, q4, 1, x), RTNORM);
    EXPECT_DOUBLE_EQ(x[0], 1);
    // The fifth argument, 1, limits the search to the segments. Extended, these two lines would
    // meet at 10,10, past the ends of both. With 0, as in the next call, they count as endless.
    EXPECT_EQ(zcdbInters(q1, q2, q3, q5, 1, x), RTERROR); // beyond the segments
    EXPECT_EQ(zcdbInters(q1, q2, q1, q2, 0, x), RTERROR); // parallel
}

TEST(Text, WindowsStyleWideFormats) {
    wchar_t buf[64];
    // "%s" takes a wide string and "%S" a narrow one, the Windows meaning. The result counts the
    // characters written without the terminator.
    EXPECT_EQ(zwSnwprintf(buf, 64, L"%s|%S|%d|%c|%5.2f|%%", L"wide", "narrow", 42, L'x', 3.14159),
              24);
    EXPECT_STREQ(buf, L"wide|narrow|42|x| 3.14|%");
    // A result that does not fit gives -1, yet the buffer still holds what fits, three characters
    // and a terminator.
    EXPECT_EQ(zwSnwprintf(buf, 4, L"%s", L"toolong"), -1);
    EXPECT_STREQ(buf, L"too");
    // Created before the print below, so that there is a session whose transcript receives the
    // text.
    HostSession s;
    EXPECT_EQ(zcutPrintf(L"%s: %d\n", L"count", 3), 9);
    EXPECT_EQ(s.transcript(), L"count: 3\n");
    EXPECT_STREQ(zcadErrorStatusText(Zcad::eWasOpenedForWrite), L"eWasOpenedForWrite");
    // A number outside the known codes must give a fixed text, so callers can print whatever
    // status they get.
    EXPECT_STREQ(zcadErrorStatusText(static_cast<Zcad::ErrorStatus>(9999)), L"eUnknownStatus");
}

TEST(Text, CodePageUtf8AndDoubleByte) {
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(info.MaxCharSize, 4u);
    // A zero in first place means there are no lead byte ranges, as UTF-8 has none in this sense.
    EXPECT_EQ(info.LeadByte[0], 0);
    const char utf8[] = "Gr\xC3\xBC\xC3\x9F"; // "Grüß"
    wchar_t w[16];
    // With a length of -1 the input is read up to its terminator, which is converted and counted
    // too: four characters and the NUL make 5.
    int n = MultiByteToWideChar(CP_ACP, 0, utf8, -1, w, 16);
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(w, L"Gr\u00FC\u00DF");
    const unsigned char lead[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    // The code page is global to the process, so the test switches back to UTF-8 at its end;
    // otherwise later tests would convert text under 932.
    zwSetDoubleByteCodePage(932, lead);
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    EXPECT_EQ(info.MaxCharSize, 2u);
    EXPECT_EQ(info.LeadByte[0], 0x81);
    EXPECT_EQ(info.LeadByte[3], 0xFC);
    // Lead bytes are given as pairs of range ends: 0x82 falls in the first pair, 0x41 in neither.
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
    EXPECT_FALSE(IsDBCSLeadByte(0x41));
    const char dbcs[] = "A\x82\xA0Z"; // one double-byte character between two ASCII ones
    // With an explicit length of 4 no terminator is read or counted. The two middle bytes become
    // one character, which makes 3.
    n = MultiByteToWideChar(CP_ACP, 0, dbcs, 4, w, 16);
    ASSERT_EQ(n, 3);
    char back[16];
    int m = WideCharToMultiByte(CP_ACP, 0, w, n, back, 16, nullptr, nullptr);
    // Built from the returned length, because the converted bytes have no terminator either.
    EXPECT_EQ(std::string(back, static_cast<size_t>(m)), std::string(dbcs, 4));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, dbcs, 4, nullptr, 0), 3); // size asked
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, dbcs, 4, w, 2), 0);       // does not fit
    zwSetUtf8CodePage();
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}

TEST(Geometry, MatricesLinesAndMirror) {
    // The right-hand factor acts first: scaling takes 1,0,0 to 2,0,0, and the quarter turn about
    // 1,0,0 then moves it to 1,1,0. The other order would leave the point at 2,0,0.
    ZcGeMatrix3d m = ZcGeMatrix3d::rotation(M_PI / 2, ZcGeVector3d::kZAxis, ZcGePoint3d(1, 0, 0)) *
                     ZcGeMatrix3d::scaling(2);
    ZcGePoint3d p = m * ZcGePoint3d(1, 0, 0);
    EXPECT_TRUE(p.isEqualTo(ZcGePoint3d(1, 1, 0), ZcGeTol()));
    EXPECT_TRUE((m.inverse() * p).isEqualTo(ZcGePoint3d(1, 0, 0)));
    EXPECT_DOUBLE_EQ(m.scale(), 2);
    ZcGePoint3d x;
    EXPECT_TRUE(ZcGeLine3d(ZcGePoint3d(0, 0, 0), ZcGePoint3d(2, 2, 0))
                    .intersectWith(ZcGeLine3d(ZcGePoint3d(0, 2, 0), ZcGeVector3d(1, -1, 0)), x));
    EXPECT_TRUE(x.isEqualTo(ZcGePoint3d(1, 1, 0)));
    // Parallel lines whose directions differ in length, so the check for parallels must not depend
    // on unit vectors.
    EXPECT_FALSE(ZcGeLine3d(ZcGePoint3d(0, 0, 0), ZcGeVector3d(1, 0, 0))
                     .intersectWith(ZcGeLine3d(ZcGePoint3d(0, 1, 0), ZcGeVector3d(2, 0, 0)), x));
    ZcGePoint2d q(2, 1);
    // Mirroring in the line y = x swaps the coordinates, and 2,1 becomes 1,2.
    q.mirror(ZcGeLine2d(ZcGePoint2d(0, 0), ZcGePoint2d(1, 1)));
    EXPECT_TRUE(q.isEqualTo(ZcGePoint2d(1, 2)));
    ZcGeVector3d v(1, 0, 0);
    v.rotateBy(M_PI / 2, ZcGeVector3d::kZAxis);
    EXPECT_TRUE(v.isEqualTo(ZcGeVector3d(0, 1, 0)));
    // Compared with exact zero, with no tolerance.
    EXPECT_TRUE(ZcGeVector3d::kZAxis.perpVector().dotProduct(ZcGeVector3d::kZAxis) == 0);
}

// Closest points of two lines: skew, crossing, parallel (this line's point and its foot on the
// other) and a line of no direction (its point); the distance from a point to a line.
TEST(Geometry, ClosestPointsOfTwoLinesAndDistanceToALine) {
    // Two lines with the nearest point expected on each. In the skew case the first is the x axis
    // and the second passes over it at x 2, height 3, so the points are 2,0,0 and 2,0,3.
    const struct {
        const char* name;
        ZcGeLine3d a, b;
        ZcGePoint3d onA, onB;
    } cases[] = {
        {"skew", ZcGeLine3d(ZcGePoint3d(0, 0, 0), ZcGeVector3d(1, 0, 0)),
         ZcGeLine3d(ZcGePoint3d(2, 5, 3), ZcGeVector3d(0, 2, 0)), ZcGePoint3d(2, 0, 0),
         ZcGePoint3d(2, 0, 3)},
        {"crossing", ZcGeLine3d(ZcGePoint3d(0, 0, 0), ZcGePoint3d(2, 2, 0)),
         ZcGeLine3d(ZcGePoint3d(0, 2, 0), ZcGeVector3d(1, -1, 0)), ZcGePoint3d(1, 1, 0),
         ZcGePoint3d(1, 1, 0)},
        {"parallel", ZcGeLine3d(ZcGePoint3d(3, 1, 0), ZcGeVector3d(1, 0, 0)),
         ZcGeLine3d(ZcGePoint3d(0, 4, 0), ZcGeVector3d(-5, 0, 0)), ZcGePoint3d(3, 1, 0),
         ZcGePoint3d(3, 4, 0)},
        {"no direction", ZcGeLine3d(ZcGePoint3d(1, 2, 0), ZcGeVector3d(0, 0, 0)),
         ZcGeLine3d(ZcGePoint3d(0, 0, 0), ZcGeVector3d(0, 1, 0)), ZcGePoint3d(1, 2, 0),
         ZcGePoint3d(0, 2, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZcGePoint3d onB;
        // The answer is the point on the line the method is called on; the one on the other line
        // comes back through the second argument.
        EXPECT_TRUE(c.a.closestPointTo(c.b, onB).isEqualTo(c.onA));
        EXPECT_TRUE(onB.isEqualTo(c.onB));
    }
    ZcGeLine3d diagonal(ZcGePoint3d(0, 0, 0), ZcGePoint3d(1, 1, 0));
    // The nearest point on the diagonal is 1,1,0, one unit away in both x and y. The next point
    // lies 7 straight above 5,5,0, which is on the line.
    EXPECT_NEAR(diagonal.distanceTo(ZcGePoint3d(0, 2, 0)), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(diagonal.distanceTo(ZcGePoint3d(5, 5, 7)), 7, 1e-12);
}

// A raw group's value keeps short values within itself and longer ones on the heap: every
// length either side of that limit survives copies, moves and assignments between the two
// kinds, and reads back as the bytes given, a NUL after them (what strtoll is handed).
TEST(RawGroup, ValuesOfEveryLengthSurviveCopiesMovesAndAssignments) {
    std::vector<std::string> values;
    // Lengths close together around the change from inner to heap storage, with an empty value and
    // a long one as extremes.
    for (size_t n : {0, 1, 15, 18, 19, 20, 21, 64, 3000})
        values.push_back(std::string(n, 'x'));
    // The explicit length keeps the NUL and the b after it; built from the literal alone, the
    // string would end after the a.
    values.push_back(std::string("a\0b", 3)); // a NUL inside
    // Every value is paired with every other and with itself, so assignments go from short to
    // long, long to short and within either kind.
    for (const std::string& a : values)
        for (const std::string& b : values) {
            SCOPED_TRACE(std::to_string(a.size()) + " over " + std::to_string(b.size()));
            ZwRawGroup g(1, a), h(2, b);
            ZwRawGroup copy = g;
            // Compared as a string_view, which goes by length, so a value with a NUL inside is
            // checked to its last byte.
            EXPECT_EQ(std::string_view(copy.packed), a);
            EXPECT_EQ(copy.packed.c_str()[a.size()], '\0');
            h = copy; // a value over another of any length
            EXPECT_EQ(std::string_view(h.packed), a);
            // The source must be unchanged, which shows that the two groups do not share one
            // buffer.
            EXPECT_EQ(std::string_view(copy.packed), a);
            ZwRawGroup moved = std::move(h);
            EXPECT_EQ(std::string_view(moved.packed), a);
            EXPECT_TRUE(h.packed.empty()); // NOLINT(bugprone-use-after-move): left empty
            ZwRawGroup other(3, b);
            // The target already holds b, which has to give way whether it was kept inside or on
            // the heap.
            other = std::move(moved);
            EXPECT_EQ(std::string_view(other.packed), a);
            const ZwRawGroup& same = other;
            // The value must still be there afterwards, so assignment may not release the target's
            // storage before it has read the source.
            other = same; // assigned to itself
            EXPECT_EQ(other.packed.str(), a);
        }
    std::vector<ZwRawGroup> grown; // moved on every growth of the list
    // Lengths 0 to 99 fall on both sides of the storage limit, and no space is reserved, so the
    // list has to move its items several times. The letter changes with the index, so a value that
    // ended up in the wrong place would be noticed.
    for (size_t i = 0; i < 100; i++)
        grown.emplace_back(int(i), std::string(i, char('a' + i % 26)));
    for (size_t i = 0; i < grown.size(); i++)
        EXPECT_EQ(grown[i].packed, std::string(i, char('a' + i % 26)));
}

} // namespace
