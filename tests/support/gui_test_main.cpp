// The main of widget tests: a QApplication, on the offscreen platform unless QT_QPA_PLATFORM
// names another. A test binary that lists this object among its sources uses it instead of the
// QCoreApplication main of brannox_test_support (an object's main wins over a library's).
#include <QApplication>
#include <QThreadPool>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Texture decoding may still run on the global pool: it ends before the process does, so the
    // leak check at exit never stops the world while a worker thread is finishing.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
