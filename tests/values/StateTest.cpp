// State word and scoped trackers.
#include <gtest/gtest.h>
#include <stdexcept>
#include "CiMoxelState.h"
#include "CiAutomationTracker.h"
#include "CiInterfaceTracker.h"
#include "CiLoadingTracker.h"
#include "CiCommandTracker.h"

TEST(State, BitsAreNotCounted)
{
    // The state word is static and shared, so the test first clears what earlier code may have
    // left in it.
    CiMoxelState::m_fState = 0;
    {
        CiMoxelState outer(CiMoxelState::eStateGotoCell);
        {
            CiMoxelState inner(CiMoxelState::eStateGotoCell);
            CiMoxelState other(CiMoxelState::eStatePaint);
            EXPECT_EQ(CiMoxelState::m_fState, 0x200 | 0x200000);
        }
        // Leaving the inner scope clears the cell bit although outer, which set it too, is still
        // alive.
        EXPECT_EQ(CiMoxelState::m_fState, 0);
    }
    EXPECT_EQ(CiMoxelState::m_fState, 0);
}

TEST(State, Trackers)
{
    {
        CiCommandTracker outer(7);
        {
            CiCommandTracker inner(5);
            EXPECT_EQ(CiCommandTracker::m_nCmdID, 5u);
        }
        // The inner tracker resets the command to 0 on leaving; it does not bring back the outer
        // 7.
        EXPECT_EQ(CiCommandTracker::m_nCmdID, 0u);
    }
    // The loading count is compared with its value on entry, so it need not start at 0.
    int before = CiLoadingTracker::m_nLoadingCalls;
    try {
        CiLoadingTracker loading;
        CiAutomationTracker automation;
        CiInterfaceTracker iface;
        EXPECT_EQ(CiLoadingTracker::m_nLoadingCalls, before + 1);
        EXPECT_EQ(CiAutomationTracker::m_nAutomationCalls, 1);
        EXPECT_EQ(CiInterfaceTracker::m_nInterfaceCalls, 1);
        // Leaving by an exception shows that unwinding alone brings the counters back.
        throw std::runtime_error("x");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(CiLoadingTracker::m_nLoadingCalls, before);
    EXPECT_EQ(CiAutomationTracker::m_nAutomationCalls, 0);
    EXPECT_EQ(CiInterfaceTracker::m_nInterfaceCalls, 0);
}
