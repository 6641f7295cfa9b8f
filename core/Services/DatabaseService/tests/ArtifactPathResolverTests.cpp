/*
 * Checks how a path pattern becomes a list of paths below a given root, where "~", "<USER>",
 * "{UUID}", "*" and the browser profile placeholder are expanded against the folders really there.
 * The fixture builds a small machine root before each of its tests, and its resolve() hands the
 * pattern and that root to the resolver, then returns the results root-relative and sorted. From
 * SetUp to TearDown the standard output goes into trace_, which keeps the resolver's tracing off
 * the console and lets one test read it. The matching test works on plain strings and needs none
 * of this.
 */
#include "core/Utils/ArtifactPathResolver.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Looks like a regular expression but stands in a pattern as literal text, as one path element.
// The doubled backslash gives the single one of "\d", and the same text is expected back where
// nothing replaces it.
constexpr const char* kProfile = "(Default|Profile \\d+|Guest Profile)";

// The parent folders come first because an output stream creates a file but no folders. The
// temporary stream closes at once and leaves an empty file.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream{file};
}

// A machine's root in a temporary folder: users alice and bob beside folders
// that are not users, and alice's browser profiles, qualifying or not.
class ArtifactPathResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"Users/alice", "Users/bob", "Users/Shared", "Users/Deleted Users", "Users/.hidden"})
            fs::create_directories(root_ / folder);
        // A plain file among the user folders: "~" must not take it for a user.
        touch(root_ / "Users/notes.txt");
        // The first four names qualify; U+0663 is a digit outside ASCII, and it counts. The others
        // fail for want of a number, or because text follows it as in "2b".
        for (const char* profile : {"Default", "Profile 12", "Guest Profile", "Profile \u0663", "Profile", "Profile x",
                                    "Profile 2b"})
            touch(chrome() / profile / "History");
        // The link has a qualifying name and leads to a real profile, yet no expected list holds
        // "Profile 3": a link is not taken as a profile.
        fs::create_directory_symlink(chrome() / "Default", chrome() / "Profile 3");
        // rdbuf() returns the buffer it replaces, which is kept so that TearDown can put it back.
        capture_ = std::cout.rdbuf(trace_.rdbuf());
    }

    // Must happen before trace_ is destroyed with the fixture, or std::cout would go on writing
    // into a dead buffer.
    void TearDown() override { std::cout.rdbuf(capture_); }

    fs::path chrome() const { return root_ / "Users/alice/Library/Chrome"; }

    // The resolved paths relative to the root, sorted (listing order is the file system's).
    std::vector<std::string> resolve(const std::string& path) const
    {
        std::vector<std::string> found;
        // lexically_relative() works on the text alone, so it also handles results that do not
        // exist on disk.
        for (const fs::path& url : ArtifactPathResolver::resolve(path, root_.path()))
            found.push_back(url.lexically_relative(root_.path()).string());
        std::sort(found.begin(), found.end());
        return found;
    }

    testing::TemporaryDirectory root_;
    std::ostringstream trace_;
    std::streambuf* capture_ = nullptr;
};

using Paths = std::vector<std::string>;

TEST_F(ArtifactPathResolverTest, LiteralPathYieldsItselfUnlessItIsALink)
{
    // A path without placeholders is not tested for existence: nothing has created "Absent", and
    // it still comes back.
    EXPECT_EQ(resolve("/Library/Absent/file.plist"), Paths{"Library/Absent/file.plist"});
    fs::create_symlink(root_ / "Users/notes.txt", root_ / "link.txt");
    EXPECT_EQ(resolve("/link.txt"), Paths{});
}

TEST_F(ArtifactPathResolverTest, HomeAndUserNameExpandOverUserFolders)
{
    EXPECT_EQ(resolve("~"), (Paths{"Users/alice", "Users/bob"}));
    EXPECT_EQ(resolve("~/"), (Paths{"Users/alice", "Users/bob"}));
    EXPECT_EQ(resolve("~/Library/Prefs/"), (Paths{"Users/alice/Library/Prefs", "Users/bob/Library/Prefs"}));
    // Within one path both placeholders take the same user, so two users give two paths and not
    // four.
    EXPECT_EQ(resolve("/var/<USER>/<USER>.log"), (Paths{"var/alice/alice.log", "var/bob/bob.log"}));
    // The two expansions are independent: every home gets every user name.
    EXPECT_EQ(resolve("~/Desktop/<USER>.txt"), (Paths{"Users/alice/Desktop/alice.txt", "Users/alice/Desktop/bob.txt",
                                                       "Users/bob/Desktop/alice.txt", "Users/bob/Desktop/bob.txt"}));
}

TEST_F(ArtifactPathResolverTest, WithoutUserFoldersHomeAndUserNameYieldNothing)
{
    // What stays in Users is Shared, Deleted Users, .hidden and notes.txt. None of them counts as
    // a user, so a pattern that needs one yields nothing, while a literal path is unaffected.
    fs::remove_all(root_ / "Users/alice");
    fs::remove_all(root_ / "Users/bob");
    EXPECT_EQ(resolve("~/Library"), Paths{});
    EXPECT_EQ(resolve("/var/<USER>.log"), Paths{});
    EXPECT_EQ(resolve("/etc/hosts"), Paths{"etc/hosts"});
}

TEST_F(ArtifactPathResolverTest, ProfilePlaceholderTakesQualifyingProfileFolders)
{
    const std::string alice = "Users/alice/Library/Chrome/";
    EXPECT_EQ(resolve("~/Library/Chrome/" + std::string(kProfile) + "/History"),
              (Paths{alice + "Default/History", alice + "Guest Profile/History", alice + "Profile 12/History",
                     alice + "Profile \u0663/History",
                     // bob has no profiles: his path keeps the placeholder text.
                     "Users/bob/Library/Chrome/" + std::string(kProfile) + "/History"}));
    // Without qualifying profiles a later wildcard finds nothing behind the placeholder.
    EXPECT_EQ(resolve("/Users/bob/Library/Chrome/" + std::string(kProfile) + "/*"), Paths{});
}

TEST_F(ArtifactPathResolverTest, WildcardsMatchWithinOneElement)
{
    for (const char* name : {"app-1234-data.db", "app-.db", "app-1234.sqlite", "other-1234-data.db", ".app-x.db"})
        touch(root_ / "Containers" / name);
    // "{UUID}" behaves like a star and does not check for a UUID: it takes "1234-data" and also
    // the empty text in "app-.db".
    EXPECT_EQ(resolve("/Containers/app-{UUID}.db"), (Paths{"Containers/app-.db", "Containers/app-1234-data.db"}));
    EXPECT_EQ(resolve("/Containers/*-data.db"), (Paths{"Containers/app-1234-data.db", "Containers/other-1234-data.db"}));
    // The star passes over ".app-x.db", a name that begins with a dot.
    EXPECT_EQ(resolve("/Containers/*"), (Paths{"Containers/app-.db", "Containers/app-1234-data.db",
                                               "Containers/app-1234.sqlite", "Containers/other-1234-data.db"}));
}

TEST_F(ArtifactPathResolverTest, WildcardMatchingNothingDropsOnlyItsPath)
{
    // Only alice gets a Mail folder. The pattern still expands to bob's home as well, where the
    // wildcard finds nothing and his path disappears.
    touch(root_ / "Users/alice/Library/Mail/inbox.db");
    EXPECT_EQ(resolve("~/Library/Mail/*.db"), Paths{"Users/alice/Library/Mail/inbox.db"});
}

TEST_F(ArtifactPathResolverTest, LinksFoundByWildcardsAreDroppedAndNotDescended)
{
    touch(root_ / "data/real/file");
    fs::create_directory_symlink(root_ / "data/real", root_ / "data/linked");
    fs::create_symlink(root_ / "data/real/file", root_ / "data/real/file-link");
    // "linked" leads to a folder but is a link, so the last wildcard drops it.
    EXPECT_EQ(resolve("/data/*"), Paths{"data/real"});
    // Two links are left out here: "linked" is not entered, and "file-link" inside the real folder
    // is not listed.
    EXPECT_EQ(resolve("/data/*/*"), Paths{"data/real/file"});
    // A literal element after a link is appended without a test.
    EXPECT_EQ(resolve("/data/*/file"), (Paths{"data/linked/file", "data/real/file"}));
}

TEST(ArtifactPathResolverMatching, MatchesAgainstStarElements)
{
    struct Case {
        const char* name;
        const char* element;
        bool matches;
    };
    // "a" against "a*a" fails because the text before and after the star may not share one
    // character. "xbya" fails because the pieces between stars must come in order, and "AB"
    // because case counts.
    for (const Case& c : std::vector<Case>{{"ab", "a*b", true},
                                           {"axxb", "a*b", true},
                                           {"ba", "a*b", false},
                                           {"abx", "a*b", false},
                                           {"a", "a*a", false},
                                           {"store.db", "*.db", true},
                                           {"store.db-wal", "*.db", false},
                                           {"xaybz", "*a*b*", true},
                                           {"xbya", "*a*b*", false},
                                           {"Anything", "*", true},
                                           {"AB", "a*b", false}}) {
        EXPECT_EQ(ArtifactPathResolver::matches(c.name, c.element), c.matches) << c.name << " ~ " << c.element;
    }
}

TEST_F(ArtifactPathResolverTest, TracesEachStage)
{
    // Two users give two entries after the name is filled in. Neither user folder holds a name
    // beginning with "a", so the last stage ends up empty.
    ArtifactPathResolver::resolve("/Users/<USER>/a{UUID}", root_.path());
    const std::string expected = "PATH :\n\t- /Users/<USER>/a{UUID}\n\n"
                                 "normalized :\n\t- /Users/<USER>/a*\n\n";
    EXPECT_TRUE(trace_.str().starts_with(expected)) << trace_.str();
    EXPECT_NE(trace_.str().find("afterToken :\n\t- /Users/"), std::string::npos);
    // The first entry follows "- " with a space, later ones follow "-" without it, so this text
    // can only come from the second user's path.
    EXPECT_NE(trace_.str().find("\n\t-/Users/"), std::string::npos) << "list entries after the first";
    EXPECT_TRUE(trace_.str().ends_with("globbed    :\n\t- \n\n" + std::string(75, '*') + "\n\n")) << trace_.str();
}

} // namespace
} // namespace quarn
