// macsim: makes and inspects simulated Macs (see the README).

#include "platform/HostPaths.h"
#include "platform/sandbox/AccountList.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "platform/tools/UpdateServer.h"

#include <openssl/crypto.h>

#include <csignal>
#include <iostream>
#include <map>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace quarn::platform;

namespace {

// Printed to standard error, with exit status 2, by run(), fault() and addAccount() when the words
// of the command line don't fit. The text is kept by hand: parse() takes option names it does not
// know without complaint, so a new option works unlisted.
const char* const usage = R"(usage: macsim <command> [options]     (sandbox: $QUARN_SIM_ROOT or --root <folder>)

  create [--version 14.5] [--build 23F79]     a fresh Mac with its internal boot disk
  add-product [--name N] [--serial S] [--size BYTES]
                                              an external USB product drive, mounted, with configurations
  add-blank [--external|--internal|--virtual] [--name N] [--serial S] [--size BYTES]
                                              a blank disk
  make-image --output FILE [--version V] [--pad BYTES]
                                              an update image (DMG holding a raw product image)
  serve [--port 8443] [--image FILE] [--version V] [--bytes-per-second N] [--manifest FILE]
                                              the HTTPS update server (manifest.json and the image,
                                              sent no faster than N bytes a second when given; the
                                              manifest as FILE's bytes, when given)
  show                                        the Mac's disks, volumes and switches
  add-account <short name>                    adds a local account or sets its password, which is
                                              read from standard input (one line, not echoed)
  fault call <tool> <status|nondict> [--times N] -- <argument prefix...>
  fault apfs-delay <k>                        APFS volumes stay unmounted for the next k mount requests
  fault admin <granted|denied|failing>        the answer to administrator-rights requests
  fault set-icon <refuse|accept>              the workspace's answer to setting icons
  fault copy-hold <seconds>                   the copy tool holds on this long after it has copied
  fault clear                                 every switch off
)";

// The command line in three parts. The keys of `values` keep their leading dashes ("--name"), and
// since run() parses from argv[1], positional[0] is the command word itself.
struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::vector<std::string> rest; // after "--"

    // The fallback serves only an option that is absent: one given as the last word, without a
    // value, yields empty text.
    std::string value(const std::string& name, const std::string& fallback) const
    {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    bool has(const std::string& name) const { return values.contains(name); }
};

Options parse(int argc, char** argv, int first)
{
    // These take no value. An option missing here swallows the next word: without the entry,
    // "--virtual --name X" would store "--name" as the value of --virtual and leave X positional.
    static const std::vector<std::string> flags{"--external", "--internal", "--virtual"};
    Options options;
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i];
        // What follows is kept word for word, dashes included, so a fault's argument prefix can
        // hold options meant for the faulted tool. With nothing after "--" the range is empty.
        if (argument == "--") {
            options.rest.assign(argv + i + 1, argv + argc);
            break;
        }
        if (argument.rfind("--", 0) == 0) {
            // The bounds test keeps ++i below from stepping past the last argument. A repeated
            // option overwrites its earlier value.
            if (std::find(flags.begin(), flags.end(), argument) != flags.end() || i + 1 >= argc)
                options.values[argument] = "";
            else
                options.values[argument] = argv[++i];
        } else {
            options.positional.push_back(argument);
        }
    }
    return options;
}

// Text that does not start with a number, or is empty, makes std::stoull throw, which main()
// reports with exit status 1.
std::uint64_t sizeOption(const Options& options, std::uint64_t fallback)
{
    return options.has("--size") ? std::stoull(options.value("--size", "0")) : fallback;
}

void show(Sandbox& sandbox)
{
    const auto& description = sandbox.description();
    std::cout << "Simulated Mac at " << sandbox.root().string() << '\n'
              << "  " << description.system.productName << ' ' << description.system.productVersion << " ("
              << description.system.buildVersion << "), " << description.system.architecture << ", serial "
              << description.system.serialNumber << '\n'
              << "  administrator rights: " << description.adminRights << '\n';
    for (const auto& device : sandbox.devices()) {
        // Whole disks stand at the margin and the devices that are not whole are set deeper
        // beneath, which relies on the order devices() gives them in.
        std::string indent = device.isWhole() ? "  " : "      ";
        std::cout << indent << "/dev/" << device.identifier;
        if (device.isWhole()) {
            std::cout << "  " << (device.internal ? "internal" : "external") << ", "
                      << (device.isVirtual ? "virtual" : "physical") << ", " << device.size << " bytes";
            if (!device.mediaName.empty())
                std::cout << ", \"" << device.mediaName << '"';
            // Both tests are needed: a device may have no disk record, and a record may have no
            // USB serial.
            if (const DiskRecord* disk = sandbox.diskRecord(device.identifier); disk && disk->usbSerial)
                std::cout << ", USB serial " << *disk->usbSerial;
            if (device.kind == Device::Kind::container)
                std::cout << ", APFS container on " << device.physicalStore;
            if (device.kind == Device::Kind::disk && device.content.empty())
                std::cout << ", blank";
        } else {
            // Empty content has two readings: here it marks an APFS volume, while on a whole
            // device of kind `disk` it means blank.
            std::cout << "  " << (device.content.empty() ? "APFS volume" : device.content);
            if (device.volume) {
                std::cout << " \"" << device.volume->name << '"';
                for (const auto& role : device.volume->roles)
                    std::cout << " [" << role << ']';
            }
            if (!device.mountPoint.empty())
                std::cout << "  mounted at " << device.mountPoint << (device.hidden ? " (hidden)" : "");
        }
        std::cout << '\n';
    }
    // Taken from the description's JSON form, so a switch added to that form shows up here without
    // a change.
    const json faults = json(description)["faults"];
    std::cout << "  fault switches: " << faults.dump() << '\n';
}

// Changes the sandbox's description in place through references, then saves it once at the end.
// words[0] is "fault" itself, so each count below is one more than the words after it.
int fault(Sandbox& sandbox, const Options& options)
{
    auto& faults = sandbox.description().faults;
    const auto& words = options.positional;
    const std::string kind = words.size() > 1 ? words[1] : "";
    // For example, "fault call mdutil 1 --times 2 -- -s" has four positional words and gives tool
    // "mdutil", exitStatus 1, times 2 and arguments {"-s"}.
    if (kind == "call" && words.size() == 4) {
        CallFault call;
        call.tool = words[2];
        call.arguments = options.rest;
        if (words[3] == "nondict")
            call.kind = "nonDictionary";
        else
            call.exitStatus = std::stoi(words[3]);
        // Left alone without the option, so that the default of CallFault stands.
        if (options.has("--times"))
            call.times = std::stoi(options.value("--times", "1"));
        // Added to the earlier call faults, which stay until "fault clear". A number that cannot
        // be read has thrown before this, leaving the list as it was.
        faults.calls.push_back(call);
    } else if (kind == "apfs-delay" && words.size() == 3) {
        faults.apfsMountDelay = std::stoi(words[2]);
    } else if (kind == "admin" && words.size() == 3 && (words[2] == "granted" || words[2] == "denied" || words[2] == "failing")) {
        sandbox.description().adminRights = words[2];
    } else if (kind == "set-icon" && words.size() == 3) {
        faults.setIconRefused = words[2] == "refuse";
    } else if (kind == "copy-hold" && words.size() == 3) {
        faults.copyHoldSeconds = std::stoi(words[2]);
    } else if (kind == "clear") {
        faults = Faults{};
        // The answer on administrator rights lies outside Faults, so resetting that struct does
        // not reach it.
        sandbox.description().adminRights = "granted";
    } else {
        std::cerr << usage;
        return 2;
    }
    sandbox.save();
    return 0;
}

// Runs the update server until SIGINT or SIGTERM, then stops it in order: its
// open connections close and their TLS state is freed before the process exits.
int serve(const fs::path& root, const Options& options)
{
    // Blocked before the server's threads start, so the signals wait for sigwait().
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the signal mask of the thread that starts them. Without the block, either
    // signal's default action would end the process before stop() ran.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    UpdateServer server(root, static_cast<std::uint16_t>(std::stoi(options.value("--port", "8443"))),
                        options.value("--image", ""), options.value("--version", "2.0.0"),
                        std::stoull(options.value("--bytes-per-second", "0")), options.value("--manifest", ""));
    // std::endl flushes, so a program reading this through a pipe has the address before sigwait()
    // blocks.
    std::cout << "Serving " << server.manifestUrl() << " (trust " << server.authorityCertificate().string() << ")"
              << std::endl;
    int received = 0;
    // A blocked signal stays pending, so one that arrived while the server was being set up is
    // taken here at once.
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}

// One line of standard input; a terminal does not echo it.
std::string readPassword()
{
    termios saved{};
    // Piped input gets no prompt and no terminal change. `saved` is put back only if it was really
    // read.
    const bool silenced = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (silenced) {
        std::cerr << "Password: " << std::flush;
        termios quiet = saved;
        // Only the echo goes; line editing still works. TCSAFLUSH also drops what was typed before
        // the echo was off.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string password;
    // At the end of input the text stays empty, which addAccount() refuses.
    std::getline(std::cin, password);
    if (silenced) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the line is ended here.
        std::cerr << '\n';
    }
    // Input with CRLF line ends leaves the carriage return behind: "abc\r\n" is read as "abc\r"
    // and becomes "abc".
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

int addAccount(const Sandbox& sandbox, const Options& options)
{
    // The command and the name, nothing more: a password given as a further word ends in the usage
    // text.
    if (options.positional.size() != 2) {
        std::cerr << usage;
        return 2;
    }
    const std::string& name = options.positional[1];
    std::string password = readPassword();
    if (password.empty()) {
        std::cerr << "macsim: an empty password is refused\n";
        return 1;
    }
    const PasswordRecord record = PasswordRecord::makeSalted(password);
    // Must follow makeSalted(), which still reads the text. Unlike a plain overwrite of a variable
    // no longer used, this call is not optimized away.
    OPENSSL_cleanse(password.data(), password.size());
    const bool replaced = AccountList::store(sandbox.accountListFile(), name, record);
    std::cout << (replaced ? "password of account " : "account ") << name << (replaced ? " replaced" : " added")
              << '\n';
    return 0;
}

int run(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << usage;
        return 2;
    }
    const std::string command = argv[1];
    const Options options = parse(argc, argv, 1);
    // --root wins over the folder HostPaths finds, which is asked for only when the option is
    // absent.
    const fs::path root = options.has("--root") ? fs::path(options.value("--root", "")) : HostPaths::sandboxRoot();

    if (command == "create") {
        SystemFacts system;
        // The defaults of SystemFacts serve as fallbacks, so they are written in one place only.
        system.productVersion = options.value("--version", system.productVersion);
        system.buildVersion = options.value("--build", system.buildVersion);
        // Has to come before the Sandbox below, which opens what this call makes.
        SandboxBuilder::createMac(root, system);
        Sandbox sandbox(root);
        show(sandbox);
        return 0;
    }
    if (command == "make-image") {
        if (!options.has("--output")) {
            std::cerr << usage;
            return 2;
        }
        SandboxBuilder::writeUpdateImage(options.value("--output", ""), options.value("--version", "2.0.0"),
                                         std::stoull(options.value("--pad", "0")));
        std::cout << "update image: " << options.value("--output", "") << '\n';
        return 0;
    }
    if (command == "serve")
        return serve(root, options);

    // The commands above return before this line because they make the Mac, need none, or take
    // just its folder. An unknown command gets this far, so the sandbox is opened before the usage
    // is printed.
    Sandbox sandbox(root);
    if (command == "add-product") {
        const std::string disk = SandboxBuilder::addProductDrive(sandbox, options.value("--name", "QUARN VESK SSD"),
                                                                 options.value("--serial", "QV2024000123"),
                                                                 sizeOption(options, 128000000000));
        std::cout << "product drive: /dev/" << disk << '\n';
    } else if (command == "add-blank") {
        auto kind = SandboxBuilder::BlankKind::external;
        // External is the default, so --external is never looked up; --internal wins when
        // --virtual is given as well.
        if (options.has("--internal"))
            kind = SandboxBuilder::BlankKind::internal;
        else if (options.has("--virtual"))
            kind = SandboxBuilder::BlankKind::isVirtual;
        const std::string disk = SandboxBuilder::addBlankDisk(
            sandbox, kind, options.value("--name", "Portable SSD"),
            options.has("--serial") ? std::optional(options.value("--serial", "")) : std::optional<std::string>("BLANK0001"),
            sizeOption(options, 128000000000));
        std::cout << "blank disk: /dev/" << disk << '\n';
    } else if (command == "show") {
        show(sandbox);
    } else if (command == "fault") {
        return fault(sandbox, options);
    } else if (command == "add-account") {
        return addAccount(sandbox, options);
    } else {
        std::cerr << usage;
        return 2;
    }
    return 0;
}

} // namespace

// Exit status 1 is a failure reported by exception or a refused password, 2 a command line that
// does not fit.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "macsim: " << error.what() << '\n';
        return 1;
    }
}
