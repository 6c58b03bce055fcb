#pragma once

// Runs a window test on each desktop (DesktopEnvironment.h): one test body, two
// environments. A fixture F becomes uitest::OnEachDesktop<F>; its tests are TEST_P and
// the suite is instantiated with VORTANE_ON_EACH_DESKTOP. The windows its tests open
// (controls_test::ControlWindow) sit inside a host window on both desktops.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/ui/DesktopEnvironment.h"
#include "tests/ui/UiTestSupport.h"

namespace uitest
{
template <typename Fixture>
struct OnEachDesktop : Fixture,
                       ::testing::WithParamInterface<Desktop>
{
    std::unique_ptr<WindowManager> windowManager;

    void SetUp() override
    {
        if (GetParam() == Desktop::openbox && prepareDisplay())
        {
            windowManager = std::make_unique<WindowManager>();

            if (! windowManager->isRunning())
                GTEST_FAIL() << windowManager->problem();
        }

        currentDesktop() = GetParam();
        Fixture::SetUp();
    }

    void TearDown() override
    {
        Fixture::TearDown();
        currentDesktop().reset();
        windowManager.reset();
    }
};

/** For window tests without a fixture of their own. */
using DesktopTest = OnEachDesktop<::testing::Test>;
}

#define VORTANE_ON_EACH_DESKTOP(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P (Desktops, Suite,                                                          \
                              ::testing::Values (uitest::Desktop::bareServer, uitest::Desktop::openbox), \
                              [] (const auto& instance) { return std::string (uitest::nameOf (instance.param)); })
