/*
 * Loads a small test library as an add-on, looks up its symbols by name and type, and uses the
 * addresses found. It also checks that image ids stay separate and end with their unload, and
 * which error each kind of unusable path gives.
 */
#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

TEST(AddOn, LoadsAndFindsItsOwnSymbolsByType)
{
    const image_id image = load_add_on(KERNEL_TEST_ADDON);
    ASSERT_GT(image, 0) << strerror_status(image);

    void* function = nullptr;
    ASSERT_EQ(get_image_symbol(image, "addon_twice", B_SYMBOL_TYPE_TEXT, &function), B_OK);
    // Calling through the address shows it is really the function: 21 doubled is 42.
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(function)(21), 42);
    void* datum = nullptr;
    ASSERT_EQ(get_image_symbol(image, "addon_value", B_SYMBOL_TYPE_DATA, &datum), B_OK);
    EXPECT_EQ(*static_cast<int*>(datum), 42);
    void* any = nullptr;
    EXPECT_EQ(get_image_symbol(image, "addon_value", B_SYMBOL_TYPE_ANY, &any), B_OK);
    EXPECT_EQ(any, datum);

    struct Miss
    {
        const char* name;
        int32 type;
    };
    // The first two names exist but are of the other type, the third exists nowhere. A plain
    // dlsym() on the library's handle would find malloc through its dependencies, so the lookup
    // has to check which library a symbol comes from.
    for (const Miss& miss :
         {Miss{"addon_value", B_SYMBOL_TYPE_TEXT}, Miss{"addon_twice", B_SYMBOL_TYPE_DATA},
          Miss{"no_such_symbol", B_SYMBOL_TYPE_ANY},
          Miss{"malloc", B_SYMBOL_TYPE_TEXT}}) { // the C library's, not ours
        SCOPED_TRACE(miss.name);
        void* found = nullptr;
        EXPECT_EQ(get_image_symbol(image, miss.name, miss.type, &found), B_MISSING_SYMBOL);
        EXPECT_EQ(found, nullptr);
    }
    // An unknown type is a bad argument, not a missing symbol, even though the name exists.
    EXPECT_EQ(get_image_symbol(image, "addon_twice", 3, &function), B_BAD_VALUE);

    // Two loads are two images; unloading one leaves the other usable.
    const image_id again = load_add_on(KERNEL_TEST_ADDON);
    ASSERT_GT(again, image);
    EXPECT_EQ(unload_add_on(image), B_OK);
    EXPECT_EQ(get_image_symbol(again, "addon_twice", B_SYMBOL_TYPE_TEXT, &function), B_OK);
    // Runs code from the second image after the first was unloaded, which needs the library to be
    // still mapped.
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(function)(-4), -8);
    EXPECT_EQ(get_image_symbol(image, "addon_twice", B_SYMBOL_TYPE_TEXT, &function),
              B_BAD_IMAGE_ID);
    EXPECT_EQ(unload_add_on(image), B_BAD_IMAGE_ID);
    EXPECT_EQ(unload_add_on(again), B_OK);
}

TEST(AddOn, FilesThatAreNoAddOnFailToLoad)
{
    char folder[] = "/tmp/dolmets-addon-XXXXXX";
    // mkdtemp() writes the final name over the X's, so the path must be a writable array.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string text = std::string(folder) + "/notes.txt";
    FILE* file = std::fopen(text.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a library\n", file);
    std::fclose(file);

    EXPECT_EQ(load_add_on(text.c_str()), B_NOT_AN_EXECUTABLE);
    EXPECT_EQ(load_add_on(folder), B_NOT_AN_EXECUTABLE);
    EXPECT_EQ(load_add_on((std::string(folder) + "/missing.so").c_str()), B_ENTRY_NOT_FOUND);
    // A bare name is a file in the working directory, never a library from the search path.
    EXPECT_EQ(load_add_on("libc.so.6"), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(load_add_on(""), B_BAD_VALUE);
    EXPECT_EQ(load_add_on(nullptr), B_BAD_VALUE);

    // rmdir() removes only an empty folder, so the file has to go first.
    std::remove(text.c_str());
    rmdir(folder);
}
