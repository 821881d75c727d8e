// Entry point of every test program. It gives the tests the environment they expect when they are
// started by hand rather than by ctest: windows on Qt's offscreen platform, and a folder for the
// pictures and files a test keeps for a person to look at.

#include <cstdlib>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TARVEX_TEST_ARTIFACTS", TARVEX_TEST_ARTIFACTS_DIR, 0);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
