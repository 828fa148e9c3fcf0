/*
 * traindialog.h - the training review's options dialog opened with the plug-in's dialog file.
 */
#ifndef ZELRAST_COMMANDS_TRAINDIALOG_H
#define ZELRAST_COMMANDS_TRAINDIALOG_H

// Runs the text recognition's options dialog of the training review ("textTrain") with the
// id of the loaded dialog file; its result, the five outputs as that runner gives them.
// Installed as the frame duty openTextTrainDialog.
int OpenTextTrainDialog(int* ok, int* numOrients, short** orients, int* numChars, wchar_t*** chars);

#endif
