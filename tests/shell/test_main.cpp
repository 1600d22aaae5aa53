#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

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
    return RUN_ALL_TESTS();
}
