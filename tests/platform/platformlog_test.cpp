/*
 * Points file descriptor 2 at a temporary file while three messages are logged, then reads that
 * file back to check that a message gets a newline only if it did not bring one.
 */
#include <cstdio>
#include <unistd.h>

#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "platform/platformlog.h"

TEST(PlatformLog, OneLinePerMessageOnStandardError)
{
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Flushing before each switch keeps buffered text on its own side of it.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    platform::nslog("loadImage: fpath: /x/a.plist");
    platform::nslog("already ended\n");
    platform::nslogf("scale: %f", 2.0);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    capture.seek(0);
    EXPECT_EQ(capture.readAll().toStdString(), "loadImage: fpath: /x/a.plist\nalready ended\nscale: 2.000000\n");
}
