// The test main for suites without widgets.
#include <QCoreApplication>
#include <gtest/gtest.h>

// One application object for the whole run: the timer thread, MQTT layer and
// anything posted to "the main thread" need an event loop on this thread.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
