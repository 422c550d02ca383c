// Include once per test program whose script engines and objects live in one single-threaded
// apartment for the whole run (every test of the program).
#pragma once

#include <gtest/gtest.h>
#include <ole2.h>

namespace kvtest {

class OleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

[[maybe_unused]] inline ::testing::Environment* const g_oleEnvironment =
    ::testing::AddGlobalTestEnvironment(new OleEnvironment);

} // namespace kvtest
