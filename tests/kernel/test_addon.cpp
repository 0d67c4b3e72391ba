// An add-on with one function and one datum, loaded by the image tests.

extern "C" {

int addon_value = 42;

int addon_twice(int value)
{
    return 2 * value;
}
}
