/*
 * reditclient.h - the typed entrance to the engine: RasterEdit with the record type of each
 * code checked when the call is compiled, and the result as a reditResult.
 *
 *     aHandleLoad load = {};
 *     ...
 *     reditResult rc = reditCall<REDIT_LOAD>(load);
 *     reditCall<REDIT_ERASE>();
 *
 * The record type of a code comes from the protocol list (reditprotocol.h), so a record that
 * does not match its code, a record given to a code without one, or a code that needs a
 * record called without one fails to compile.  Codes whose record may be left out
 * (REDIT_CANVAS, REDIT_ROTATE_ALL, REDIT_AUTODESKEW) take either form.
 *
 * A code chosen at run time goes through reditCallCode: with a record, the record's type must
 * be the code's (or share its layout: the window and polygon picks); without, the code must
 * take none.  Any other pairing is refused with
 * REDIT_RES_BAD_VALUE before the engine sees it.
 */
#ifndef ZELRAST_REDIT_REDITCLIENT_H
#define ZELRAST_REDIT_REDITCLIENT_H

#include <cstddef>
#include <type_traits>

#include "redit.h"

/* The protocol row of a code as the client sees it: its record type (void: none) and flags. */
template <reditCommand C> struct reditProtocolRow;

#define REDIT_CLIENT_ROW(NAME, code, Record, handler, journal, ...)                                \
    template <> struct reditProtocolRow<NAME> {                                                    \
        using record = Record;                                                                     \
        static constexpr reditRowFlags flags{__VA_ARGS__};                                         \
    };
REDIT_PROTOCOL(REDIT_CLIENT_ROW)
#undef REDIT_CLIENT_ROW

template <reditCommand C> using reditRecordOf = typename reditProtocolRow<C>::record;

/* The records that share one layout, the window and the polygon of the selection picks: a
 * caller that chooses among those codes at run time fills one of them for all. */
template <class R> struct reditRecordShape { using type = R; };
template <> struct reditRecordShape<aHandleCrossing> { using type = aHandleWindow; };
template <> struct reditRecordShape<aHandleInside> { using type = aHandleWindow; };
template <> struct reditRecordShape<aHandlePCrossing> { using type = aHandlePolygon; };
template <> struct reditRecordShape<aHandlePInside> { using type = aHandlePolygon; };
template <class A, class B>
constexpr bool reditSameShape =
    std::is_same_v<typename reditRecordShape<A>::type, typename reditRecordShape<B>::type>;

/* Whether record type R is the record of a code, or one of the same layout (void: the code
 * takes no record, or may be called without one); false for codes outside the list. */
template <class R> constexpr bool reditRecordFits(int32_t code) {
    switch (code) {
#define REDIT_CLIENT_FITS(NAME, c, Record, handler, journal, ...)                                  \
    case NAME:                                                                                     \
        return reditSameShape<R, Record> ||                                                        \
               (std::is_void_v<R> && !reditProtocolRow<NAME>::flags.needsRecord);
        REDIT_PROTOCOL(REDIT_CLIENT_FITS)
#undef REDIT_CLIENT_FITS
    default:
        return false;
    }
}

/* A code with its record. */
template <reditCommand C>
requires(!std::is_void_v<reditRecordOf<C>>) reditResult reditCall(reditRecordOf<C>& record) {
    return static_cast<reditResult>(RasterEdit(C, &record));
}

/* A code without a record (or one whose record may be left out). */
template <reditCommand C>
requires(std::is_void_v<reditRecordOf<C>> || !reditProtocolRow<C>::flags.needsRecord) reditResult
    reditCall() {
    return static_cast<reditResult>(RasterEdit(C, nullptr));
}

/* A code bound to its record where both are known, for a helper that runs whichever request
 * its caller hands it.  Only reditBind makes one, so the pairing is checked as in reditCall. */
class reditRequest {
  public:
    reditCommand code() const { return code_; }
    reditResult run() const { return static_cast<reditResult>(RasterEdit(code_, record_)); }
    /* The record, typed, when the request is one of code C; null for any other code (what a
     * stand-in for the engine reads). */
    template <reditCommand C> reditRecordOf<C>* record() const {
        return code_ == C ? static_cast<reditRecordOf<C>*>(record_) : nullptr;
    }

  private:
    reditRequest(reditCommand code, void* record) : code_(code), record_(record) {}
    reditCommand code_;
    void* record_;
    template <reditCommand C>
    requires(!std::is_void_v<reditRecordOf<C>>) friend reditRequest
        reditBind(reditRecordOf<C>& record);
    template <reditCommand C>
    requires(std::is_void_v<reditRecordOf<C>> ||
             !reditProtocolRow<C>::flags.needsRecord) friend reditRequest reditBind();
};

template <reditCommand C>
requires(!std::is_void_v<reditRecordOf<C>>) reditRequest reditBind(reditRecordOf<C>& record) {
    return reditRequest(C, &record);
}

template <reditCommand C>
requires(std::is_void_v<reditRecordOf<C>> || !reditProtocolRow<C>::flags.needsRecord) reditRequest
    reditBind() {
    return reditRequest(C, nullptr);
}

/* A pointer to a record of the protocol, or null, that remembers the record's type, for a
 * helper that hands on whichever record its caller gives it with a code chosen at run time. */
class reditRecordRef {
  public:
    template <class R>
    requires(!std::is_void_v<R> && !std::is_const_v<R>) reditRecordRef(R* record)
        : record_(record), fits_(&reditRecordFits<R>) {}
    reditRecordRef(std::nullptr_t) : record_(nullptr), fits_(&reditRecordFits<void>) {}

  private:
    void* record_;
    bool (*fits_)(int32_t code);
    friend reditResult reditCallCode(reditCommand code, reditRecordRef record);
};

/* A code chosen at run time with its record (null: the code must take none). */
inline reditResult reditCallCode(reditCommand code, reditRecordRef record = nullptr) {
    if (!record.fits_(code)) return REDIT_RES_BAD_VALUE;
    return static_cast<reditResult>(RasterEdit(code, record.record_));
}

#endif
