/*
 * cinfodialog.h - the contour elevation dialog ("cinfo" of the plug-in's dialog file): the
 * base elevation and the interval of GCELEV (interact().cleanup).
 */
#ifndef ZELRAST_INTERACT_CINFODIALOG_H
#define ZELRAST_INTERACT_CINFODIALOG_H

// Shows both values with "%.2f"; each edit box reads its text as a decimal number into a
// working copy (a text that is no finite number keeps the copy) and shows the copy again.
// OK (1) stores both copies, Cancel (0) none.  A dialog the file lacks is reported through
// zcdbFail and answers 0.
int RunCinfoDialog();

#endif
