// The dialog program on a real display: under Xvfb it shows the logon dialog and the setup
// sheet's four pages, the test fills them and presses OK through the same socket protocol the
// driver speaks (the logon dialog also for SQLDriverConnect against the test server, and the
// sheet with ConfigDSN's own model on the other end, so the OKs connect and save), and
// checks that each window is mapped and that its screenshot is not blank. The screenshots stay
// in the build folder (screenshots/*.png) for a person to look at. Skipped only when the program
// was not built (no GTK) or the display tools are not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <odbcinst.h>

#include "framework/baseenv.h"
#include "framework/baseprompt.h"
#include "informix/infconn.h"
#include "setup/infs.h"
#include "support/ifx_session.h"
#include "support/scratch_profile.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

std::string buildDir()
{
    const char* dir = std::getenv("TZ_BUILD_DIR");
    return dir ? dir : ".";
}

bool onPath(const char* program)
{
    return !ScratchProfile::run(std::string("command -v ") + program + " 2>/dev/null").empty();
}

// A virtual display for one test, ended (and with it every client) when the test ends or after
// a minute, so a dialog that never answers cannot hold the test forever.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        ::close(ready[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        while (pid_ && ::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        if (!number.empty())
            name_ = ":" + number;
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            waiting_ = true;
            ended_.notify_all();
            if (!ended_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; }) && pid_)
                ::kill(pid_, SIGTERM);
        });
        // The tests fork next: a thread still starting up may hold the allocator's lock, which
        // the child would then wait on for ever. Once it waits on the condition it holds nothing.
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [this] { return waiting_; });
    }
    ~VirtualDisplay()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watchdog_.join();
        if (pid_) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool waiting_ = false;  // the watchdog waits on ended_
    std::thread watchdog_;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::size_t colours = 0;
};

// Reads a binary PPM (P6, maxval 255) as xwdtopnm writes it.
Picture readPpm(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture picture;
    file >> magic >> picture.width >> picture.height >> maxValue;
    file.get();
    if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0)
        return {};
    std::vector<unsigned char> pixels(static_cast<std::size_t>(picture.width) * picture.height * 3);
    file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    if (!file)
        return {};
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        seen.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    picture.colours = seen.size();
    return picture;
}

// The window as xwd sees it, kept as <name>.png in the build folder's screenshots.
Picture screenshot(const std::string& display, const std::string& window, const std::string& name)
{
    const fs::path folder = fs::path(buildDir()) / "screenshots";
    fs::create_directories(folder);
    const std::string base = (folder / name).string();
    const std::string command = "xwd -silent -display " + display + " -id " + window + " > " + base + ".xwd && " +
        "xwdtopnm " + base + ".xwd > " + base + ".ppm 2>/dev/null && pnmtopng " + base + ".ppm > " + base +
        ".png 2>/dev/null && echo ok";
    if (ScratchProfile::run(command).find("ok") == std::string::npos)
        return {};
    Picture picture = readPpm(base + ".ppm");
    fs::remove(base + ".xwd");
    fs::remove(base + ".ppm");
    return picture;
}

// The real program, with a test's hand on it once its window is up: the driver's side of the
// conversation runs as it would, and the test fills and presses what a user would.
std::string programPath;
// Called when the window is up ("shown") and when the sheet has turned to a page ("page").
std::function<void(BasePromptUi& program, const ZoPromptMessage& event)> userAtTheWindow;

struct WatchedProgram final : BasePromptUi {
    std::unique_ptr<BasePromptUi> program;
    int send(const ZoPromptMessage& message) override { return program->send(message); }
    int receive(ZoPromptMessage& event) override
    {
        const int rc = program->receive(event);
        if (rc == 0 && (event.verb == "shown" || event.verb == "page") && userAtTheWindow)
            userAtTheWindow(*program, event);
        return rc;
    }
};

std::unique_ptr<BasePromptUi> watchedProgram()
{
    auto watched = std::make_unique<WatchedProgram>();
    watched->program = openPromptProgram(programPath);
    return watched->program ? std::move(watched) : nullptr;
}

class DialogScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = (fs::path(buildDir()) / "lib" / "tzifcl24ui").string();
        if (!fs::exists(program_))
            GTEST_SKIP() << "the dialog program was not built (no GTK 3)";
        for (const char* tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng", "xwininfo"})
            if (!onPath(tool))
                GTEST_SKIP() << tool << " is not installed";
        display_ = std::make_unique<VirtualDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", display_->name().c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }

    // The window is mapped, titled as expected, and its screenshot is no blank rectangle.
    void expectOnScreen(const std::string& window, const std::string& title, const char* name)
    {
        ASSERT_FALSE(window.empty());
        const std::string info = ScratchProfile::run("xwininfo -display " + display_->name() + " -id " + window);
        EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
        EXPECT_NE(info.find(title), std::string::npos) << info;
        const Picture picture = screenshot(display_->name(), window, name);
        EXPECT_GT(picture.width, 100);
        EXPECT_GT(picture.height, 100);
        EXPECT_GE(picture.colours, 3u) << "a blank window has one or two colours";
        EXPECT_TRUE(fs::exists(fs::path(buildDir()) / "screenshots" / (std::string(name) + ".png")));
    }

    // The next message of the program.
    ZoPromptMessage nextEvent(BasePromptUi& ui)
    {
        ZoPromptMessage event;
        EXPECT_EQ(ui.receive(event), 0) << "the program ended";
        return event;
    }

    std::string program_;
    std::unique_ptr<VirtualDisplay> display_;
};
}  // namespace

TEST_F(DialogScreen, TheLogonDialogIsShownFilledAndConfirmed)
{
    std::unique_ptr<BasePromptUi> ui = openPromptProgram(program_);
    ASSERT_TRUE(ui);
    ZoPromptMessage form{.verb = "logon"};
    form.add("database", "testdb").add("host", "127.0.0.1").add("port", "9088").add("server", "ol_test");
    form.add("uid", "").add("pwd", "").add("focus", "uid").add("choice", "testdb").add("choice", "ansidb");
    form.add("source", "Dev");
    ASSERT_EQ(ui->send(form), 0);

    const ZoPromptMessage shown = nextEvent(*ui);
    ASSERT_EQ(shown.verb, "shown");
    const std::string window = shown.value("window");
    expectOnScreen(window, "Informix Logon: Dev", "logon");

    ZoPromptMessage fill{.verb = "set"};
    fill.add("uid", "informix").add("pwd", "s3cret word");
    ASSERT_EQ(ui->send(fill), 0);
    // A round trip through the program: the fill is on screen once a later request is answered.
    ASSERT_EQ(ui->send(ZoPromptMessage{.verb = "press"}.add("button", "ok")), 0);
    const ZoPromptMessage ok = nextEvent(*ui);
    ASSERT_EQ(ok.verb, "ok");
    EXPECT_EQ(ok.value("database"), "testdb");
    EXPECT_EQ(ok.value("host"), "127.0.0.1");
    EXPECT_EQ(ok.value("port"), "9088");
    EXPECT_EQ(ok.value("server"), "ol_test");
    EXPECT_EQ(ok.value("uid"), "informix");
    EXPECT_EQ(ok.value("pwd"), "s3cret word");

    ASSERT_EQ(ui->send({.verb = "close"}), 0);
    ZoPromptMessage end;
    EXPECT_NE(ui->receive(end), 0) << "the program ends on close";
}

TEST_F(DialogScreen, EveryPageOfTheSheetIsShownFilledAndSaved)
{
    programPath = program_;
    EXPECT_EQ(
        runInChild([&] {
            ScratchProfile scratch("[Dev]\nDriver=Norvane Informix\nHostName=old\nPortNumber=9088\n", "", "");
            setPromptUiFactory(watchedProgram);
            // Each page in turn: on screen, filled, then the next; OK on the last.
            const struct {
                const char* screenshot;
                std::vector<std::pair<std::string, std::string>> fill;
            } pages[] = {
                {"general", {{"f402", "Sales data"}, {"f300", "db2.example"}, {"f304", "ann"}}},
                {"advanced", {{"f310", "30 Sec."}, {"c313", "0"}, {"c325", "1"}}},
                {"failover", {{"c320", "1"}, {"f321", "alt1,alt2"}, {"f322", "2"}}},
                {"about", {}},
            };
            std::vector<std::string> seen;
            userAtTheWindow = [&](BasePromptUi& program, const ZoPromptMessage& event) {
                const std::size_t index = seen.size();
                ASSERT_LT(index, std::size(pages));
                EXPECT_EQ(event.verb, index == 0 ? "shown" : "page");
                if (index > 0) {
                    EXPECT_EQ(event.value("index"), std::to_string(index));
                }
                seen.push_back(event.value("window"));
                expectOnScreen(event.value("window"), "Norvane ODBC Informix Driver Setup", pages[index].screenshot);
                ZoPromptMessage fill{.verb = "set"};
                for (const auto& [key, value] : pages[index].fill)
                    fill.add(key, value);
                EXPECT_EQ(program.send(fill), 0);
                if (index + 1 < std::size(pages)) {
                    EXPECT_EQ(program.send(ZoPromptMessage{.verb = "page"}.add("index", std::to_string(index + 1))), 0);
                } else {
                    EXPECT_EQ(program.send(ZoPromptMessage{.verb = "press"}.add("button", "ok")), 0);
                }
            };
            int window = 0;
            EXPECT_TRUE(configDataSource(&window, ODBC_CONFIG_DSN, "Norvane Informix", "DSN=Dev\0\0", nullptr));
            EXPECT_EQ(seen.size(), std::size(pages)) << "a page was never on screen";
            const std::string file = ScratchProfile::read(scratch.userFile());
            for (const char* line :
                 {"Description=Sales data\n", "HostName=db2.example\n", "LogonID=ann\n", "PortNumber=9088\n",
                  "CancelDetectInterval=30\n", "ApplicationUsingThreads=0\n", "UseDelimitedIdentifier=1\n",
                  "LoadBalancing=1\n", "AlternateServers=alt1,alt2\n", "ConnectionRetryCount=2\n"})
                EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
        }),
        0);
}

TEST_F(DialogScreen, SQLDriverConnectPromptsAndConnectsWithWhatWasTyped)
{
    auto server = ifxsession::startServer({});
    programPath = program_;
    std::string seen;
    userAtTheWindow = [&](BasePromptUi& program, const ZoPromptMessage& event) {
        seen = event.value("window");
        ZoPromptMessage fill{.verb = "set"};
        fill.add("uid", "informix").add("pwd", "informix");
        EXPECT_EQ(program.send(fill), 0);
        EXPECT_EQ(program.send(ZoPromptMessage{.verb = "press"}.add("button", "ok")), 0);
    };
    setPromptUiFactory(watchedProgram);
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    const std::string text =
        "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) + ";SRVR=ol_test;DB=testdb";
    int applicationWindow = 0;
    char out[512] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(connection.driverConnect(reinterpret_cast<SQLHWND>(&applicationWindow),
                                       reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                       reinterpret_cast<SQLCHAR*>(out), sizeof out, &length, SQL_DRIVER_COMPLETE),
              SQL_SUCCESS);
    setPromptUiFactory(nullptr);
    userAtTheWindow = nullptr;
    EXPECT_FALSE(seen.empty()) << "the logon dialog was never on screen";
    EXPECT_TRUE(connection.isConnected());
    EXPECT_NE(std::string(out).find("UID=informix"), std::string::npos) << out;
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
}
