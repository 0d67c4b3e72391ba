#include <cstdio>

// Stand-in until the application object lands: says what this build can do.
int main(int argc, char** argv)
{
    std::printf("Dolmets %s: the platform layer is built; the application window is not yet part "
                "of this build.\n",
                "0.1.0");
    return 0;
}
