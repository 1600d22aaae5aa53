/*
 * Checks a SHA-1 function against fixed digests and Qt's own, and compares folder lookups with the
 * paths Qt gives. The folder tests steer the lookups through environment variables: ScratchFolder
 * points the QM_ folders into a temporary place, while ScopedEnv sets or removes one variable for
 * a scope. Environment variables belong to the whole process, so each change has to be undone
 * before the next test runs.
 */
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/sha1.h"
#include "platform/standardfolders.h"
#include "tests/platform/scratchfolder.h"

using namespace platform;

namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied because the pointer from getenv may no longer hold it once
        // setenv or unsetenv has run.
        if (const char* was = std::getenv(name))
            was_ = was;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (was_)
            setenv(name_, was_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name has to outlive this object; string literals do.
    const char* name_;
    // Stays empty if the variable was not set, so the destructor removes it instead of leaving it
    // set to nothing.
    std::optional<std::string> was_;
};

std::string qtSha1(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1).toHex().toStdString();
}

} // namespace

TEST(Sha1, KnownDigestsAndQtsAgreeAcrossBlockBoundaries)
{
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Every length around the one- and two-block tails.
    std::mt19937 rng(7);
    // SHA-1 padding needs nine bytes in a 64-byte block, so 55 bytes still fit one block and 56
    // need a second; 119 and 120 are the same edge one block on.
    for (size_t n = 0; n <= 200; ++n) {
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = char(rng());
        ASSERT_EQ(sha1Hex(bytes), qtSha1(bytes)) << n << " bytes";
    }
}

// The temporary folder and the recovery folders keep the names they had
// when Qt made them, so that a picture kept there before an update is found
// after it.
TEST(StandardFolders, TemporaryAndRecoveryFoldersKeepTheirNames)
{
    ScratchFolder scratch;
    ASSERT_TRUE(makeFolder(scratch.path("tmp/inner")).ok);
    ASSERT_EQ(::symlink(scratch.path("tmp").c_str(), scratch.path("link").c_str()), 0);
    const std::string tmp = scratch.path("tmp");
    const std::string link = scratch.path("link");
    // The first entry stands for TMPDIR not being set. The others try a trailing slash, doubled
    // slashes, dot segments and a symbolic link, where the result must be spelled as Qt spells it.
    for (const std::string& named : {std::string(), std::string("/tmp"), tmp + "/", "/" + tmp + "//inner/./..",
                                     link, link + "/inner/.."}) {
        SCOPED_TRACE(named);
        ScopedEnv env("TMPDIR", named.empty() ? nullptr : named.c_str());
        EXPECT_EQ(temporaryFolder(), QDir::tempPath().toStdString());
    }
    {
        // Where Qt answers "", which would put the folder in the working one.
        ScopedEnv env("TMPDIR", scratch.path("missing").c_str());
        EXPECT_EQ(temporaryFolder(), "/tmp");
    }
    const std::string data = appDataFolder();
    // TMPDIR has its earlier value again here, so the second folder is compared with Qt's answer
    // for that.
    const std::vector<std::string> folders = recoveryFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], data + "-recovery");
    EXPECT_EQ(folders[1], QDir::tempPath().toStdString() + "/quillmoss-recovery-" + std::to_string(::getuid()) + "-" +
                              qtSha1(data).substr(0, 12));
}

TEST(StandardFolders, TheSystemsFoldersUnlessOverridden)
{
    ScopedEnv data("QM_DATA_DIR", nullptr), documents("QM_DOCUMENTS_DIR", nullptr),
        pictures("QM_PICTURES_DIR", nullptr);
    EXPECT_EQ(documentsFolder(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString() + "/Quillmoss");
    EXPECT_EQ(picturesFolder(),
              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString() + "/Quillmoss");
    const std::string system = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    EXPECT_EQ(appDataFolder(), QCoreApplication::applicationName().isEmpty() ? system + "/Quillmoss" : system);
}
