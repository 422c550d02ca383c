// The exported interface of the core library (korvane.dll): include this header and link the
// import library libkorvane.dll.a.
#pragma once

#include "kvlibapi.h"
#include "MoxelDwgCatalogue.h"

// Values, chains and row tables; state word and command channel.
#include "rb.h"
#include "rbutil.h"
#include "rblist.h"
#include "irb.h"
#include "irbl.h"
#include "CiMoxelState.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiCommandTracker.h"
#include "CiMoxelCmdTarget.h"
#include "CiMoxelCmdPipe.h"
#include "CiMoxelCmdHist.h"
