// The profile store over scratch odbc.ini and odbcinst.ini files read by the real ODBC installer
// library, each layout in a process of its own: where profile names are kept, user data sources
// hiding system ones as the driver manager sees them, writes that land in the file holding the
// data source, refused values, and the INI files of the other profile names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "foundation/zoprofile.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/scratch_profile.h"

namespace {
// Reads one value through the profile store and returns it as a string. With list() and modeOf()
// it forms the observing side of these tests: a body sets up a ScratchProfile, writes through
// writeProfileString, then looks at the result through these helpers, through the raw files, or
// through the driver manager's tool. The fallback "-" tells a missing entry from one that is
// present but empty. The returned length leaves out the closing NUL, so it must stay below the
// buffer size.
std::string read(const char* section, const char* key, const char* file, const char* fallback = "-",
                 std::size_t size = 2048)
{
    // The filler shows up in a result if the function reports more characters than it wrote.
    std::string buffer(size, '#');
    const std::size_t n = getProfileString(section, key, fallback, buffer.data(), size, file);
    EXPECT_LT(n, size);
    return buffer.substr(0, n);
}

// A NUL-separated list shown with "|" for each NUL, up to and with the final one.
std::string list(const char* section, const char* file, std::size_t size = 2048)
{
    // A null key asks for the names in the section, a null section for the section names.
    std::string buffer(size, '#');
    const std::size_t n = getProfileString(section, nullptr, "", buffer.data(), size, file);
    // The length leaves out the last of the two closing NULs, hence n + 1; min keeps that inside
    // the buffer. "Driver" and "Host" with a NUL each make 12, so 13 characters are shown as
    // "Driver|Host||".
    std::string shown = buffer.substr(0, std::min(n + 1, size));
    for (char& c : shown)
        c = c ? c : '|';
    return shown;
}

// Keeps the permission bits alone. A file that cannot be examined gives 0, which matches none of
// the modes expected below.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Both stands in the user file and in the system file, but has a Host in the system file alone.
// That gap is what tells hiding a whole section from merging the two.
const char kSystem[] = "[Sys]\nDriver=d1\nHost=sh\n\n[Both]\nDriver=sys\nHost=sysHost\n";
const char kUser[] = "[User]\nDriver=d2\n\n[Both]\nDriver=usr\n";
const char kInst[] = "[ODBC]\nTrace=No\n\n[Norvane Informix]\nDriver=/x/tzifcl24.so\n";
}  // namespace

TEST(ProfileMap, NamesGoToTheInstallerOrToFilesOfTheirHive)
{
    const auto body = [] {
        ScratchProfile scratch("", "", "");
        // The two hives differ by a dot: user files go under .norvane, system files under norvane.
        const std::string user = scratch.folder() + "/.norvane/";
        const std::string system = scratch.folder() + "/norvane/";
        // The last part of the name decides, compared with letter case, so "odbcinst.ini" is a
        // plain file while "C:\WINDOWS\ODBCINST.INI" is the installer's. Unix absolute paths are
        // kept. HKEY names open into folders only when registryNames is set; otherwise the last
        // part alone remains, as in user + "Ostrand". Parts that are ".." are dropped, so
        // "..\..\etc\passwd" stays below the hive's folder.
        const struct {
            const char* name;
            bool registryNames;
            ZoProfileStore store;
            std::string path;
        } cases[] = {
            {"ODBC.INI", false, ZoProfileStore::OdbcIni, ""},
            {"C:\\WINDOWS\\ODBCINST.INI", false, ZoProfileStore::OdbcInstIni, ""},
            {"/etc/ODBCINST.INI", false, ZoProfileStore::OdbcInstIni, ""},
            {"odbcinst.ini", false, ZoProfileStore::IniFile, user + "odbcinst.ini"},
            {"/etc/odbcinst.ini", false, ZoProfileStore::IniFile, "/etc/odbcinst.ini"},
            {"ODBC", false, ZoProfileStore::IniFile, user + "ODBC"},
            {"ZUVOR.INI", false, ZoProfileStore::IniFile, user + "ZUVOR.INI"},
            {"C:\\x\\OSTRAND.INI", false, ZoProfileStore::IniFile, system + "OSTRAND.INI"},
            {"TARVELO.INI", false, ZoProfileStore::IniFile, system + "TARVELO.INI"},
            {"HKEY_CURRENT_USER\\Software\\Ostrand\\", true, ZoProfileStore::IniFile, user + "Software/Ostrand.ini"},
            {"HKEY_LOCAL_MACHINE\\..\\..\\etc\\passwd", true, ZoProfileStore::IniFile, system + "etc/passwd.ini"},
            {"HKEY_CURRENT_USER\\Software\\Ostrand", false, ZoProfileStore::IniFile, user + "Ostrand"},
            {"HKEY_CURRENT_USER", true, ZoProfileStore::IniFile, user + "HKEY_CURRENT_USER"},
            {"sub/../x.ini", false, ZoProfileStore::IniFile, user + "x.ini"},
            {"", false, ZoProfileStore::IniFile, ""},
            {nullptr, false, ZoProfileStore::IniFile, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name ? c.name : "(null)");
            // Preset so that a path left untouched is noticed: names that go to the installer, and
            // empty or null names, must come back with an empty path.
            std::string path = "unchanged";
            EXPECT_EQ(mapProfileFile(c.name, c.registryNames, path), c.store);
            EXPECT_EQ(path, c.path);
        }
        EXPECT_EQ(userOdbcIniPath(), scratch.userFile());
        EXPECT_EQ(systemOdbcIniPath(), scratch.systemFile());
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ProfileInstaller, UserDataSourcesHideSystemOnesAsTheDriverManagerSeesThem)
{
    const auto body = [] {
        ScratchProfile scratch(kUser, kSystem, kInst);
        EXPECT_EQ(read("Sys", "Host", kOdbcIni), "sh");
        EXPECT_EQ(read("Both", "Driver", kOdbcIni), "usr");
        EXPECT_EQ(read("Both", "Host", kOdbcIni), "-");  // the user's section hides the whole system one
        EXPECT_EQ(read("Nowhere", "Driver", kOdbcIni, "fallback"), "fallback");
        // The size includes the closing NUL: 3 holds "d1", 2 cuts it to "d", and 1 has room for
        // the NUL alone.
        EXPECT_EQ(read("Sys", "Driver", kOdbcIni, "x", 3), "d1");
        EXPECT_EQ(read("Sys", "Driver", kOdbcIni, "x", 2), "d");
        EXPECT_EQ(read("Sys", "Driver", kOdbcIni, "x", 1), "");
        // User sections come first, then the system ones not yet named, so Both appears once.
        EXPECT_EQ(list(nullptr, kOdbcIni), "User|Both|Sys||");
        EXPECT_EQ(list("Sys", kOdbcIni), "Driver|Host||");
        EXPECT_EQ(list("Sys", kOdbcIni, 10), "Driver||");  // the installer keeps the names that fit
        EXPECT_EQ(read("Norvane Informix", "Driver", kOdbcInstIni), "/x/tzifcl24.so");
        EXPECT_EQ(read("ODBC", "Trace", "/anywhere/ODBCINST.INI"), "No");
        // A name the installer does not know would read odbc.ini: it never reaches the installer.
        EXPECT_EQ(read("Sys", "Driver", "VANTORIS.INI"), "-");
        // Sys exists in the system odbc.ini, so the fallback shows that this lookup did not end
        // there.
        EXPECT_EQ(read("Sys", "Driver", "sys.ini"), "-");
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ProfileInstaller, WritesGoIntoTheFileThatHoldsTheDataSource)
{
    const auto body = [] {
        ScratchProfile scratch(kUser, kSystem, kInst);
        DiagnosticsCapture diagnostics;
        // A key of a system data source goes into the system file: no partial user section
        // appears that would hide its Driver.
        EXPECT_EQ(writeProfileString("Sys", "PortNumber", "9088", kOdbcIni), 0);
        // Both is in the two files and the user's copy is the visible one, so the key goes there.
        // New is in neither and is created in the user file.
        EXPECT_EQ(writeProfileString("Both", "PortNumber", "1", kOdbcIni), 0);
        EXPECT_EQ(writeProfileString("New", "Driver", "Norvane Informix", kOdbcIni), 0);
        // An empty string is stored as an empty value; a null pointer, used further down, deletes.
        // Reading it back gives "" rather than the fallback "-".
        EXPECT_EQ(writeProfileString("New", "Description", "", kOdbcIni), 0);
        EXPECT_EQ(read("Sys", "PortNumber", kOdbcIni), "9088");
        EXPECT_EQ(read("Sys", "Driver", kOdbcIni), "d1");
        EXPECT_EQ(read("New", "Description", kOdbcIni), "");
        const std::string user = ScratchProfile::read(scratch.userFile());
        const std::string system = ScratchProfile::read(scratch.systemFile());
        EXPECT_EQ(user.find("[Sys]"), std::string::npos) << user;
        EXPECT_NE(system.find("PortNumber=9088"), std::string::npos) << system;
        // The 9088 written for Sys does not disturb this search, because its line continues with 9
        // and not with 1.
        EXPECT_EQ(system.find("PortNumber=1"), std::string::npos) << system;
        EXPECT_NE(user.find("PortNumber=1"), std::string::npos) << user;
        EXPECT_NE(user.find("[New]"), std::string::npos) << user;

        // The driver manager's own tool lists what was written.
        const std::string sources = ScratchProfile::run("odbcinst -q -s");
        EXPECT_NE(sources.find("[Sys]"), std::string::npos) << sources;
        EXPECT_NE(sources.find("[New]"), std::string::npos) << sources;
        const std::string sys = ScratchProfile::run("odbcinst -q -s -n Sys");
        EXPECT_NE(sys.find("Driver=d1"), std::string::npos) << sys;
        EXPECT_NE(sys.find("PortNumber=9088"), std::string::npos) << sys;

        // Deleting a key and a section of a system data source; deleting what is not there.
        EXPECT_EQ(writeProfileString("Sys", "PortNumber", nullptr, kOdbcIni), 0);
        EXPECT_EQ(read("Sys", "PortNumber", kOdbcIni), "-");
        // Removing what does not exist counts as success and must not leave an empty section
        // behind, which the search for "Gone" confirms.
        EXPECT_EQ(writeProfileString("Gone", "Host", nullptr, kOdbcIni), 0);
        EXPECT_EQ(writeProfileString("Gone", nullptr, nullptr, kOdbcIni), 0);
        EXPECT_EQ(ScratchProfile::read(scratch.userFile()).find("Gone"), std::string::npos);
        // A null key removes the section with everything in it, here from the system file, since
        // that is where Sys is kept.
        EXPECT_EQ(writeProfileString("Sys", nullptr, nullptr, kOdbcIni), 0);
        EXPECT_EQ(read("Sys", "Driver", kOdbcIni), "-");
        EXPECT_EQ(ScratchProfile::read(scratch.systemFile()).find("[Sys]"), std::string::npos);
        EXPECT_EQ(diagnostics.messageIds(), std::vector<std::uint32_t>{});
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ProfileInstaller, RefusesWhatItsFilesCannotKeep)
{
    const auto body = [] {
        ScratchProfile scratch(kUser, kSystem, kInst);
        // Taken before the refused writes and compared after them, so that a partly written line
        // would be noticed as well.
        const std::string before = ScratchProfile::read(scratch.systemFile());
        DiagnosticsCapture diagnostics;
        // "Databases=" and the value make the line: 989 characters still fit, 990 would be cut.
        const std::string fits(989, 'd');
        // "Databases=" is 10 characters, so the longest accepted line has 999 and this one would
        // have 1000.
        const std::string tooLong(990, 'd');
        EXPECT_EQ(writeProfileString("Sys", "Databases", tooLong.c_str(), kOdbcIni), 1);
        EXPECT_EQ(writeProfileString("Sys", "AlternateServers", std::string(1200, 'a').c_str(), kOdbcInstIni), 1);
        // A line break in the value would end the entry and let the rest be read as a section with
        // a Driver of its own. In the same way an equals sign would end the key early and a
        // closing bracket the section name.
        EXPECT_EQ(writeProfileString("Sys", "Host", "h\n[Evil]\nDriver=/tmp/evil.so", kOdbcIni), 1);
        EXPECT_EQ(writeProfileString("Sys", "Ho=st", "h", kOdbcIni), 1);
        EXPECT_EQ(writeProfileString("Sys]x", "Host", "h", kOdbcIni), 1);
        EXPECT_EQ(writeProfileString("", "Host", "h", kOdbcIni), 1);
        EXPECT_EQ(ScratchProfile::read(scratch.systemFile()), before);
        // Six writes were refused but five messages are expected: the empty section name fails
        // without one.
        EXPECT_EQ(diagnostics.messageIds(),
                  (std::vector<std::uint32_t>{kMsgProfileLineTooLong, kMsgProfileLineTooLong, kMsgProfileEntryMalformed,
                                              kMsgProfileEntryMalformed, kMsgProfileEntryMalformed}));
        // Comes after the comparison with the snapshot because this write succeeds and changes the
        // system file.
        EXPECT_EQ(writeProfileString("Sys", "Databases", fits.c_str(), kOdbcIni), 0);
        EXPECT_EQ(read("Sys", "Databases", kOdbcIni), fits);
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ProfileIniFiles, VendorProfilesAreFilesOfOurOwn)
{
    const auto body = [] {
        ScratchProfile scratch(kUser, kSystem, kInst);
        DiagnosticsCapture diagnostics;
        EXPECT_EQ(writeProfileString("Settings", "Level", "3", "ZUVOR.INI"), 0);
        EXPECT_EQ(writeProfileString("Settings", "Path", "C:\\x", "ZUVOR.INI"), 0);
        EXPECT_EQ(writeProfileString("Machine", "Owner", "x", "OSTRAND.INI"), 0);
        const std::string zuvor = scratch.folder() + "/.norvane/ZUVOR.INI";
        EXPECT_EQ(ScratchProfile::read(zuvor), "[Settings]\nLevel=3\nPath=C:\\x\n");
        // User settings are private, the folder at 0700 and the file at 0600, while a file of the
        // system hive is readable by everyone.
        EXPECT_EQ(modeOf(scratch.folder() + "/.norvane"), 0700u);
        EXPECT_EQ(modeOf(zuvor), 0600u);
        EXPECT_EQ(modeOf(scratch.folder() + "/norvane/OSTRAND.INI"), 0644u);
        // Section and key are found regardless of letter case, unlike the file names in the table
        // of the mapping test.
        EXPECT_EQ(read("settings", "LEVEL", "ZUVOR.INI"), "3");
        EXPECT_EQ(read("Settings", "Level", "OSTRAND.INI"), "-");
        EXPECT_EQ(read("Settings", "Level", kOdbcIni), "-");  // nothing went into odbc.ini
        // With registryNames set, this is written to Software/Tarvelo.ini below the user folder.
        // The read that follows leaves the flag out, so its name maps to a different file and the
        // fallback comes back.
        EXPECT_EQ(writeProfileString("Key", "Value", "1", "HKEY_CURRENT_USER\\Software\\Tarvelo", true), 0);
        EXPECT_EQ(read("Key", "Value", "HKEY_CURRENT_USER\\Software\\Tarvelo\\"), "-");
        // A null buffer of size 0 has to be tolerated; the call is made for that alone and its
        // result is not looked at.
        getProfileString("Key", "Value", "-", nullptr, 0, "x");
        std::string buffer(8, '#');
        EXPECT_EQ(getProfileString("Key", "Value", "-", buffer.data(), 8, "HKEY_CURRENT_USER\\Software\\Tarvelo", true),
                  1u);
        // The buffer was filled with '#', so finding a NUL after the 1 proves that the terminator
        // was written.
        EXPECT_EQ(buffer.substr(0, 2), std::string("1\0", 2));
        EXPECT_EQ(writeProfileString("S", "K", "v", ""), 1);
        EXPECT_EQ(writeProfileString("S", "K", "v\r", "ZUVOR.INI"), 1);
        // Just one message for two refused writes: the empty file name fails silently, the
        // carriage return in the value is reported.
        EXPECT_EQ(diagnostics.messageIds(), std::vector<std::uint32_t>{kMsgProfileEntryMalformed});
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ProfileIniFiles, ChangesKeepTheRestOfTheFile)
{
    const auto body = [] {
        ScratchProfile scratch(nullptr, nullptr, nullptr);
        const std::string path = scratch.folder() + "/app.ini";
        const char* file = path.c_str();
        std::FILE* out = std::fopen(file, "w");
        // Holds what a rewrite could easily lose or confuse: comments, blanks around the equals
        // sign, an empty line, and a second section whose name differs from the first in letter
        // case alone.
        std::fputs("; settings\n[A]\nx = 1\n# note\n\n[B]\ny=2\n[a]\nz=3\n", out);
        std::fclose(out);
        ::chmod(file, 0640);
        // The blanks around the equals sign belong to neither the key nor the value.
        EXPECT_EQ(read("A", "x", file), "1");
        EXPECT_EQ(read("A", "z", file), "-");  // only the first of two equal sections is read
        EXPECT_EQ(read("A", "missing", file, "fallback"), "fallback");
        // Asking for the names of a section that does not exist returns the fallback text instead
        // of an empty list.
        EXPECT_EQ(read("Missing", nullptr, file, "fallback"), "fallback");
        // [A] and [a] are one name, so it is listed once.
        EXPECT_EQ(list(nullptr, file), "A|B||");
        EXPECT_EQ(list("A", file), "x||");
        // The full list is A, NUL, B, NUL and a final NUL. Two places are kept for the closing
        // NULs: size 4 leaves room for "A" and its own NUL, size 3 for "A" alone, and size 1 holds
        // a single NUL.
        EXPECT_EQ(list(nullptr, file, 4), "A||");  // cut to the buffer, two NULs at its end
        EXPECT_EQ(list(nullptr, file, 3), "A|");
        EXPECT_EQ(list(nullptr, file, 1), "|");

        EXPECT_EQ(writeProfileString("A", "w", "4", file), 0);  // after the section's last entry
        // The entry takes the caller's spelling, Y, while the heading keeps the file's own, [B].
        EXPECT_EQ(writeProfileString("b", "Y", "5", file), 0);  // replaces y
        EXPECT_EQ(writeProfileString("C", "v", "", file), 0);  // a new section, an empty value
        // The new entry goes in front of the note that follows x, and the new section is set off
        // by an empty line. Everything else, down to the blanks in "x = 1", stays as it was.
        EXPECT_EQ(ScratchProfile::read(path), "; settings\n[A]\nx = 1\nw=4\n# note\n\n[B]\nY=5\n[a]\nz=3\n\n[C]\nv=\n");
        // The mode set before the writes must survive them, so a rewrite may not fall back to the
        // default for new files.
        EXPECT_EQ(modeOf(path), 0640u);
        EXPECT_EQ(writeProfileString("A", "x", nullptr, file), 0);
        EXPECT_EQ(writeProfileString("A", nullptr, nullptr, file), 0);  // every section of the name
        // Deleting A also takes w, the note inside the section and the later [a] with its z. The
        // first comment stays because it stands before any heading.
        EXPECT_EQ(ScratchProfile::read(path), "; settings\n[B]\nY=5\n[C]\nv=\n");
        // Missing parent folders of an absolute path are not created; the write fails with 1.
        EXPECT_EQ(writeProfileString("Q", "k", "v", (scratch.folder() + "/no/such/dir.ini").c_str()), 1);
    };
    EXPECT_EQ(runInChild(body), 0);
}
