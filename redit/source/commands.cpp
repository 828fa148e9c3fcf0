/*
 * commands.cpp - the engine's command table: one row per code 0..113, made from the protocol
 * list (reditprotocol.h) with the handler, the answer of a command not built yet, and the
 * journal's record name and writer; reditRow, reditCommandName.
 *
 * A row's code, name and record come from one entry of the list, so none can drift from the
 * others, and row i holds code i, so reditRow is an index.
 */
#include <array>
#include <type_traits>

#include "commands.h"

namespace {

/* The record name the journal's call line names: only a plain call line names one, and only
 * for a code that has a record. */
constexpr const char* journalRecord(bool hasRecord, reditRowFlags flags, const char* name) {
    return hasRecord && flags.journalForm == JOURNAL_CALL ? name : nullptr;
}

/* Row i holds code i; the codes the list leaves out are rows that do nothing. */
constexpr std::array<reditCommandRow, REDIT_CODE_COUNT> reditMakeTable() {
    std::array<reditCommandRow, REDIT_CODE_COUNT> table{};
    for (int32_t i = 0; i < REDIT_CODE_COUNT; i++)
        table[i].code = i;
#define REDIT_TABLE_ROW(NAME, code, Record, handler, journal, ...)                                 \
    {                                                                                              \
        constexpr reditRowFlags flags{__VA_ARGS__};                                                \
        table[code] = reditCommandRow{                                                             \
            flags,   code,   #NAME, journalRecord(!std::is_void_v<Record>, flags, #Record),        \
            handler, journal};                                                                     \
    }
    REDIT_PROTOCOL(REDIT_TABLE_ROW)
#undef REDIT_TABLE_ROW
    return table;
}

constexpr std::array<reditCommandRow, REDIT_CODE_COUNT> reditCommands = reditMakeTable();

/* Every name of the list stands once and on the row of its own code. */
constexpr bool reditTableMatchesList() {
    int32_t named = 0;
    for (int32_t i = 0; i < REDIT_CODE_COUNT; i++)
        named += reditCommands[i].name ? 1 : 0;
#define REDIT_COUNT_ROW(NAME, code, ...) +1
    constexpr int32_t listed = 0 REDIT_PROTOCOL(REDIT_COUNT_ROW);
#undef REDIT_COUNT_ROW
    return named == listed;
}
static_assert(reditTableMatchesList(), "a code stands twice in the protocol list");

} // namespace

const reditCommandRow* reditRow(int32_t command) {
    return command >= 0 && command < REDIT_CODE_COUNT ? &reditCommands[command] : nullptr;
}

const char* reditCommandName(int32_t command) {
    const reditCommandRow* row = reditRow(command);
    return row ? row->name : nullptr;
}
