// zcbase.h - basic types of the stand-in CAD host interface: result codes of the application
// functions, result buffers (resbuf), entity and selection-set names, error statuses, open
// modes and the small array template the database and geometry classes use.
//
// Written for zelrast from what the plug-in expects of its host; wide strings are wchar_t
// (32-bit on Linux). Everything here is plain data shared by zcrx.h, zcdb.h and zced.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

// Result codes of the application functions and type codes of result buffers.
enum {
    RTNONE = 5000, // no result / empty answer (Enter)
    RTREAL = 5001,
    RTPOINT = 5002, // 2-D point
    RTSHORT = 5003,
    RTANG = 5004,
    RTSTR = 5005,
    RTENAME = 5006,
    RTPICKS = 5007, // selection set name
    RTORINT = 5008,
    RT3DPOINT = 5009,
    RTLONG = 5010,
    RTVOID = 5014,
    RTLB = 5016,
    RTLE = 5017,
    RTDOTE = 5018,
    RTNIL = 5019,
    RTDXF0 = 5020, // group 0 (entity type) in an entity list
    RTT = 5021,
    RTNORM = 5100, // normal answer
    RTERROR = -5001,
    RTCAN = -5002, // cancelled
    RTREJ = -5003,
    RTFAIL = -5004,
    RTKWORD = -5005, // keyword or arbitrary text typed; read it with zcedGetInput
    RTINPUTTRUNCATED = -5008,
};

// What a plug-in answers for a function the host called through message 5.
enum {
    RSRSLT = 1, // the function ran and left its result
    RSERR = 3,  // the function failed
};

// Input-control flags of zcedInitGet.
enum {
    RSG_NONULL = 1, // empty answer refused
    RSG_NOZERO = 2,
    RSG_NONEG = 4,
    RSG_NOLIM = 8,
    RSG_GETZ = 16,
    RSG_DASH = 32,
    RSG_2D = 64,
    RSG_OTHER = 128, // arbitrary text accepted (answered RTKWORD)
};

typedef double zds_real;
typedef zds_real zds_point[3];
typedef int64_t zds_name[2]; // entity or selection-set name
typedef zds_real zds_matrix[4][4];

union zds_u_val {
    zds_real rreal;
    zds_real rpoint[3];
    short rint;
    wchar_t* rstring; // allocated by the host with new[]; zcutRelRb frees it
    int64_t rlname[2];
    int32_t rlong;
    int64_t mnInt64;
};

struct resbuf {
    resbuf* rbnext;
    short restype;
    zds_u_val resval;
};

namespace Zcad {
// Statuses of the database and runtime calls. eOk is 0; zcadErrorStatusText names every code.
enum ErrorStatus {
    eOk = 0,
    eNotApplicable,
    eInvalidInput,
    eAmbiguousInput,
    eKeyNotFound,
    eDuplicateKey,
    eInvalidKey,
    eNullObjectId,
    eNullObjectPointer,
    eNullEntityPointer,
    eNotInDatabase,
    eAlreadyInDb,
    eNoDatabase,
    eWasErased,
    eWasNotErased,
    ePermanentlyErased,
    eWasOpenedForRead,
    eWasOpenedForWrite,
    eWasOpenedForNotify,
    eNotOpenForRead,
    eNotOpenForWrite,
    eWasNotOpenedForWrite,
    eInvalidOpenState,
    eAtMaxReaders,
    eNotThatKindOfClass,
    eWrongObjectType,
    eIllegalReplacement,
    eOutOfMemory,
    eOutOfRange,
    eInvalidIndex,
    eLockViolation,
    eNoDocument,
    eFileAccessErr,
    eFileNotFound,
    eBadDxfSequence,
    eDegenerateGeometry,
    eInvalidExtents,
    eAlreadyActive,
    eNotRegistered,
    eDuplicateRecordName,
    eMissingSymbolTable,
    eInvalidDwgVersion,
    eCannotBeErasedByCaller,
    eErrorStatusCount // not a status: the number of codes
};
} // namespace Zcad

namespace ZcDb {
enum OpenMode { kForRead = 0, kForWrite = 1, kForNotify = 2 };
enum Visibility { kVisible = 0, kInvisible = 1 };
} // namespace ZcDb

// A growable array with the member names the plug-in uses. Indexes are int, as in the host.
template <class T> class ZcArray {
  public:
    ZcArray() = default;
    explicit ZcArray(int reserve) { m_items.reserve(reserve > 0 ? reserve : 0); }
    int length() const { return static_cast<int>(m_items.size()); }
    int logicalLength() const { return length(); }
    bool isEmpty() const { return m_items.empty(); }
    T& operator[](int i) { return m_items[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return m_items[static_cast<size_t>(i)]; }
    T& at(int i) { return m_items.at(static_cast<size_t>(i)); }
    const T& at(int i) const { return m_items.at(static_cast<size_t>(i)); }
    int append(const T& v) {
        m_items.push_back(v);
        return length() - 1;
    }
    ZcArray& insertAt(int i, const T& v) {
        m_items.insert(m_items.begin() + i, v);
        return *this;
    }
    ZcArray& removeAt(int i) {
        m_items.erase(m_items.begin() + i);
        return *this;
    }
    ZcArray& removeAll() {
        m_items.clear();
        return *this;
    }
    ZcArray& setLogicalLength(int n) {
        m_items.resize(static_cast<size_t>(n));
        return *this;
    }
    bool find(const T& v, int& index, int start = 0) const {
        for (int i = start; i < length(); i++)
            if (m_items[static_cast<size_t>(i)] == v) {
                index = i;
                return true;
            }
        return false;
    }
    bool contains(const T& v) const {
        int i = 0;
        return find(v, i);
    }
    bool remove(const T& v) {
        int i = 0;
        if (!find(v, i)) return false;
        removeAt(i);
        return true;
    }
    const T* asArrayPtr() const { return m_items.data(); }
    T* asArrayPtr() { return m_items.data(); }
    T& first() { return m_items.front(); }
    T& last() { return m_items.back(); }
    typename std::vector<T>::iterator begin() { return m_items.begin(); }
    typename std::vector<T>::iterator end() { return m_items.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

  private:
    std::vector<T> m_items;
};

// Text of a status, e.g. L"eWasOpenedForWrite"; never null.
const wchar_t* zcadErrorStatusText(Zcad::ErrorStatus status);
