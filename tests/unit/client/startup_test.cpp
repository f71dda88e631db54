// The whole program as a user's process would run it: korvid-headless is the real entry point and
// start-up sequence on the headless backend. Each case starts it as a child process and checks its
// exact standard error, its exit status and the events the backend recorded.
#include "tests/unit/expected_user_agents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program. It stands outside the unnamed namespace
// so that it names the C library's variable and not a new one.
extern char** environ;

namespace {

const std::string production_host = KORVID_TEST_PRODUCTION_HOST;
const std::string development_host = KORVID_TEST_DEVELOPMENT_HOST;
const std::string headless = KORVID_TEST_HEADLESS;
const std::string preload = KORVID_TEST_PRELOAD;

// References give shorter names to the shared expected texts without making second copies.
const std::string& linux_ua = korvid::expected::linux_user_agent;
const std::string& dev_tag = korvid::expected::development_tag;

// What the child finds as descriptor 2: a file that is read back afterwards, a pipe that nobody
// reads, or no open descriptor.
enum class StandardError { file, closed_pipe, closed };

struct Outcome {
    // Stays false when the child could not be started or was ended by a signal, so tests check it
    // before they trust status.
    bool exited = false;
    int status = -1; // exit status, or the signal that ended the process
    // Filled only when standard error goes to a file; with the other two settings it stays empty.
    std::string standard_error;
    std::vector<std::string> record;
    // Empty unless the thread shim was preloaded, since the file then does not exist.
    std::string thread_log;

    [[nodiscard]] bool has(const std::string& line) const {
        // Compares whole lines, so "setup" does not match "setup ok".
        return std::find(record.begin(), record.end(), line) != record.end();
    }
    [[nodiscard]] std::ptrdiff_t position(const std::string& line) const {
        auto it = std::find(record.begin(), record.end(), line);
        // Gives the index of the first match, or -1 when the line is absent. The order check has
        // to rule out -1 separately.
        return it == record.end() ? -1 : it - record.begin();
    }
    [[nodiscard]] std::string value(const std::string& key) const {
        for (const auto& line : record) {
            // The added space keeps a key from matching a longer one that begins with it. For the
            // line "window.width 1280", the key "window.width" gives "1280".
            if (line.starts_with(key + " ")) {
                return line.substr(key.size() + 1);
            }
        }
        // A marker instead of an empty string, so that a missing key cannot pass for a key with an
        // empty value and the failure message names it.
        return "<missing " + key + ">";
    }
    // Only the lines the policy produced, in order.
    [[nodiscard]] std::vector<std::string> policy_lines() const {
        std::vector<std::string> out;
        for (const auto& line : record) {
            // "navigate" and "popup" are matched without a trailing space so that
            // "navigate-unparsed" and "popup-unparsed" are kept too.
            if (line.starts_with("navigate") || line.starts_with("popup") || line.starts_with("open ") ||
                line.starts_with("load ")) {
                out.push_back(line);
            }
        }
        return out;
    }
};

// A file that does not exist reads as an empty string, and the checks for an empty record or
// thread log rely on that.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The newline at the end of the text adds no empty last element, and empty text gives an empty
// list.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

// Gives each test its own temporary directory and runs the program in it as a child process. A
// test first collects environment entries through script, set or preload_thread_shim, then calls
// run, which waits for the child and reads back the files it left. The entries stay in force for
// later runs of the same test until it replaces or clears them.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        // A TMPDIR that is set but empty counts as unset. mkdtemp replaces the six X characters in
        // place, which is why the pattern is a modifiable string.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvid-startup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so every file a run can leave there must be
        // listed. Names that do not exist are harmless because the result is ignored.
        for (const char* name : {"/record", "/stderr", "/script", "/threads"}) {
            std::remove((m_dir + name).c_str());
        }
        ::rmdir(m_dir.c_str());
    }

    void script(const std::vector<std::string>& lines) {
        // The stream closes at the end of this function, so the script is completely written
        // before run starts the child.
        std::ofstream out(m_dir + "/script");
        for (const auto& line : lines) {
            out << line << '\n';
        }
        m_environment.push_back("KORVID_HEADLESS_SCRIPT=" + m_dir + "/script");
    }
    // Takes the complete "NAME=value" form, which is what the child's environment array holds.
    void set(const std::string& assignment) { m_environment.push_back(assignment); }
    // Loads the test-only library that logs (and can fail) thread creation.
    void preload_thread_shim() {
        std::string libraries = preload;
#ifdef KORVID_TEST_ASAN_RUNTIME
        // The AddressSanitizer runtime has to come first among the loaded libraries, so it is
        // placed ahead of the shim. The colon separates entries in LD_PRELOAD.
        libraries = std::string(KORVID_TEST_ASAN_RUNTIME) + ":" + libraries;
#endif
        set("LD_PRELOAD=" + libraries);
        set("KORVID_TEST_THREAD_LOG=" + m_dir + "/threads");
    }

    // Runs korvid-headless with `argv` (argv[0] included, as the program path the process sees).
    Outcome run(const std::vector<std::string>& argv, StandardError standard_error = StandardError::file) {
        Outcome outcome;
        // A test may call run several times. If a child wrote nothing, the record of the run
        // before would otherwise be taken for its own.
        std::remove((m_dir + "/record").c_str());
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string variable(*entry);
            // Inherited settings of these kinds are dropped so that the surrounding shell cannot
            // steer the child. The test's own entries are added afterwards and pass unfiltered,
            // including its LD_PRELOAD.
            if (!variable.starts_with("KORVID_") && !variable.starts_with("LD_PRELOAD=")) {
                environment.push_back(variable);
            }
        }
        environment.push_back("KORVID_HEADLESS_RECORD=" + m_dir + "/record");
        environment.insert(environment.end(), m_environment.begin(), m_environment.end());

        std::vector<char*> argv_pointers;
        for (const auto& argument : argv) {
            // posix_spawn wants pointers to non-const char but does not modify the strings. The
            // pointers lead into argv, which must stay unchanged until the child has been started.
            argv_pointers.push_back(const_cast<char*>(argument.c_str()));
        }
        // The array carries no length, so a null pointer has to mark its end.
        argv_pointers.push_back(nullptr);
        // Taken only once the environment is complete, because a later push_back could move the
        // strings and leave these pointers dangling.
        std::vector<char*> env_pointers;
        for (const auto& variable : environment) {
            env_pointers.push_back(const_cast<char*>(variable.c_str()));
        }
        env_pointers.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file actions take effect in the child in the order they are added, before the
        // program begins. Input is empty and ordinary output is discarded.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The value -1 marks that no pipe was made, which the clean-up after the spawn tests for.
        int pipe_ends[2] = {-1, -1};
        const std::string stderr_path = m_dir + "/stderr";
        switch (standard_error) {
        case StandardError::file:
            // Truncating matters when a test runs the program more than once: a shorter message
            // would otherwise keep the tail of the one before.
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case StandardError::closed_pipe:
            // A pipe whose reader is already gone: every write fails with EPIPE (or SIGPIPE).
            EXPECT_EQ(::pipe(pipe_ends), 0);
            ::close(pipe_ends[0]);
            // The read end is closed in the parent before the spawn. If the child inherited it,
            // the pipe would still have a reader and writes would succeed.
            posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
            // Descriptor 2 now refers to the pipe, so the spare copy is closed and the child
            // starts with just the one.
            posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
            break;
        case StandardError::closed:
            // The child starts with descriptor 2 not open at all, which differs from the pipe
            // case, where the descriptor exists but writing to it fails.
            posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
            break;
        }
        pid_t pid = -1;
        // The program file is named by its path, apart from argv, so argv[0] can be any text. The
        // case whose program path is "--devmode" depends on this.
        int spawned =
            posix_spawn(&pid, headless.c_str(), &actions, nullptr, argv_pointers.data(), env_pointers.data());
        posix_spawn_file_actions_destroy(&actions);
        if (pipe_ends[1] >= 0) {
            ::close(pipe_ends[1]);
        }
        // posix_spawn returns the error number itself, so strerror is given that value and not
        // errno.
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        if (spawned != 0) {
            // Returns the default outcome with exited false, so a caller's check of that field
            // fails.
            return outcome;
        }
        int status = 0;
        // A signal arriving in the test process can interrupt the wait, in which case it is simply
        // repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        outcome.exited = WIFEXITED(status);
        // Holds the exit status for a normal end and the signal number otherwise. A child ended by
        // SIGPIPE on Linux gives 13 with exited false.
        outcome.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                         : WIFSIGNALED(status) ? WTERMSIG(status)
                                               : -1;
        if (standard_error == StandardError::file) {
            outcome.standard_error = read_file(stderr_path);
        }
        // Read after waitpid has returned, so the child can no longer be writing to these files.
        outcome.record = lines_of(read_file(m_dir + "/record"));
        outcome.thread_log = read_file(m_dir + "/threads");
        return outcome;
    }

    std::string m_dir;
    // Entries of the form "NAME=value" that every run adds to the filtered environment.
    std::vector<std::string> m_environment;
};

TEST_F(Headless, ANormalStartShowsTheLoginPageAndClosingExitsWithZero) {
    auto outcome = run({"korvid"});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standard_error, "");

    // The shell was assembled with the opener registered (with its link-click interception), its own
    // start-up pass built nothing, and the hook built exactly one window.
    EXPECT_TRUE(outcome.has("assembly opener link_click_interception=true"));
    EXPECT_TRUE(outcome.has("startup-pass windows=0"));
    EXPECT_EQ(std::count(outcome.record.begin(), outcome.record.end(), "window.label main"), 1);
    // These events must appear in this order. The first load stands between "setup" and "setup
    // ok", so it happens while the hook is still running.
    auto order = {outcome.position("assembly opener link_click_interception=true"),
                  outcome.position("startup-pass windows=0"),
                  outcome.position("setup"),
                  outcome.position("window.label main"),
                  outcome.position("webview.label main"),
                  outcome.position("load https://" + production_host + "/login show"),
                  outcome.position("setup ok"),
                  outcome.position("close")};
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // Needed beside the order check: a missing first event has position -1, which still counts as
    // sorted.
    EXPECT_EQ(std::count(order.begin(), order.end(), -1), 0);

    // The values are compared as text, so an unset option appears as the word "null" and a flag as
    // "true" or "false".
    const std::pair<std::string, std::string> expected[] = {
        {"window.title", "Korvid"},
        {"window.width", "1280"},
        {"window.height", "850"},
        {"window.min_width", "350"},
        {"window.min_height", "500"},
        {"window.max_width", "null"},
        {"window.max_height", "null"},
        {"window.position", "null"},
        {"window.center", "true"},
        {"window.visible", "true"},
        {"window.skip_taskbar", "false"},
        {"webview.url", "https://" + production_host + "/login"},
        {"webview.user_agent", linux_ua},
        {"webview.zoom_hotkeys_enabled", "false"},
        {"webview.incognito", "false"},
        {"webview.drag_drop_enabled", "true"},
        {"webview.data_directory", "null"},
        {"webview.additional_browser_args", "null"},
        {"webview.on_navigation", "attached"},
        {"webview.on_new_window", "attached"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(outcome.value(key), value) << key;
    }
}

struct ModeCase {
    std::vector<std::string> argv;
    bool development;
};

TEST_F(Headless, DevmodeVariantsOnTheRealCommandLine) {
    // A selection of switch spellings sent through a real argument list, where the bytes reach the
    // program as they are, even when they are not valid UTF-8.
    const ModeCase cases[] = {
        {{"korvid"}, false},
        {{"korvid", "--devmode"}, true},
        {{"korvid", "a", "--devmode", "b"}, true},
        {{"korvid", "--devmode", "--devmode"}, true},
        {{"--devmode"}, true}, // the program path itself
        {{"korvid", "--DEVMODE"}, false},
        {{"korvid", "--devmode=1"}, false},
        {{"korvid", "-devmode"}, false},
        {{"korvid", "/devmode"}, false},
        {{"korvid", "--dev-mode"}, false},
        {{"korvid", "devmode"}, false},
        {{"korvid", "\xff\xfe--devmode"}, false},    // not UTF-8: no match...
        {{"korvid", "\xc3\x28", "--devmode"}, true}, // ...and the scan goes on past it
        {{"korvid", ""}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.argv) {
            shown += "[" + argument + "]";
        }
        auto outcome = run(c.argv);
        ASSERT_TRUE(outcome.exited) << shown;
        EXPECT_EQ(outcome.status, 0) << shown;
        EXPECT_EQ(outcome.standard_error, "") << shown;
        const std::string host = c.development ? development_host : production_host;
        // The address and the user agent must change together: development mode gives the other
        // host and the added tag, normal mode gives neither.
        EXPECT_EQ(outcome.value("webview.url"), "https://" + host + "/login") << shown;
        EXPECT_EQ(outcome.value("webview.user_agent"), c.development ? linux_ua + dev_tag : linux_ua)
            << shown;
        EXPECT_TRUE(outcome.has("load https://" + host + "/login show")) << shown;
        // The configuration's record is what it was compiled as, in both modes.
        EXPECT_EQ(outcome.value("record.url"), "https://" + production_host + "/login") << shown;
        // The webview lines show what was built and the record lines show the configuration, so
        // development mode may change only the former.
        EXPECT_EQ(outcome.value("record.user_agent"), linux_ua) << shown;
        EXPECT_EQ(outcome.value("record.devtools"), "false") << shown;
        EXPECT_EQ(outcome.value("record.create"), "false") << shown;
    }
}

struct PolicyStep {
    std::string action;              // script line
    // Can hold two lines for one action: the hand-off, if there is one, followed by the decision.
    std::vector<std::string> record; // the policy lines it leaves, in order
};

// The same script in normal and in development mode, with two hand-offs made to fail.
std::vector<PolicyStep> policy_steps(const std::string& h, const std::string& o) {
    // A hand-off happens while the decision is being made, so its "open" line comes first. For
    // "navigate sms:+15550100" the open line ends in an error, yet the verdict is still hand_off.
    // Recorded addresses are in parsed form, except those that cannot be parsed, which keep their
    // raw text and are refused or denied.
    return {
        {"navigate https://" + h + "/home?x=1#top", {"navigate https://" + h + "/home?x=1#top show"}},
        {"navigate HTTPS://" + h + ":8443/", {"navigate https://" + h + ":8443/ show"}},
        {"navigate https://" + o + "/login",
         {"open https://" + o + "/login ok", "navigate https://" + o + "/login hand_off"}},
        {"navigate http://" + h + "/", {"open http://" + h + "/ ok", "navigate http://" + h + "/ hand_off"}},
        {"navigate HTTP://Example.COM:80/a b",
         {"open http://example.com/a%20b ok", "navigate http://example.com/a%20b hand_off"}},
        {"navigate mailto:someone@example.com",
         {"open mailto:someone@example.com ok", "navigate mailto:someone@example.com hand_off"}},
        {"navigate sms:+15550100",
         {"open sms:+15550100 error Operation not supported", "navigate sms:+15550100 hand_off"}},
        {"navigate about:blank", {"navigate about:blank refuse"}},
        {"navigate ftp://" + h + "/", {"navigate ftp://" + h + "/ refuse"}},
        {"navigate http://[::1", {"navigate-unparsed http://[::1 refuse"}},
        {"popup https://" + h + "/", {"open https://" + h + "/ ok", "popup https://" + h + "/ deny"}},
        {"popup tel:+15550100",
         {"open tel:+15550100 error Access is denied. (os error 5)", "popup tel:+15550100 deny"}},
        {"popup about:blank", {"popup about:blank deny"}},
        {"popup data:text/html,x", {"popup data:text/html,x deny"}},
        {"popup http://[::1", {"popup-unparsed http://[::1 deny"}},
    };
}

// One planned failure per line: the address as handed off, then the error text. The script opens
// the sms address by navigation and the tel address as a popup, so each decision reports once.
const std::string open_failures =
    "sms:+15550100 Operation not supported\ntel:+15550100 Access is denied. (os error 5)";

TEST_F(Headless, LinksAndPopupsInBothModesWithExactStandardError) {
    for (bool development : {false, true}) {
        const std::string h = development ? development_host : production_host;
        const std::string o = development ? production_host : development_host;
        auto steps = policy_steps(h, o);
        std::vector<std::string> lines;
        // The window's first load happens before any script step, so its line leads the expected
        // list.
        std::vector<std::string> expected = {"load https://" + h + "/login show"};
        for (const auto& step : steps) {
            lines.push_back(step.action);
            expected.insert(expected.end(), step.record.begin(), step.record.end());
        }
        // Both passes share one fixture. Without clearing, the second child would receive the
        // script and failure entries twice.
        m_environment.clear();
        script(lines);
        set("KORVID_HEADLESS_OPEN_FAILURES=" + open_failures);
        auto outcome = run(development ? std::vector<std::string>{"korvid", "--devmode"}
                                       : std::vector<std::string>{"korvid"});
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        // The whole list is compared, so an additional, missing or misplaced hand-off fails the
        // test as well as a wrong verdict.
        EXPECT_EQ(outcome.policy_lines(), expected);
        // Just the two planned failures may be reported, in script order. Refused addresses write
        // nothing.
        EXPECT_EQ(outcome.standard_error, "Failed to open external URL: Operation not supported\n"
                                          "Failed to open external popup: Access is denied. (os error 5)\n");
        EXPECT_TRUE(outcome.has("close"));
    }
}

TEST_F(Headless, AnUnwritableStandardErrorChangesNoDecisionAndEndsNothing) {
    std::vector<std::string> lines;
    for (const auto& step : policy_steps(production_host, development_host)) {
        lines.push_back(step.action);
    }
    script(lines);
    set("KORVID_HEADLESS_OPEN_FAILURES=" + open_failures);
    // A run with a working standard error sets the standard against which the two others are
    // measured.
    auto reference = run({"korvid"});
    ASSERT_TRUE(reference.exited);
    ASSERT_EQ(reference.status, 0);
    // Makes sure that the script really causes writes. Without any, the runs below would pass
    // without testing a failed write.
    ASSERT_FALSE(reference.standard_error.empty());

    for (auto mode : {StandardError::closed_pipe, StandardError::closed}) {
        auto outcome = run({"korvid"}, mode);
        // If a failed write ended the child through SIGPIPE, exited would be false and status
        // would hold the signal number.
        EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
        EXPECT_EQ(outcome.status, 0);
        // The decisions have to match line for line, including those whose report could not be
        // written.
        EXPECT_EQ(outcome.policy_lines(), reference.policy_lines());
        EXPECT_TRUE(outcome.has("close"));
    }
}

struct FailureCase {
    std::string name;
    // Replaces the fixture's entries for this case, so no planned failure carries over into the
    // next.
    std::vector<std::string> environment;
    std::vector<std::string> argv;
    // The complete expected output, compared exactly, so an additional line fails the case too.
    std::string standard_error;
    bool shell_started; // the shell's assembly was reached
    // Tells a failure inside the setup hook from one that comes before it.
    bool setup_called;
};

TEST_F(Headless, StartUpFailuresGiveOneReportAndStatus101) {
    // The cases stop at different stages. A failed configuration or assembly ends the program
    // before the shell is recorded, so both flags are false. A failed build comes after the
    // assembly and inside the hook, so both are true and the message carries the prefix for setup
    // errors.
    const FailureCase cases[] = {
        {"assembly",
         {"KORVID_HEADLESS_FAIL_ASSEMBLY=the display could not be opened"},
         {"korvid"},
         "Failed to start Korvid: the display could not be opened\n",
         false,
         false},
        {"build",
         {"KORVID_HEADLESS_FAIL_BUILD=the web-view engine could not be started"},
         {"korvid"},
         "Failed to setup app: error encountered during setup hook: the web-view engine could not be "
         "started\n",
         true,
         true},
        {"build in development mode",
         {"KORVID_HEADLESS_FAIL_BUILD=engine refused the user agent"},
         {"korvid", "--devmode"},
         "Failed to setup app: error encountered during setup hook: engine refused the user agent\n",
         true,
         true},
        {"configuration constructor",
         {"KORVID_HEADLESS_FAIL_CONFIG=1"},
         {"korvid"},
         "thread 'korvid-config' failed: std::bad_alloc\nthe generated configuration failed during its "
         "creation\n",
         false,
         false},
    };
    for (const auto& c : cases) {
        m_environment = c.environment;
        auto outcome = run(c.argv);
        ASSERT_TRUE(outcome.exited) << c.name;
        EXPECT_EQ(outcome.status, 101) << c.name;
        EXPECT_EQ(outcome.standard_error, c.standard_error) << c.name;
        // Comparing with the flag checks both directions: the line must be present when the stage
        // was reached and absent when it was not.
        EXPECT_EQ(outcome.has("assembly opener link_click_interception=true"), c.shell_started) << c.name;
        EXPECT_EQ(outcome.has("setup"), c.setup_called) << c.name;
        // No window ever exists after a failed start.
        EXPECT_FALSE(outcome.has("setup ok")) << c.name;
        EXPECT_FALSE(outcome.has("window.label main")) << c.name;
        EXPECT_FALSE(outcome.has("close")) << c.name;

        // The same failure with nobody listening on standard error still ends with 101.
        auto unheard = run(c.argv, StandardError::closed_pipe);
        EXPECT_TRUE(unheard.exited) << c.name;
        EXPECT_EQ(unheard.status, 101) << c.name;
    }
}

// The preloaded shim interposes pthread_create. Under AddressSanitizer the runtime is preloaded ahead
// of it (see CMakeLists.txt), and its own pthread_create interceptor forwards to the shim.
TEST_F(Headless, TheConfigurationThreadAsksForExactly8MiB) {
    // Must come before run, because the preload entry takes effect only when the child starts.
    preload_thread_shim();
    auto outcome = run({"korvid"});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standard_error, "");
    // 8 MiB is 8 x 1024 x 1024 = 8388608 bytes. The log is compared as a whole, so a further
    // logged thread creation would fail the test as well.
    EXPECT_EQ(outcome.thread_log, "pthread_create stack=8388608\n");
}

TEST_F(Headless, AConfigurationThreadThatCannotStartIsFatal) {
    preload_thread_shim();
    set("KORVID_TEST_THREAD_CREATE_ERROR=11"); // EAGAIN, as when the stack cannot be reserved
    auto outcome = run({"korvid"});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 101);
    // The report joins the system's text for error 11 with its number, and nothing else may be
    // written.
    EXPECT_EQ(outcome.standard_error,
              "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n");
    // The shim logs the request even when it is told to fail it, which shows that the error came
    // from the thread with the 8 MiB stack.
    EXPECT_EQ(outcome.thread_log, "pthread_create stack=8388608\n");
    EXPECT_FALSE(outcome.has("assembly opener link_click_interception=true"));
    // Nothing at all was recorded, so the program ended before the headless backend noted any
    // event.
    EXPECT_TRUE(outcome.record.empty());
}

} // namespace
