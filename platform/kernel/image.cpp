/*
 * Loads shared libraries as add-ons, files each under an image id and looks up symbols in them.
 * load_add_on checks the path before handing it to dlopen and stores the handle in a table as a
 * shared Image. get_image_symbol holds its own reference for the whole lookup, while unload_add_on
 * drops the table's, so the library is closed once both have let go.
 */
#include "platform/kernel/IdTable.h"
#include "platform/kernel/OS.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <string>

namespace {

// A loaded library; closed when the last holder lets go, so a lookup that races with
// unload_add_on never touches an unmapped image.
struct Image
{
    explicit Image(void* handle) : handle(handle) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() { dlclose(handle); }

    void* const handle;
};

IdTable<Image>& images()
{
    // Never deleted, so process exit does not run dlclose on libraries whose code may still be in
    // use.
    static IdTable<Image>& table = *new IdTable<Image>;
    return table;
}

bool type_matches(const ElfW(Sym) & symbol, int32 symbol_type)
{
    const unsigned type = ELF64_ST_TYPE(symbol.st_info);
    switch (symbol_type) {
    case B_SYMBOL_TYPE_TEXT:
        return type == STT_FUNC || type == STT_GNU_IFUNC;
    case B_SYMBOL_TYPE_DATA:
        return type == STT_OBJECT || type == STT_COMMON;
    default:
        // B_SYMBOL_TYPE_ANY ends up here; get_image_symbol has already turned unknown values away.
        return true;
    }
}

} // namespace

image_id load_add_on(const char* path)
{
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    struct stat info;
    // dlopen answers null for every failure, so a missing file has to be told apart before it is
    // tried.
    if (stat(path, &info) != 0)
        return B_ENTRY_NOT_FOUND;
    if (!S_ISREG(info.st_mode))
        return B_NOT_AN_EXECUTABLE;
    // A bare name would make dlopen search the library path instead of opening this file.
    std::string file = path;
    if (file.find('/') == std::string::npos)
        file = "./" + file;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return B_NOT_AN_EXECUTABLE;
    return images().Add(std::make_shared<Image>(handle), B_NO_MEMORY);
}

status_t unload_add_on(image_id id)
{
    return images().Remove(id) != nullptr ? B_OK : B_BAD_IMAGE_ID;
}

status_t get_image_symbol(image_id id, const char* name, int32 symbol_type, void** location)
{
    if (name == nullptr || location == nullptr)
        return B_BAD_VALUE;
    if (symbol_type != B_SYMBOL_TYPE_TEXT && symbol_type != B_SYMBOL_TYPE_DATA &&
        symbol_type != B_SYMBOL_TYPE_ANY)
        return B_BAD_VALUE;
    std::shared_ptr<Image> image = images().Find(id);
    if (image == nullptr)
        return B_BAD_IMAGE_ID;
    void* address = dlsym(image->handle, name);
    if (address == nullptr)
        return B_MISSING_SYMBOL;

    // dlsym also searches the libraries the image depends on; only the image's own count.
    link_map* own_map = nullptr;
    link_map* found_map = nullptr;
    void* symbol = nullptr;
    Dl_info found;
    // If the add-on uses libc, a lookup of malloc finds libc's address, whose link map differs
    // from the add-on's, and counts as missing.
    if (dlinfo(image->handle, RTLD_DI_LINKMAP, &own_map) != 0 ||
        dladdr1(address, &found, reinterpret_cast<void**>(&found_map), RTLD_DL_LINKMAP) == 0 ||
        found_map != own_map)
        return B_MISSING_SYMBOL;
    // Without a symbol entry for the address there is no type to compare, and the address is
    // accepted.
    if (dladdr1(address, &found, &symbol, RTLD_DL_SYMENT) != 0 && symbol != nullptr &&
        !type_matches(*static_cast<const ElfW(Sym)*>(symbol), symbol_type))
        return B_MISSING_SYMBOL;
    *location = address;
    return B_OK;
}
