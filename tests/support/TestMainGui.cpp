// The test main for widget suites: one QApplication for the run.
#include <QApplication>
#include <gtest/gtest.h>

// The main of the gui suites: widgets need a QApplication. Headless unless told otherwise,
// also when CTest lists the tests (it sets no environment for that).
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
