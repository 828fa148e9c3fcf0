// template.cpp - the word verification dialog's resources as data: template 102 with its
// controls (dialog units), the texts asked of the caller by id and button mode, the message
// fallbacks and the accelerators.
#include "wordvetdlg.h"

// The texts of the template are the dialog's own: the caller's texts replace them.
const ZwDialogTemplate kWordvetTemplate = {
    IDD_WORDVET,
    L"Word Verification",
    362,
    234,
    {
        {IDC_WORD, ZwControlKind::Edit, L"", 62, 132, 294, 31, ZWS_TABSTOP},
        {IDC_SIZE, ZwControlKind::Edit, L"", 55, 170, 40, 12, ZWS_TABSTOP},
        {IDC_ORIENTATION, ZwControlKind::Edit, L"", 55, 185, 40, 12, ZWS_TABSTOP},
        {IDC_TRAIN_YES, ZwControlKind::RadioButton, L"  &Yes", 291, 185, 46, 10, ZWS_TABSTOP},
        {IDC_TRAIN_NO, ZwControlKind::RadioButton, L"  &No", 291, 196, 47, 10, 0},
        {IDOK, ZwControlKind::DefPushButton, L"   &OK   ", 56, 212, 38, 17, ZWS_TABSTOP},
        {IDC_IGNORE, ZwControlKind::PushButton, L"  &Ignore  ", 169, 213, 40, 17, ZWS_TABSTOP},
        {IDCANCEL, ZwControlKind::PushButton, L"  &Cancel ", 271, 212, 58, 17, ZWS_TABSTOP},
        {IDC_TRAIN_FRAME, ZwControlKind::GroupBox, L"", 282, 177, 52, 31, 0},
        {IDC_CONFIDENCE, ZwControlKind::Edit, L"", 157, 169, 22, 13, ZWS_READONLY},
        {IDC_ENTER_LABEL, ZwControlKind::Static, L"    Enter Text:", 1, 143, 54, 11, ZWS_GROUP},
        {IDC_CONFIDENCE_LABEL, ZwControlKind::Static, L"    Confidence:", 99, 172, 52, 11, 0},
        {IDC_SIZE_LABEL, ZwControlKind::Static, L"   Size:", 7, 174, 42, 11, 0},
        {IDC_ORIENTATION_LABEL, ZwControlKind::Static, L"   Orientation:", 3, 189, 46, 11, 0},
        {-1, ZwControlKind::Frame, L"", 4, 2, 355, 127, 0},
        {IDC_TRAIN_QUESTION, ZwControlKind::Static, L"   Train ICR?", 290, 171, 46, 7, 0},
    },
    L"MS Sans Serif",
    8,
};

const WordvetTextRow kWordvetTexts[17] = {
    {-1, 0, IDD_WORDVET},
    {-1, IDC_TRAIN_YES, IDC_TRAIN_YES},
    {-1, IDC_TRAIN_NO, IDC_TRAIN_NO},
    {-1, IDC_ENTER_LABEL, IDC_ENTER_LABEL},
    {-1, IDC_SIZE_LABEL, IDC_SIZE_LABEL},
    {-1, IDC_ORIENTATION_LABEL, IDC_ORIENTATION_LABEL},
    {-1, IDC_CONFIDENCE_LABEL, IDC_CONFIDENCE_LABEL},
    {-1, IDC_TRAIN_QUESTION, IDC_TRAIN_QUESTION},
    {-1, IDCANCEL, IDCANCEL},
    {0, IDC_IGNORE, IDC_IGNORE},
    {0, IDOK, IDOK},
    {1, IDC_IGNORE, IDS_IGNORE_TRAINING},
    {1, IDOK, IDS_OK_TRAINING},
    {2, IDC_IGNORE, IDC_IGNORE},
    {2, IDOK, IDOK},
    {2, 0, IDS_WORD_CAPTION},
    {2, IDC_TRAIN_QUESTION, IDS_WORD_QUESTION},
};

const wchar_t* const kNegativeSizeText = L" Size cannot be negative.";
const wchar_t* const kEmptyWordText = L" No text was entered.";
const wchar_t* const kErrorCaptionText = L"Error Message";

// Virtual keys F12 and F1.
const WordvetAccel kWordvetAccels[2] = {{0x7B, 32772}, {0x70, 57670}};
