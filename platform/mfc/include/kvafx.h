// Umbrella header of the framework: Windows, OLE automation and every framework header.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include "kvmfcdef.h"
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
#include "kvwnd.h"
#include "kvcombo.h"
#include "kvdoctpl.h"
#include "kvdoc.h"
#include "kvview.h"
#include "kvmodal.h"
#include "kvdll.h"
