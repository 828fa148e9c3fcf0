/*
 * traindialog.cpp - the training review's options dialog opened with the plug-in's dialog
 * file; the dialog itself belongs to text recognition.
 */
#include "commands/traindialog.h"

#include "interact/cadservices.h"
#include "textrecog/textrecog.h"

int OpenTextTrainDialog(int* ok, int* numOrients, short** orients, int* numChars,
                        wchar_t*** chars) {
    return RunTextTrainDialog(GetDclFileId(), ok, numOrients, orients, numChars, chars);
}
