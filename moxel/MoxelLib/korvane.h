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

// Shared helpers: paths, files and folders, encodings, strings, numbers, messages, processes.
#include "getfn.h"
#include "ifu.h"
#include "uni.h"
#include "stringu.h"
#include "strmfc.h"
#include "imath.h"
#include "imsg.h"
#include "iwnd.h"
#include "shellu.h"
#include "CGarble.h"
#include "CiScreenDWord.h"

// Agents, the agent manager, engine base state and message output.
#include "CiMoxelAgentManager.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "CiMoxelPropDesc.h"
#include "PrintMessage.h"
#include "MoxelHelperScript.h"
#include "iOleDbError.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelOleDbEngine.h"

// Drawing patches: the DWP format and the patch header record.
#include "MoxelDwgPatchFormat.h"
#include "PATCHINFO.h"

// The drawing engine's account record and the repository layout.
#include "ACCOUNT.h"
#include "CiDxRepo.h"

// The drawing engine and its snapshot row form.
#include "CiMoxelDwgEngine.h"
