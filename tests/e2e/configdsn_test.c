/* Data sources made, changed and removed as an installer does it: SQLConfigDataSource loads the
 * driver's Setup library and calls its ConfigDSN, which writes through libodbcinst into the user's
 * file (ODBCINI) or, for the system forms, the system's (ODBCSYSINI/odbc.ini). After each step the
 * files hold what the step wrote and `odbcinst -q -s -n` still resolves the data sources. unixODBC's
 * own setup tools list the data source's properties through the same library. */
#include <odbcinstext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

static char* readFile(const char* path)
{
    static char text[65536];
    FILE* file = fopen(path, "r");
    size_t n = file ? fread(text, 1, sizeof text - 1, file) : 0;
    text[n] = '\0';
    if (file)
        fclose(file);
    return text;
}

/* The lines of [section] in the file, each ended by a line feed; empty when there is no such section. */
static const char* sectionOf(const char* path, const char* section)
{
    static char lines[16384];
    char header[256];
    snprintf(header, sizeof header, "[%s]\n", section);
    lines[0] = '\0';
    const char* text = readFile(path);
    const char* start = strstr(text, header);
    if (!start)
        return lines;
    start += strlen(header);
    const char* end = strstr(start, "\n[");
    size_t n = end ? (size_t)(end - start + 1) : strlen(start);
    if (n >= sizeof lines)
        n = sizeof lines - 1;
    memcpy(lines, start, n);
    lines[n] = '\0';
    return lines;
}

static int hasLine(const char* lines, const char* line)
{
    char wanted[512];
    snprintf(wanted, sizeof wanted, "%s\n", line);
    for (const char* at = lines; (at = strstr(at, wanted)) != NULL; ++at)
        if (at == lines || at[-1] == '\n')
            return 1;
    return 0;
}

/* odbcinst finds the data source and its Driver. */
static int resolves(const char* name)
{
    char command[256];
    snprintf(command, sizeof command, "odbcinst -q -s -n '%s' 2>&1", name);
    FILE* pipe = popen(command, "r");
    char output[4096];
    size_t n = pipe ? fread(output, 1, sizeof output - 1, pipe) : 0;
    output[n] = '\0';
    int status = pipe ? pclose(pipe) : -1;
    return status == 0 && strstr(output, "Driver=Norvane Informix") != NULL;
}

static int configure(WORD request, const char* attributes)
{
    return SQLConfigDataSource(NULL, request, "Norvane Informix", attributes);
}

int main(void)
{
    char user[1024], system[1024];
    snprintf(user, sizeof user, "%s", getenv("ODBCINI"));
    snprintf(system, sizeof system, "%s/odbc.ini", getenv("ODBCSYSINI"));

    /* A system data source that every user step must leave resolvable. */
    check(configure(ODBC_ADD_SYS_DSN, "DSN=shared\0HostName=sys\0\0"), "ODBC_ADD_SYS_DSN");
    check(hasLine(sectionOf(system, "shared"), "HostName=sys"), "the system data source is in the system file");
    check(sectionOf(user, "shared")[0] == '\0', "the system data source stays out of the user's file");

    /* Added from the attributes and the rows' defaults; an attribute that names no row is kept. */
    check(configure(ODBC_ADD_DSN,
                    "DSN=t1\0Host=h\0PortNumber=9088\0ServerName=s\0Database=d\0"
                    "CancelDetectInterval=0 - None\0IANAAppCodePage=106\0\0"),
          "ODBC_ADD_DSN");
    const char* t1 = sectionOf(user, "t1");
    check(hasLine(t1, "Driver=Norvane Informix") && hasLine(t1, "HostName=h") && hasLine(t1, "PortNumber=9088") &&
              hasLine(t1, "Database=d") && hasLine(t1, "IANAAppCodePage=106"),
          "the added data source holds the attributes");
    check(hasLine(t1, "ApplicationUsingThreads=1") && hasLine(t1, "ConnectionRetryDelay=3") &&
              hasLine(t1, "CancelDetectInterval=0"),
          "the rows not given hold their defaults, the interval's number only");
    check(strstr(t1, "DSN=") == NULL, "the name is no key of its section");
    check(resolves("t1") && resolves("shared"), "odbcinst resolves both after the add");

    /* Changed: the given value replaces the stored one, every other key stays, also one the driver's
     * table does not know. */
    check(SQLWritePrivateProfileString("t1", "EnablePacketLogging", "1", "odbc.ini"), "a key of another tool");
    check(configure(ODBC_CONFIG_DSN, "DSN=t1\0HostName=h2\0\0"), "ODBC_CONFIG_DSN");
    t1 = sectionOf(user, "t1");
    check(hasLine(t1, "HostName=h2") && !hasLine(t1, "HostName=h"), "the changed value");
    check(hasLine(t1, "PortNumber=9088") && hasLine(t1, "Database=d"), "the stored values stay");
    check(hasLine(t1, "EnablePacketLogging=1") && hasLine(t1, "IANAAppCodePage=106"), "keys outside the table stay");
    check(resolves("t1") && resolves("shared"), "odbcinst resolves both after the change");

    /* The system form changes the system file only. */
    check(configure(ODBC_CONFIG_SYS_DSN, "DSN=shared\0Database=sysdb\0\0"), "ODBC_CONFIG_SYS_DSN");
    check(hasLine(sectionOf(system, "shared"), "Database=sysdb") &&
              hasLine(sectionOf(system, "shared"), "HostName=sys"),
          "the system data source changed in place");
    check(sectionOf(user, "shared")[0] == '\0', "no user section shadows the system data source");
    check(resolves("shared"), "odbcinst resolves the system data source after its change");

    /* A refused name: FALSE, nothing written, and the installer's queue says why. */
    check(!configure(ODBC_ADD_DSN, "DSN=bad[name\0HostName=x\0\0"), "an invalid name is refused");
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH] = "";
    WORD length = 0;
    check(SQLInstallerError(1, &code, message, sizeof message, &length) == SQL_SUCCESS, "the refusal is queued");
    check(code == ODBC_ERROR_INVALID_NAME, "the refusal's code is ODBC_ERROR_INVALID_NAME");
    check(strstr(message, "Invalid data source name.") != NULL, "the refusal's text");
    check(strstr(readFile(user), "bad[name") == NULL, "nothing written for the refused name");
    check(resolves("t1") && resolves("shared"), "odbcinst resolves both after the refusal");

    /* Removed without a dialog; the other data source stays. */
    check(configure(ODBC_REMOVE_DSN, "DSN=t1\0\0"), "ODBC_REMOVE_DSN");
    check(sectionOf(user, "t1")[0] == '\0' && !resolves("t1"), "the removed data source is gone");
    check(resolves("shared"), "odbcinst resolves the system data source after the removal");

    /* SAVEFILE writes no data source, and an OutStrAddr is never taken for an address. */
    check(configure(ODBC_ADD_DSN, "SAVEFILE=/tmp/f.dsn\0OutStrAddr=0x01000000\0HostName=h\0\0"), "SAVEFILE");
    check(strstr(readFile(user), "f.dsn") == NULL && strstr(readFile(system), "f.dsn") == NULL,
          "SAVEFILE wrote no data source");

    /* The properties unixODBC's setup tools edit: the installer's own three, then the keyword rows
     * (the description only once), each list offering the values a data source stores. */
    HODBCINSTPROPERTY first = NULL;
    check(ODBCINSTConstructProperties("Norvane Informix", &first) == ODBCINST_SUCCESS, "the properties are listed");
    char names[2048] = "";
    for (HODBCINSTPROPERTY p = first; p; p = p->pNext) {
        strcat(names, p->szName);
        strcat(names, p->pNext ? "," : "");
        if (!strcmp(p->szName, "CancelDetectInterval")) {
            check(p->nPromptType == ODBCINST_PROMPTTYPE_LISTBOX && !strcmp(p->szValue, "0") && p->aPromptData &&
                      !strcmp(p->aPromptData[0], "0") && !strcmp(p->aPromptData[1], "05") &&
                      !strcmp(p->aPromptData[4], "60") && p->aPromptData[5] == NULL,
                  "the interval offers its stored numbers");
        }
        if (!strcmp(p->szName, "LoadBalancing"))
            check(p->nPromptType == ODBCINST_PROMPTTYPE_LISTBOX && !strcmp(p->szValue, "0") &&
                      !strcmp(p->aPromptData[0], "0") && !strcmp(p->aPromptData[1], "1") && !p->aPromptData[2],
                  "a check box offers 0 and 1");
        if (!strcmp(p->szName, "HostName"))
            check(p->nPromptType == ODBCINST_PROMPTTYPE_TEXTEDIT && p->aPromptData == NULL, "an edit row");
    }
    check(!strcmp(names,
                  "Name,Description,Driver,HostName,PortNumber,ServerName,Database,LogonID,"
                  "ApplicationUsingThreads,CancelDetectInterval,TrimBlankFromIndexName,UseDelimitedIdentifier,"
                  "LoadBalancing,ConnectionRetryCount,ConnectionRetryDelay,AlternateServers"),
          "the properties in the table's order");
    if (failures)
        fprintf(stderr, "properties: %s\n", names);
    ODBCINSTDestructProperties(&first);

    if (failures)
        return 1;
    printf("configdsn: all checks passed\n");
    return 0;
}
