// The desktop files: the launcher, and the project type known by its first 15 bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks the desktop integration by using the packaging files as a desktop would. The MIME
// description is installed into a scratch data directory, its database is built there, and gio is
// asked for the types of sample files. The launcher is read as plain text and searched for the
// entries it needs. Both helpers return an empty string when they get nothing, so a check that
// expects a text then fails.
std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    return out;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Packaging, ProjectFilesAreKnownByTheirFirstBytes)
{
    if (std::system("command -v update-mime-database >/dev/null && command -v gio >/dev/null") != 0)
        GTEST_SKIP() << "needs shared-mime-info and gio";
    const fs::path data = fs::temp_directory_path() / ("dolmets-mime-" + std::to_string(getpid()));
    fs::create_directories(data / "mime" / "packages");
    fs::copy_file(PACKAGING_DIR "/dolmets-mime.xml", data / "mime" / "packages" / "dolmets.xml");
    // Builds the database that gio reads, so it has to come after the copy and before the first
    // query.
    ASSERT_EQ(std::system(("update-mime-database '" + (data / "mime").string() + "' 2>/dev/null").c_str()), 0);
    std::ofstream(data / "song") << "dolmets project\n0.0 1.0 10.0\n";
    // With its newline this is 15 bytes as well, but the last one differs from the "t" of the full
    // mark.
    std::ofstream(data / "almost") << "dolmets projec\n";
    std::ofstream(data / "renamed.dat") << "dolmets project";

    // Set for the single command only, so the user's own database is neither read nor changed.
    const std::string env = "XDG_DATA_HOME='" + data.string() + "' XDG_DATA_DIRS=/usr/share ";
    auto type_of = [&](const char* name) {
        return output_of(env + "gio info -a standard::content-type '" + (data / name).string() +
                         "' 2>/dev/null");
    };
    EXPECT_NE(type_of("song").find("application/x-dolmets-project"), std::string::npos);
    EXPECT_NE(type_of("renamed.dat").find("application/x-dolmets-project"), std::string::npos);
    EXPECT_EQ(type_of("almost").find("application/x-dolmets-project"), std::string::npos);
    fs::remove_all(data);
}

TEST(Packaging, TheLauncherOpensSoundAndProjectFiles)
{
    const std::string desktop = read_text(PACKAGING_DIR "/dolmets.desktop");
    ASSERT_FALSE(desktop.empty());
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(desktop.find("\nExec=dolmets %F\n"), std::string::npos) << "several files at once";
    EXPECT_NE(desktop.find("\nIcon=dolmets\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(PACKAGING_DIR "/dolmets.svg"));
    const size_t types = desktop.find("\nMimeType=");
    ASSERT_NE(types, std::string::npos);
    // The match begins with a newline, so the search for the end of the line starts one character
    // later.
    const std::string list = desktop.substr(types, desktop.find('\n', types + 1) - types);
    for (const char* type : {"application/x-dolmets-project;", "audio/x-aiff;", "audio/x-wav;"})
        EXPECT_NE(list.find(type), std::string::npos) << type;
}

} // namespace
