// informix/inflogon.h
//
// The logon dialog: what SQLDriverConnect shows when it may prompt, so that the user completes
// or corrects the logon details. The dialog connects itself and stays open until the connect
// succeeds or the user cancels; its Options dialog edits the server address. The model here
// holds the dialog's values, its list of databases and where the focus starts, and answers each
// action of the user; a BasePromptUi shows it. Typed values reach the data source's profile only
// after a successful connect, never the password, and only a data source that exists gets them.
#pragma once

#include <string>
#include <vector>

#include "foundation/zoencoding.h"

class BasePromptUi;

// The dialog's fields in its order.
enum class InfLogonField {
    Database,
    Host,
    Port,
    Server,
    LogonId,
    Password
};

struct InfLogonValues {
    std::string database;
    std::string host;
    std::string port;
    std::string server;
    std::string logonId;
    std::string password;
};

// What the dialog works on: a connection, or a test's fake one. Texts are in the connection's
// narrow encoding.
class InfLogonSubject {
public:
    virtual ~InfLogonSubject() = default;
    virtual InfLogonValues logonValues() const = 0;
    // Takes the values; the logon id also becomes the name the login uses.
    virtual void takeLogonValues(const InfLogonValues& values) = 0;
    // The databases the data source offers: 0, or 1 after posting.
    virtual int loadDatabases(std::vector<std::string>& names) = 0;
    // Connects with the values taken: 0, or 1 with the reasons in the connection's diagnostics.
    virtual int connect() = 0;
    // The connection's diagnostics as one message-box text; the list is emptied.
    virtual std::u16string takeErrorText() = 0;
    virtual std::string dataSourceName() const = 0;  // "" without a data source
    virtual std::string driverName() const = 0;  // the driver's odbcinst.ini section
    virtual ZoTextEncoding encoding() const = 0;
};

class InfLogonDialog {
public:
    explicit InfLogonDialog(InfLogonSubject& subject) : subject_(subject) {}

    // Fills the dialog from the subject: 0, or 1 when the databases could not be read.
    int initialize();
    const InfLogonValues& values() const { return values_; }
    const std::vector<std::string>& databases() const { return databases_; }
    InfLogonField focus() const { return focusFor(values_); }
    // The first field after the last one filled: the database when none is, the host after the
    // database, the logon id after any part of the address, the password after the logon id or
    // the password.
    static InfLogonField focusFor(const InfLogonValues& values);

    // OK with the typed values: true once connected, the values then written to the data source's
    // profile; false with the message to show, the dialog staying open.
    bool confirm(const InfLogonValues& typed, std::u16string& message);
    // The Options dialog's OK: the address goes to the connection, nothing to the profile.
    void applyOptions(const std::string& host, const std::string& port, const std::string& server);

private:
    void writeProfile(const InfLogonValues& used) const;

    InfLogonSubject& subject_;
    InfLogonValues values_;
    std::vector<std::string> databases_;
};

// Runs the dialog on a UI until it ends, each typed text read up to 255 characters: 0 when it
// ended (connected, or cancelled: the subject tells which), 1 when the dialog failed, after
// posting IM008.
int runLogonDialog(InfLogonSubject& subject, BasePromptUi& ui);
