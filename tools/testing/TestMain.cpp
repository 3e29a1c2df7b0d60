#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // GDK makes GLES contexts only when asked before it starts.
    setenv("GDK_GL", "gles", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
