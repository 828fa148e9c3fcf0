/*
 * export.cpp - the shared library zelrx240 that the host loads.  Its exports,
 * zcrxGetApiVersion and zcrxEntryPoint, live in the host entry (source/entry.cpp); this file
 * only gives the library a source of its own.
 */
#include "host/entry.h"
