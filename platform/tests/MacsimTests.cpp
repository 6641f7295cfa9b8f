/*
 * Runs the macsim tool on a fresh temporary folder in each test and checks its exit status, its
 * output and the files it leaves. The folder is the only state carried from one command to the
 * next, so create comes first and the commands that add, show or serve follow. The account tests
 * share a fixture that creates the Mac and passes passwords on standard input. The last test keeps
 * macsim running as a server, takes the address from its first line of output, and fetches from it
 * with libcurl, trusting the authority file in the Mac's folder.
 */
#include "platform/tests/SimulatedMacFixture.h"

#include "platform/ChildProcess.h"
#include "platform/sandbox/AccountList.h"
#include "testing/FileContent.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarn::platform::testing {
namespace {

// A simulated Mac's drives are files as large as the drives (hundreds of
// gigabytes), which only their data takes room in: making one writes a few
// hundred kilobytes, whatever the drives' sizes.
TEST(MacsimTest, CreatesAMacWithProductAndBlankDrivesWritingOnlyTheirData)
{
    quarn::testing::TemporaryDirectory folder;
    const std::string root = folder.path().string();
    ASSERT_EQ(runTool("macsim", {"create", "--root", root, "--version", "14.6", "--build", "23G80"}).status, 0);
    ASSERT_EQ(runTool("macsim", {"add-product", "--root", root, "--serial", "QV-77"}).status, 0);
    ASSERT_EQ(runTool("macsim", {"add-blank", "--root", root, "--external"}).status, 0);
    // Adds up the sizes the files claim. Links are left out because is_regular_file follows them,
    // which would count a target again.
    std::uintmax_t apparentBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.is_regular_file() && !entry.is_symlink())
            apparentBytes += entry.file_size();
    // At least 100 GiB claimed against less than 16 MiB really allocated, which only sparse files
    // can satisfy.
    EXPECT_GT(apparentBytes, std::uintmax_t{100} << 30) << "the drives' files";
    EXPECT_LT(quarn::testing::bytesOnDisk(folder.path()), std::uintmax_t{16} << 20) << "bytes on disk";

    const ToolRun show = runTool("macsim", {"show", "--root", root});
    ASSERT_EQ(show.status, 0) << show.error;
    for (const char* expected : {"macOS 14.6 (23G80)", "USB serial QV-77", "\"SONOMA\" [System]", "\"LIVE\"  mounted at",
                                 "\"QUARN Tessel Data\"  mounted at", "blank"})
        EXPECT_NE(show.output.find(expected), std::string::npos) << expected << '\n' << show.output;

    const auto version = plist::fromPlist([&] {
        std::ifstream in(folder / "System/Library/CoreServices/SystemVersion.plist");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(version);
    EXPECT_EQ((*version)["ProductBuildVersion"], "23G80");
}

TEST(MacsimTest, ShowMarksTheHiddenSystemVolumesAndSavingKeepsTheMark)
{
    quarn::testing::TemporaryDirectory folder;
    const std::string root = folder.path().string();
    ASSERT_EQ(runTool("macsim", {"create", "--root", root}).status, 0);
    ASSERT_EQ(runTool("macsim", {"add-product", "--root", root}).status, 0);
    // Any change makes macsim write the description anew.
    ASSERT_EQ(runTool("macsim", {"fault", "set-icon", "refuse", "--root", root}).status, 0);

    const ToolRun show = runTool("macsim", {"show", "--root", root});
    ASSERT_EQ(show.status, 0) << show.error;
    // Gives the first output line that contains the text, or an empty string when none does.
    auto lineOf = [&](const std::string& volume) {
        std::istringstream lines(show.output);
        for (std::string line; std::getline(lines, line);)
            if (line.find(volume) != std::string::npos)
                return line;
        return std::string();
    };
    // The temporary folder's path may lead through a symbolic link, while the output is expected
    // to name the resolved path, so it is resolved here before comparing.
    const std::string systemVolumes = (fs::canonical(folder.path()) / "System" / "Volumes").string();
    for (const char* role : {"Data", "Preboot", "VM"})
        EXPECT_NE(show.output.find(systemVolumes + "/" + role + " (hidden)"), std::string::npos) << role << '\n'
                                                                                                  << show.output;
    EXPECT_EQ(lineOf("\"Macintosh HD\"").find("(hidden)"), std::string::npos);
    EXPECT_EQ(lineOf("\"LIVE\"").find("(hidden)"), std::string::npos);
    // The recovery volume is listed but must not be shown as mounted.
    EXPECT_EQ(lineOf("\"Recovery\" [Recovery]").find("mounted"), std::string::npos);
}

// A folder that already holds something else must make create fail with a message and leave the
// file where it was.
TEST(MacsimTest, CreateLeavesAFolderOfOtherFilesAlone)
{
    quarn::testing::TemporaryDirectory folder;
    fs::create_directories(folder / "Volumes");
    std::ofstream(folder / "Volumes" / "notes.txt") << "keep\n";
    const ToolRun run = runTool("macsim", {"create", "--root", folder.path().string()});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.error.find("refused"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "Volumes" / "notes.txt"));
}

// A simulated Mac and `macsim add-account` on it, the password given on standard input.
class MacsimAccountTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the Mac
    // being there.
    void SetUp() override { ASSERT_EQ(runTool("macsim", {"create", "--root", root()}).status, 0); }

    std::string root() const { return folder_.path().string(); }
    fs::path accounts() const { return folder_ / "Users" / "accounts.json"; }
    std::string accountsText() const
    {
        std::ifstream in(accounts());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Writes the input to a file that becomes macsim's standard input, and puts the given
    // arguments after the root. The stream is closed before the tool starts, so the tool sees the
    // whole input.
    ToolRun addAccount(const std::vector<std::string>& arguments, const std::string& input)
    {
        std::ofstream(input_, std::ios::trunc) << input;
        std::vector<std::string> all{"add-account", "--root", root()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runTool("macsim", all, input_);
    }

    quarn::testing::TemporaryDirectory folder_;
    // Holds the password input outside the simulated Mac, so that the Mac's folder has only what
    // macsim itself wrote there.
    quarn::testing::TemporaryDirectory scratch_;
    // Initialised from scratch_, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    fs::path input_ = scratch_ / "input";
};

TEST_F(MacsimAccountTest, StoresASaltedRecordThatOnlyItsOwnerCanRead)
{
    const ToolRun added = addAccount({"examiner"}, "correct horse battery\n");
    ASSERT_EQ(added.status, 0) << added.error;
    EXPECT_NE(added.output.find("account examiner added"), std::string::npos) << added.output;

    struct stat status{};
    ASSERT_EQ(::stat(accounts().c_str(), &status), 0);
    // The mask keeps the set-id and sticky bits too, so the mode must be exactly read and write
    // for the owner.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    for (const std::string& text : {accountsText(), added.output, added.error})
        EXPECT_EQ(text.find("correct horse"), std::string::npos) << text;
    // Counts the names that begin with accounts.json: a leftover such as accounts.json.tmp would
    // make it two.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(accounts().parent_path()))
        entries += entry.path().filename().string().rfind("accounts.json", 0) == 0;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";

    const auto record = AccountList::read(accounts(), "examiner");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->iterations, PasswordRecord::defaultIterations);
    EXPECT_EQ(record->salt.size(), PasswordRecord::saltLength);
    EXPECT_TRUE(record->matches("correct horse battery"));
    // The line's end is not part of the password: the input had a newline, the stored password has
    // none. The second account below ends its line with a carriage return and a newline, and both
    // must go.
    EXPECT_FALSE(record->matches("correct horse battery\n"));

    // The same password for another account gets its own salt.
    ASSERT_EQ(addAccount({"second"}, "correct horse battery\r\n").status, 0);
    const auto second = AccountList::read(accounts(), "second");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->matches("correct horse battery"));
    // Different salts give different derived keys, so the list does not reveal that two accounts
    // share a password.
    EXPECT_NE(second->salt, record->salt);
    EXPECT_NE(second->derivedKey, record->derivedKey);
}

TEST_F(MacsimAccountTest, ReplacesThePasswordOfAnExistingAccountAndKeepsTheOthers)
{
    ASSERT_EQ(addAccount({"examiner"}, "first password\n").status, 0);
    ASSERT_EQ(addAccount({"analyst"}, "analyst password\n").status, 0);
    const ToolRun replaced = addAccount({"examiner"}, "second password\n");
    ASSERT_EQ(replaced.status, 0) << replaced.error;
    EXPECT_NE(replaced.output.find("password of account examiner replaced"), std::string::npos) << replaced.output;

    const auto examiner = AccountList::read(accounts(), "examiner");
    ASSERT_TRUE(examiner);
    EXPECT_TRUE(examiner->matches("second password"));
    EXPECT_FALSE(examiner->matches("first password"));
    const auto analyst = AccountList::read(accounts(), "analyst");
    ASSERT_TRUE(analyst);
    EXPECT_TRUE(analyst->matches("analyst password"));
    // Three additions but two names: the replacement must take the place of the old record and not
    // be added beside it.
    EXPECT_EQ(nlohmann::json::parse(accountsText())["accounts"].size(), 2u);
}

TEST_F(MacsimAccountTest, RefusesAnEmptyPasswordAMissingNameAndAFileThatIsNoAccountList)
{
    // An unusable password gives status 1, a wrong number of names status 2.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        int status;
    };
    for (const Case& refused : {Case{"no input", {"examiner"}, "", 1}, Case{"an empty line", {"examiner"}, "\n", 1},
                                Case{"no name", {}, "secret\n", 2}, Case{"two names", {"a", "b"}, "secret\n", 2}}) {
        const ToolRun run = addAccount(refused.arguments, refused.input);
        EXPECT_EQ(run.status, refused.status) << refused.what;
        // The cases run one after another on the same Mac, so this also shows that no earlier
        // refusal left a list behind.
        EXPECT_FALSE(fs::exists(accounts())) << refused.what;
    }

    // Valid JSON of the wrong shape. The command must fail and leave the text unchanged, not
    // replace it with a new list.
    std::ofstream(accounts()) << "{\"accounts\": \"not a list\"}\n";
    const ToolRun run = addAccount({"examiner"}, "secret\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error.find("not an account list"), std::string::npos) << run.error;
    EXPECT_EQ(accountsText(), "{\"accounts\": \"not a list\"}\n");
}

// Receives the body in pieces, as many calls as libcurl needs, and appends each to the string
// given as CURLOPT_WRITEDATA. Returning any other number than the bytes passed in would make
// libcurl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Keeps the transfer's result apart from the HTTP status: a 404 is still CURLE_OK, since no option
// turns it into an error, and the status stays 0 when no response came.
struct Fetch {
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string body;
};

// Fetches the URL with the given file as the certificate authorities to trust. Certificate checks
// are left at libcurl's default, which is on, so an unknown authority shows as a failed result.
Fetch fetch(const std::string& url, const fs::path& authority)
{
    Fetch fetched;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, authority.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    fetched.result = curl_easy_perform(curl);
    // The status has to be read before the cleanup, which frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_cleanup(curl);
    return fetched;
}

// Gives the digest as 64 lowercase hexadecimal digits, the form in which the manifest's hash is
// compared.
std::string sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating zero. The format pads, so byte 10 becomes "0a"; without
        // that, digits would be lost.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

TEST(MacsimTest, ServesTheManifestOverHttpsTrustedThroughTheSandboxAuthority)
{
    quarn::testing::TemporaryDirectory folder;
    const std::string root = folder.path().string();
    ASSERT_EQ(runTool("macsim", {"create", "--root", root}).status, 0);

    // Port 0 lets the system choose a free port, so the real one is known only from the address
    // the server prints.
    auto server = ChildProcess::start({toolPath("macsim").string(), "serve", "--root", root, "--port", "0",
                                       "--version", "3.1.4"},
                                      ChildProcess::Output::pipe, ChildProcess::Output::inherit);
    ASSERT_TRUE(server);
    std::string line;
    // Reads one byte at a time up to the first newline, blocking until the server has printed it.
    // The loop also ends when the pipe closes or fails, and the missing address is then reported
    // below.
    for (char c; line.find('\n') == std::string::npos && read(server->outputDescriptor, &c, 1) == 1;)
        line += c;
    const auto start = line.find("https://");
    ASSERT_NE(start, std::string::npos) << line;
    // The address runs from its scheme to the next space; the rest of the line is left out.
    const std::string url = line.substr(start, line.find(' ', start) - start);
    const fs::path authority = folder / "tls/ca.pem";

    const Fetch manifest = fetch(url, authority);
    ASSERT_EQ(manifest.result, CURLE_OK) << curl_easy_strerror(manifest.result);
    EXPECT_EQ(manifest.status, 200);
    const json document = json::parse(manifest.body);
    const json entry = document["updaters-universal"]["quarn_tessel"];
    EXPECT_EQ(entry["version"], "3.1.4");
    EXPECT_TRUE(document["updaters-universal"].contains("quarn_tessel-dev"));
    EXPECT_TRUE(document["base_url-dev"].is_string());

    // The image's address is the manifest's base address followed by the entry's own part, as a
    // client of the manifest would join them. The bytes received must have the hash that the same
    // entry gives.
    const Fetch image = fetch(document["base_url"].get<std::string>() + entry["url"].get<std::string>(), authority);
    ASSERT_EQ(image.result, CURLE_OK);
    EXPECT_EQ(sha256(image.body), entry["hash-sha256"]);

    // Verification stays on: without the sandbox authority the server is not trusted.
    const Fetch untrusted = fetch(url, "/nonexistent-authority.pem");
    EXPECT_NE(untrusted.result, CURLE_OK);
    // Puts an unknown name in place of the last part of the manifest's path. The authority is the
    // right one here, so the transfer works and the refusal is the server's 404.
    EXPECT_EQ(fetch(url.substr(0, url.rfind('/')) + "/secret", authority).status, 404);

    // The server must handle the signal and exit with 0; waiting for it also reaps the child.
    kill(server->pid, SIGTERM);
    EXPECT_EQ(ChildProcess::wait(server->pid), 0);
    // Closed only after the server has exited, since a write to a pipe without a reader would
    // raise SIGPIPE in it.
    close(server->outputDescriptor);
}

} // namespace
} // namespace quarn::platform::testing
