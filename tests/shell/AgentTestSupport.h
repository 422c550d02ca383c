// The agent tests' application object, the agents folder of the tests and the fixtures folder.
#pragma once

#include "kvafx.h"
#include "CiMoxelApp.h"
#include "CiMoxelAgent.h"
#include "kvmodal.h"
#include <string>
#include <vector>

namespace agenttest {

// The one application object of the test program; its agents are loaded once, on first use.
CiMoxelApp& app();
// The loaded agent of a run-time class, or null.
CiMoxelAgent* agentOfClass(const char* className);
// The folder beside the test program that holds the refused fixture modules.
CString fixturesFolder();
// Every text the modal seam recorded since it was installed.
std::vector<std::wstring> recordedTexts();

} // namespace agenttest
