#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "platform/userdefaults.h"

namespace {

// Every test starts with empty data, documents and album folders of its own
// and preferences read afresh from there: a picture saved or a working state
// kept by one test is never what a later one lists or restores.
class FreshFoldersPerTest : public testing::EmptyTestEventListener {
public:
    explicit FreshFoldersPerTest(QString root) : root(std::move(root)) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        const QDir dir(root + QStringLiteral("/test-%1").arg(++count));
        qputenv("QM_DATA_DIR", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("QM_DOCUMENTS_DIR", dir.filePath(QStringLiteral("documents")).toUtf8());
        qputenv("QM_PICTURES_DIR", dir.filePath(QStringLiteral("pictures")).toUtf8());
        UserDefaults::setStoragePath("");
        UserDefaults::resetStandardUserDefaults();
    }

private:
    QString root;
    int count = 0;
};

} // namespace

// The widgets need an application object; the offscreen platform lets the
// tests run without a display. Every folder the program writes to is moved
// into a temporary one, so no test reads or touches the user's own work.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    qputenv("QM_DATA_DIR", scratch.filePath("data").toUtf8());
    qputenv("QM_DOCUMENTS_DIR", scratch.filePath("documents").toUtf8());
    qputenv("QM_PICTURES_DIR", scratch.filePath("pictures").toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFoldersPerTest(scratch.path()));
    return RUN_ALL_TESTS();
}
