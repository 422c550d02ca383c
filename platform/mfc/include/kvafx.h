// Umbrella header of the framework: Windows, OLE automation and every framework header.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <commctrl.h>

#include "kvmfcdef.h"
#include "kvtypes.h"
#include "kvstring.h"
#include "kvobject.h"
#include "kvexcept.h"
#include "kvtime.h"
#include "kvfile.h"
#include "kvarchive.h"
#include "kvcoll.h"
#include "kvcmdtarg.h"
#include "kvcmdui.h"
#include "kvthread.h"
#include "kvapp.h"
#include "kvgdiobj.h"
#include "kvfont.h"
#include "kvgdi.h"
#include "kvdc.h"
#include "kvoledrop.h"
#include "kvwnd.h"
#include "kvwndmsg.h"
#include "kvcombo.h"
#include "kvdoctpl.h"
#include "kvdoc.h"
#include "kvprint.h"
#include "kvframe.h"
#include "kvview.h"
#include "kvdocmgr.h"
#include "kvmdi.h"
#include "kvmdiex.h"
#include "kvmodal.h"
