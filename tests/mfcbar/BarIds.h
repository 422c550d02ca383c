// Resource ids of the toolbar tests (BarTest.rc).
#pragma once

#define IDR_BAR 300
#define IDR_MISSING_BITMAP 301
#define IDR_WORD_BAR 302
#define IDD_BARDLG 310
#define IDC_PLACEHOLDER 1201
#define IDC_NOTE 1202

#define ID_BAR_ADD 41001
#define ID_BAR_MARK 41002
// No message map in the toolbar tests names this id, so the frame's idle update disables its
// button.
#define ID_BAR_LOCKED 41003
#define ID_BAR_DROP 41004

#define IDR_NOTE_TYPE 320
#define IDR_SKETCH_TYPE 321
#define IDR_PLAIN_TYPE 322
