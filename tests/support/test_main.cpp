// Every test binary gets a QCoreApplication so that coroutines, timers and processes can run on
// an event loop (QCoro::waitFor spins one per wait).
#include <QCoreApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
