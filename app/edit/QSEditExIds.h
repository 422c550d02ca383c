// Resource ids of the extended code edit control: its image strips and the commands of the
// indicator margin, the bookmarks and the member lists. The program's and the tests' resource
// scripts include QSEditCtrlEx.rc, which defines them.
#pragma once

#define IDB_QS_INDICATORS 28167 // margin marks: bookmark, breakpoint, third mark; 17 wide
#define IDB_QS_MEMBERS 28168    // member list item images; 16 wide

#define ID_QS_TOGGLE_BREAKPOINT 60706
#define ID_QS_CLEAR_BREAKPOINTS 60707
#define ID_QS_TOGGLE_BOOKMARK 60708
#define ID_QS_PREV_BOOKMARK 60709
#define ID_QS_NEXT_BOOKMARK 60710
#define ID_QS_CLEAR_BOOKMARKS 60711
#define ID_QS_TOOLTIP_INFO 60716
#define ID_QS_LIST_OBJECTS 60717
#define ID_QS_LIST_MEMBERS 60718
#define ID_QS_LIST_FUNCTIONS 60719
#define ID_QS_LIST_CONSTANTS 60724
#define ID_QS_LIST_KEYWORDS 60725
#define ID_QS_LIST_OPERATORS 60726
#define ID_QS_LIST_SHORTHAND 60727
