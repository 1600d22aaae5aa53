// Test set-up shared by the platform tests: a Qt application object (timers
// and image plug-ins want one) and scratch folders in place of the user's.
#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/platform/scratchfolder.h"

namespace {

class PlatformTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_platform";
        static char* argv[] = {name, nullptr};
        // A GUI application (without a display) so that text drawing works too.
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!QCoreApplication::instance())
            app = std::make_unique<QGuiApplication>(argc, argv);
        scratch = std::make_unique<QTemporaryDir>();
        ScratchFolder::processRoot() = scratch->path().toStdString();
        for (const auto& [var, sub] : ScratchFolder::kFolders)
            setenv(var, (ScratchFolder::processRoot() + "/" + sub).c_str(), 1);
    }
    void TearDown() override
    {
        scratch.reset();
        app.reset();
    }

private:
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<QTemporaryDir> scratch;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PlatformTestEnvironment);

} // namespace
