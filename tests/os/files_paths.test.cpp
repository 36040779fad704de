// SPDX-License-Identifier: MIT
// Full paths, path splitting, and the program's own locations.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "os/files.h"
#include "support/tempdir.h"

namespace brivox {
namespace {

using test::TempDir;

// Checks how path texts are completed and split, and where the program finds its own folders. The
// FullPath and SplitPath tables work on text, so the folders they name need not exist. The later
// tests depend on the working directory and the environment, which belong to the whole process;
// InDirectory and ScopedEnv change them for one scope and put them back, so that later tests see
// the old state.
TEST(FullPath, ResolvesAgainstTheBaseDirectory) {
    struct Case {
        std::string text;
        std::optional<std::string> full;  // nothing: must fail
    };
    const std::string base = "/home/ann/";
    // A path of exactly kMaxPath bytes, and one byte more.
    std::string atLimit;
    while (atLimit.size() + 101 <= kMaxPath) atLimit += "/" + std::string(100, 'p');
    // The loop adds 101 bytes a round and stops when another round would not fit; this last part,
    // a slash and a run of q, fills the rest exactly. With a limit of 1000, nine rounds give 909
    // bytes and the run is 90 long.
    atLimit += "/" + std::string(kMaxPath - atLimit.size() - 1, 'q');
    // From /home/ann/, "../.." climbs two levels and gives "/", while a third ".." fails instead
    // of stopping at the root. An empty text keeps the base's final slash but "." drops it. The
    // text with a zero byte needs its length of 3, or the string would end after "a".
    const std::vector<Case> cases = {
        {"data.txt", "/home/ann/data.txt"},
        {"sub/", "/home/ann/sub/"},
        {"", "/home/ann/"},
        {".", "/home/ann"},
        {"/etc/brivox.ini", "/etc/brivox.ini"},
        {"../bob/./keys//k.key", "/home/bob/keys/k.key"},
        {"../..", "/"},
        {"../../", "/"},
        {"/a/b/../../c", "/c"},
        {"archive.tar.gz", "/home/ann/archive.tar.gz"},
        {"*.key", "/home/ann/*.key"},
        {"../../..", std::nullopt},
        {"/..", std::nullopt},
        {"/a/../../b", std::nullopt},
        {std::string(kMaxName + 1, 'n'), std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {atLimit, atLimit},
        {atLimit + "x", std::nullopt},
    };
    ASSERT_EQ(atLimit.size(), kMaxPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        Result<std::string> full = FullPath(c.text, base);
        if (c.full) {
            ASSERT_TRUE(full.ok()) << full.error();
            EXPECT_EQ(*full, *c.full);
        } else {
            ASSERT_FALSE(full.ok()) << *full;
            EXPECT_FALSE(full.error().empty());
        }
    }
    // A long relative text over a long base is measured whole.
    EXPECT_FALSE(FullPath(atLimit.substr(1), "/x/").ok());
    // The base itself must be absolute, or even a plain name is refused.
    EXPECT_FALSE(FullPath("name", "relative/").ok());
}

TEST(SplitPath, GivesDirectoryNameExtensionAndWildcard) {
    struct Case {
        std::string path, dir, name, ext;
        bool wildcard;
    };
    // The cuts fall after the last slash and before the last dot, so dir, name and ext joined
    // together give the path again. A leading dot belongs to the name, as in ".profile". The
    // wildcard flag looks at the last part alone: "/home/a*b/plain.txt" does not set it.
    const std::vector<Case> cases = {
        {"/home/ann/data.txt", "/home/ann/", "data", ".txt", false},
        {"/home/ann/archive.tar.gz", "/home/ann/", "archive.tar", ".gz", false},
        {"/home/ann/VERYLONGNAME.JPEG", "/home/ann/", "VERYLONGNAME", ".JPEG", false},
        {"/home/ann/noext", "/home/ann/", "noext", "", false},
        {"/home/ann/trailing.", "/home/ann/", "trailing", ".", false},
        {"/home/ann/sub/", "/home/ann/sub/", "", "", false},
        {"/", "/", "", "", false},
        {"/home/ann/.profile", "/home/ann/", ".profile", "", false},
        {"/home/ann/*.key", "/home/ann/", "*", ".key", true},
        {"/home/ann/keys.k?y", "/home/ann/", "keys", ".k?y", true},
        {"/home/a*b/plain.txt", "/home/a*b/", "plain", ".txt", false},
        {"with blank.txt", "", "with blank", ".txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.dir, c.dir);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.ext, c.ext);
        EXPECT_EQ(parts.wildcard, c.wildcard);
    }
}

// Runs `body` with the working directory changed, and changes it back.
template <class Body>
void InDirectory(const std::string& dir, Body body) {
    char old[PATH_MAX];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    // A failed ASSERT inside the body returns from the body alone, so the change back below still
    // happens.
    body();
    ASSERT_EQ(::chdir(old), 0);
}

TEST(StartupDirectory, IsTheWorkingDirectoryWithOneSlash) {
    TempDir dir;
    // getcwd reports the path with links resolved, so the expected text must be resolved too.
    // realpath also drops the final slash, which is added again.
    char* real = ::realpath(dir.path().c_str(), nullptr);
    std::string expected = std::string(real) + "/";
    std::free(real);
    InDirectory(dir.path(), [&] { EXPECT_EQ(GetStartupDirectory(), expected); });
    // The root already ends in a slash and must not become "//".
    InDirectory("/", [] { EXPECT_EQ(GetStartupDirectory(), "/"); });
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because setenv and unsetenv may invalidate the pointer that
        // getenv returned. A variable that was not set leaves old_ empty, and the destructor then
        // unsets it again.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object, as string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramLocations, SettingsDirectoryFollowsTheEnvironment) {
    // HOME stays fixed for the whole test, while each block below sets or clears XDG_CONFIG_HOME
    // for itself.
    ScopedEnv home("HOME", "/home/ann");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg/x");
        EXPECT_EQ(GetSettingsDirectory(), "/cfg/x/");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "relative/dir");  // not absolute: ignored
        EXPECT_EQ(GetSettingsDirectory(), "/home/ann/.config/");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(GetSettingsDirectory(), "/home/ann/.config/");
    }
}

TEST(ProgramLocations, ProgramFileAndDirectory) {
    std::string program = GetModuleFileName();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program[0], '/');
    std::string dir = GetProgramDirectory();
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(program.substr(0, dir.size()), dir);
    // This ties the test to the name of its own executable: renaming the test program means
    // changing this text.
    EXPECT_EQ(program.substr(dir.size()), "brivox_tests");
}

TEST(ProgramLocations, EnsureDirectoryCreatesMissingParents) {
    TempDir dir;
    std::string nested = dir.path() + "a/b/c/";
    EXPECT_TRUE(EnsureDirectory(nested));
    struct stat st {};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(EnsureDirectory(nested));  // already there
    test::WriteFile(dir.path() + "file", "x");
    // A plain file cannot serve as a parent, nor, in the next check, pass for the directory
    // itself.
    EXPECT_FALSE(EnsureDirectory(dir.path() + "file/sub/"));
    EXPECT_FALSE(EnsureDirectory(dir.path() + "file"));
}

}  // namespace
}  // namespace brivox
