// Resource ids of the repositories' sign-in dialog (MoxelRepoDlg.rc); tests find its controls by
// these ids. The numbers stay those the dialog always had.
#pragma once

#define IDD_MOXEL_AUTH 511

#define IDC_MOXEL_USER 1548
#define IDC_MOXEL_PASSWORD 1585
#define IDC_MOXEL_REMEMBER 1589
#define IDC_MOXEL_WORKSHARE 1590
