// setup/ui/tzifcl24ui.cpp
//
// The driver's dialog program: a small GTK 3 program that the driver starts for one dialog (the
// logon dialog, or the setup sheet's four pages) and speaks to over its standard input and
// output, one message of foundation/zopromptwire.h per line. The program only shows and
// reports: it connects nothing and writes no profile, so a toolkit never runs inside the
// application that called the driver. The driver's "set" and "press" messages fill fields and
// press buttons as a user would, and "page" turns the sheet to a page. The end of its input or a
// "close" ends the program.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/zopromptwire.h"

namespace {
// The one dialog on screen.
struct Dialog {
    // Null until showLogon or showSheet builds the dialog. Both return at once when it is set, so
    // one run of the program shows one dialog, and the widget pointers kept here go with that
    // window.
    GtkWidget* window = nullptr;
    std::map<std::string, GtkWidget*> entries;  // by field key, in the order of the messages
    // Filled by showSheet, with the keys of combo boxes and check boxes as well, because the maps
    // iterate in key order and not in the order shown. The logon dialog leaves it empty; onOk
    // walks kLogonFields instead.
    std::vector<std::string> order;  // the keys of `entries` as the dialog shows them
    // The "press" message finds its button here by key. The sheet also files its "translate"
    // button here.
    std::map<std::string, GtkWidget*> buttons;  // ok, cancel, help, options; apply, test
    // Set by onDrawn at the first draw, slightly before "shown" is sent. Until then onSwitchPage
    // reports no page.
    bool shownSent = false;
};

Dialog screen;
// Input bytes that do not yet make a whole line. A message may arrive split over several reads, so
// the unfinished tail waits here for its newline.
std::string pending;

// Writes one message and its newline straight to the descriptor, with no buffer to flush, so the
// driver can read it as soon as this returns. It is called from the GTK handlers and blocks them
// while the pipe is full.
void emit(const ZoPromptMessage& message)
{
    const std::string line = encodePromptMessage(message) + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        // A write may take less than it was given, so each turn goes on from where the last one
        // stopped: of a 5000-byte line, a write that takes 4096 leaves 904 for the next.
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (n <= 0) {
            // The driver is gone: nobody is left to answer.
            gtk_main_quit();
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

// GTK keeps ownership of the text it returns and may change it with the entry; the copy stays
// valid after the entry is edited or destroyed.
std::string entryText(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// Reports every logon field in the order of kLogonFields and leaves the window up. The program
// waits for the driver's "close", so the driver can show a message and let the user try again.
void onOk(GtkWidget*, gpointer)
{
    ZoPromptMessage ok{.verb = "ok"};
    for (const ZoPromptField& field : kLogonFields)
        ok.add(field.key, entryText(screen.entries[field.key]));
    emit(ok);
}

void onCancel(GtkWidget*, gpointer) { emit({.verb = "cancel"}); }

// The window manager's close button counts as Cancel. Returning TRUE stops GTK's default handling,
// which would destroy the window while `screen` still points at its widgets.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer)
{
    emit({.verb = "cancel"});
    return TRUE;  // the driver closes the window
}

// The name travels as the handler's user data and must outlive the button; the callers pass string
// literals, "logon" from the button and "options" from the Options dialog's loop.
void onHelp(GtkWidget*, gpointer dialogName)
{
    ZoPromptMessage help{.verb = "help"};
    help.add("dialog", static_cast<const char*>(dialogName));
    emit(help);
}

// Builds one row, caption in column 0 and entry in column 1, and returns the entry. The caller
// files it in `screen.entries` if messages are to reach it.
GtkWidget* addEntry(GtkGrid* grid, int row, const char* label, const ZoPromptField& field, const std::string& text)
{
    GtkWidget* caption = gtk_label_new_with_mnemonic(label);
    gtk_widget_set_halign(caption, GTK_ALIGN_START);
    GtkWidget* entry = gtk_entry_new();
    // The limit counts characters, and 0 means no limit. GTK cuts the text set on the next line to
    // fit it.
    gtk_entry_set_max_length(GTK_ENTRY(entry), static_cast<gint>(field.maxLength));
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    // Enter in the entry presses the window's default button, so each dialog that uses this row
    // names its OK button as the default.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_hexpand(entry, TRUE);
    // Ties the caption's underlined letter to the entry: Alt with that letter moves the focus
    // there.
    gtk_label_set_mnemonic_widget(GTK_LABEL(caption), entry);
    gtk_grid_attach(grid, caption, 0, row, 1, 1);
    gtk_grid_attach(grid, entry, 1, row, 1, 1);
    return entry;
}

// Finds a field of the logon table by key. A key that is not in the table yields the first field,
// so the returned reference is to a table element in either case.
const ZoPromptField& fieldOf(const char* key)
{
    for (const ZoPromptField& field : kLogonFields)
        if (std::strcmp(field.key, key) == 0)
            return field;
    return kLogonFields[0];
}

// The Options dialog: the server address, handed back to the logon dialog and the driver.
void onOptions(GtkWidget*, gpointer)
{
    // The dialog works on copies of three logon entries. They are written back on OK alone, so
    // Cancel or closing the dialog leaves the logon dialog as it was.
    GtkWidget* dialog =
        gtk_dialog_new_with_buttons("Logon Options", GTK_WINDOW(screen.window), GTK_DIALOG_MODAL, "_Help",
                                    GTK_RESPONSE_HELP, "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    const char* keys[] = {"host", "port", "server"};
    const char* labels[] = {"_Host name:", "_Port number:", "_Server name:"};
    GtkWidget* entries[3];
    for (int i = 0; i < 3; ++i)
        entries[i] = addEntry(GTK_GRID(grid), i, labels[i], fieldOf(keys[i]), entryText(screen.entries[keys[i]]));
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(entries[2]);
    // gtk_dialog_run returns at each response but leaves the dialog standing, so after Help the
    // loop runs it again with the typed text intact. Closing the window gives a response that is
    // neither Help nor OK and ends the loop as Cancel does.
    for (;;) {
        const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == GTK_RESPONSE_HELP) {
            onHelp(nullptr, const_cast<char*>("options"));
            continue;
        }
        if (response == GTK_RESPONSE_OK) {
            ZoPromptMessage options{.verb = "options"};
            for (int i = 0; i < 3; ++i) {
                // The logon entries take the new values, so a later "ok" carries them too; the
                // "options" message tells the driver of them now.
                gtk_entry_set_text(GTK_ENTRY(screen.entries[keys[i]]), entryText(entries[i]).c_str());
                options.add(keys[i], entryText(entries[i]));
            }
            emit(options);
            gtk_widget_grab_focus(screen.buttons["ok"]);
        }
        break;
    }
    // This also frees the three entries, so their text has to be read before this point.
    gtk_widget_destroy(dialog);
}

// Told once the window's first frame has reached the display server, so that a screenshot taken
// on the "shown" message shows the dialog: the draw handler runs before the frame is copied to
// the window, so the message waits for the frame's end and a round trip to the server.
void onFramePainted(GdkFrameClock* clock, gpointer)
{
    // The frame clock signals "after-paint" for each frame; disconnecting first makes this a
    // single report. The match is on function and data, so the null data must be the same as in
    // onDrawn's connect.
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(onFramePainted), nullptr);
    gdk_display_sync(gdk_display_get_default());
    ZoPromptMessage shown{.verb = "shown"};
    GdkWindow* window = gtk_widget_get_window(screen.window);
#ifdef GDK_WINDOWING_X11
    // The #ifdef asks whether GDK was built with X11, this test whether the window really is an
    // X11 one. On another display server "shown" goes out without a "window" field.
    if (GDK_IS_X11_WINDOW(window))
        shown.add("window", std::to_string(gdk_x11_window_get_xid(window)));
#endif
    emit(shown);
}

// Arms the "shown" report at the first draw and does nothing at later ones. Returning FALSE lets
// the drawing go on to other handlers.
gboolean onDrawn(GtkWidget* widget, cairo_t*, gpointer)
{
    if (screen.shownSent)
        return FALSE;
    screen.shownSent = true;
    // A widget has a frame clock only once it is realized, which is why the connection is made
    // here and not where the window is built.
    g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint", G_CALLBACK(onFramePainted), nullptr);
    return FALSE;
}

// Filing the button under its key is what lets "press" reach it; the press then runs the same
// handler as a mouse click.
GtkWidget* addButton(GtkWidget* box, const char* key, const char* label, GCallback handler, gpointer data)
{
    GtkWidget* button = gtk_button_new_with_mnemonic(label);
    g_signal_connect(button, "clicked", handler, data);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    screen.buttons[key] = button;
    return button;
}

// Builds the logon window from the "logon" message: a grid of captions and fields on the left, the
// buttons on the right. A second request is ignored once a window exists.
void showLogon(const ZoPromptMessage& form)
{
    if (screen.window)
        return;
    screen.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const std::string source = form.value("source");
    const std::string title = source.empty() ? "Informix Logon" : "Informix Logon: " + source;
    gtk_window_set_title(GTK_WINDOW(screen.window), title.c_str());
    gtk_window_set_position(GTK_WINDOW(screen.window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(screen.window), FALSE);
    g_signal_connect(screen.window, "delete-event", G_CALLBACK(onDelete), nullptr);
    // Connected after the default handler, so onDrawn runs when GTK's own drawing of the window is
    // done.
    g_signal_connect_after(screen.window, "draw", G_CALLBACK(onDrawn), nullptr);

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(outer), 12);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);

    // The database is a combo box of the data source's databases that takes any name typed.
    GtkWidget* caption = gtk_label_new_with_mnemonic("_Database:");
    gtk_widget_set_halign(caption, GTK_ALIGN_START);
    GtkWidget* combo = gtk_combo_box_text_new_with_entry();
    for (const std::string& name : form.values("choice"))
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), name.c_str());
    // A combo box with an entry holds a GtkEntry as its child. Filing that child and not the combo
    // lets "ok" and "set" treat the database like the other text fields, whether its name was
    // picked or typed.
    GtkWidget* database = gtk_bin_get_child(GTK_BIN(combo));
    gtk_entry_set_max_length(GTK_ENTRY(database), static_cast<gint>(fieldOf("database").maxLength));
    gtk_entry_set_text(GTK_ENTRY(database), form.value("database").c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(database), TRUE);
    gtk_label_set_mnemonic_widget(GTK_LABEL(caption), database);
    gtk_grid_attach(GTK_GRID(grid), caption, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), combo, 1, 0, 1, 1);
    screen.entries["database"] = database;

    const char* labels[] = {"_Host name:", "_Port number:", "_Server name:", "_Logon ID:", "Pass_word:"};
    // Row 0 and the first table field belong to the database, so captions run one behind the
    // fields: i = 1 takes labels[0], "_Host name:", and i = 5 takes labels[4], "Pass_word:". A
    // change in the order of kLogonFields must be matched in `labels`.
    for (int i = 1; i < 6; ++i) {
        const ZoPromptField& field = kLogonFields[i];
        screen.entries[field.key] = addEntry(GTK_GRID(grid), i, labels[i - 1], field, form.value(field.key));
    }
    // Only the display changes: entryText still gives onOk the characters typed.
    gtk_entry_set_visibility(GTK_ENTRY(screen.entries["pwd"]), FALSE);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* ok = addButton(buttons, "ok", "_OK", G_CALLBACK(onOk), nullptr);
    addButton(buttons, "cancel", "_Cancel", G_CALLBACK(onCancel), nullptr);
    addButton(buttons, "help", "_Help", G_CALLBACK(onHelp), const_cast<char*>("logon"));
    addButton(buttons, "options", "O_ptions...", G_CALLBACK(onOptions), nullptr);
    // GTK accepts a widget as the window's default only if it can be one, so this has to come
    // before gtk_window_set_default.
    gtk_widget_set_can_default(ok, TRUE);

    gtk_box_pack_start(GTK_BOX(outer), grid, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), buttons, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(screen.window), outer);
    gtk_window_set_default(GTK_WINDOW(screen.window), ok);
    gtk_widget_show_all(screen.window);
    // The lookup uses find because operator[] would insert a null widget for an unknown key. With
    // no match GTK's own choice of focus stands.
    if (auto focus = screen.entries.find(form.value("focus")); focus != screen.entries.end())
        gtk_widget_grab_focus(focus->second);
}

// ---- The setup sheet

const char* sheetLabel(const std::string& id)
{
    // Built once, at the first call. An id that is not listed gets an empty caption. The
    // underscores mark mnemonic letters; ids 605 to 608 have none, as the facts are captioned with
    // plain labels.
    static const std::map<std::string, const char*> labels = {
        {"401", "_Data source name:"},
        {"402", "D_escription:"},
        {"300", "_Host name:"},
        {"301", "_Port number:"},
        {"302", "_Server name:"},
        {"303", "D_atabase name:"},
        {"304", "_Logon ID:"},
        {"310", "_Cancel detect interval:"},
        {"313", "Application using _threads"},
        {"318", "T_rim blanks from index names"},
        {"325", "Use _delimited identifiers"},
        {"320", "_Load balancing"},
        {"321", "_Alternate servers:"},
        {"322", "Connection retry c_ount:"},
        {"323", "Connection retry d_elay:"},
        {"605", "Driver:"},
        {"606", "Version:"},
        {"607", "Date:"},
        {"608", "Size:"},
    };
    const auto found = labels.find(id);
    return found != labels.end() ? found->second : "";
}

// The sheet's controls besides its text entries (screen.entries): combo lists by "f<id>", check
// boxes by "c<id>", and the first control of each page.
std::map<std::string, GtkWidget*> sheetCombos;
std::map<std::string, GtkWidget*> sheetChecks;
// One element per notebook page, at the page's index: the key of the control that takes the focus
// when the page comes up, or empty when the message named none.
std::vector<std::string> pageFocus;
// Stays null in the logon dialog, and "page" messages are then ignored.
GtkWidget* notebook = nullptr;
// True from a page switch until its frame is painted. Several switches before that frame yield one
// "page" message, which names the page then up.
bool pagePending = false;

// GTK returns a newly allocated string, or null when nothing is selected. The text is copied
// before it is freed, and null becomes an empty string.
std::string comboText(GtkWidget* combo)
{
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Selects the entry whose text is `text`; a value that is none of the entries is added, so that
// a stored value the list does not offer comes back unchanged.
void selectComboText(GtkWidget* combo, const std::string& text)
{
    // Each entry is made active in turn and its text compared, so a match leaves the right entry
    // selected, the first one if there are duplicates. With "A" and "B" in the list, "C" matches
    // neither, is appended at index 2, which is `count`, and is selected there.
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    const gint count = gtk_tree_model_iter_n_children(model, nullptr);
    for (gint i = 0; i < count; ++i) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), i);
        if (comboText(combo) == text)
            return;
    }
    // An empty value means no selection; comboText gives it back as an empty string, so it too
    // comes back unchanged.
    if (text.empty()) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
        return;
    }
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), text.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), count);
}

// Sends the state of every control in `screen.order`, disabled ones included, under the keys the
// "sheet" message used. A key belongs to one of the three maps: text entry, combo box or check
// box, the last sent as "1" or "0". A null `close` leaves that field out.
void emitSheetFields(const char* verb, const char* close)
{
    ZoPromptMessage event{.verb = verb};
    if (close)
        event.add("close", close);
    for (const std::string& key : screen.order) {
        if (auto entry = screen.entries.find(key); entry != screen.entries.end())
            event.add(key, entryText(entry->second));
        else if (auto combo = sheetCombos.find(key); combo != sheetCombos.end())
            event.add(key, comboText(combo->second));
        else if (auto check = sheetChecks.find(key); check != sheetChecks.end())
            event.add(key, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check->second)) ? "1" : "0");
    }
    emit(event);
}

// OK and Apply differ in the "close" field alone. Neither closes the window here; that waits for
// the driver's "close" message.
void onSheetOk(GtkWidget*, gpointer) { emitSheetFields("apply", "1"); }
void onSheetApply(GtkWidget*, gpointer) { emitSheetFields("apply", "0"); }
void onSheetTest(GtkWidget*, gpointer) { emitSheetFields("test", nullptr); }
void onSheetTranslate(GtkWidget*, gpointer) { emit({.verb = "translate"}); }
void onSheetHelp(GtkWidget*, gpointer)
{
    ZoPromptMessage help{.verb = "help"};
    // Pages are counted from 0, as in the "page" messages.
    help.add("page", std::to_string(gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook))));
    emit(help);
}

// Told, as "shown" is, once the frame that shows the page now up has reached the display server.
void onPagePainted(GdkFrameClock* clock, gpointer)
{
    // Disconnecting and clearing the flag together let the next page switch arm a report of its
    // own.
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(onPagePainted), nullptr);
    pagePending = false;
    gdk_display_sync(gdk_display_get_default());
    ZoPromptMessage page{.verb = "page"};
    page.add("index", std::to_string(gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook))));
#ifdef GDK_WINDOWING_X11
    if (GdkWindow* window = gtk_widget_get_window(screen.window); GDK_IS_X11_WINDOW(window))
        page.add("window", std::to_string(gdk_x11_window_get_xid(window)));
#endif
    emit(page);
}

// Runs after GTK's default handler, so the new page is already the current one when the focus
// moves. showSheet also calls it directly for the first page, with a null page widget, which it
// does not use.
void onSwitchPage(GtkNotebook*, GtkWidget*, guint index, gpointer)
{
    if (index < pageFocus.size() && !pageFocus[index].empty()) {
        GtkWidget* focus = nullptr;
        if (auto entry = screen.entries.find(pageFocus[index]); entry != screen.entries.end())
            focus = entry->second;
        else if (auto combo = sheetCombos.find(pageFocus[index]); combo != sheetCombos.end())
            focus = combo->second;
        if (focus)
            gtk_widget_grab_focus(focus);
    }
    // Before the first draw the coming "shown" message covers the page, and while a report is
    // pending the connected handler will name the page then up. A second connection would send the
    // message twice.
    if (!screen.shownSent || pagePending)
        return;
    pagePending = true;
    g_signal_connect(gtk_widget_get_frame_clock(screen.window), "after-paint", G_CALLBACK(onPagePainted), nullptr);
    // Asks for a frame, so that an "after-paint" follows and the report goes out.
    gtk_widget_queue_draw(screen.window);
}

GtkWidget* newPageGrid()
{
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    return grid;
}

// Reads the form's fields in order, like a script: "page" opens a page, and the "f", "c" and "t"
// fields after it become its rows until the next "page". Settings such as "off", "e<id>" and
// "max<id>" are looked up by name, so their place in the message does not matter.
void showSheet(const ZoPromptMessage& form)
{
    if (screen.window)
        return;
    screen.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(screen.window), form.value("caption").c_str());
    gtk_window_set_position(GTK_WINDOW(screen.window), GTK_WIN_POS_CENTER);
    g_signal_connect(screen.window, "delete-event", G_CALLBACK(onDelete), nullptr);
    g_signal_connect_after(screen.window, "draw", G_CALLBACK(onDrawn), nullptr);

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(outer), 12);
    notebook = gtk_notebook_new();
    const std::vector<std::string> disabled = form.values("off");
    GtkWidget* grid = nullptr;
    int row = 0;
    const auto closePage = [&] {
        if (grid)
            gtk_widget_show_all(grid);
    };
    for (const auto& [key, text] : form.fields) {
        if (key == "page") {
            closePage();
            grid = newPageGrid();
            row = 0;
            gtk_notebook_append_page(GTK_NOTEBOOK(notebook), grid, gtk_label_new(text.c_str()));
            // Added with each page, so that an index into pageFocus is also the notebook's page
            // index.
            pageFocus.emplace_back();
            // The translator choice sits on the page after the General one.
            if (pageFocus.size() == 2) {
                GtkWidget* translate = gtk_button_new_with_mnemonic("Tra_nslate...");
                g_signal_connect(translate, "clicked", G_CALLBACK(onSheetTranslate), nullptr);
                gtk_widget_set_halign(translate, GTK_ALIGN_START);
                // Row 100 puts the button below the page's fields, which fill the rows from 0. It
                // is not in `screen.order`, as it has no value to report.
                gtk_grid_attach(GTK_GRID(grid), translate, 0, 100, 2, 1);
                screen.buttons["translate"] = translate;
            }
            continue;
        }
        // Fields ahead of the first "page" have no grid to go in.
        if (!grid)
            continue;
        if (key == "focus") {
            // The message gives the bare id; with the "f" it becomes the key of a text entry or
            // combo box, so "401" is stored as "f401".
            pageFocus.back() = "f" + text;
            continue;
        }
        // Lets through one character followed by digits. "f401" passes, "caption" and "max402"
        // fail at their second character, and "e310" passes but is dropped below, where no branch
        // takes an "e".
        if (key.size() < 2 || key.find_first_not_of("0123456789", 1) != std::string::npos)
            continue;
        const std::string id = key.substr(1);
        GtkWidget* control = nullptr;
        // An "f" field is a combo box when the form has list entries "e<id>" for it, otherwise a
        // text entry. The list is filled before the value is selected, or selectComboText would
        // add the value as a new entry.
        if (key[0] == 'f' && form.find("e" + id)) {
            GtkWidget* caption = gtk_label_new_with_mnemonic(sheetLabel(id));
            gtk_widget_set_halign(caption, GTK_ALIGN_START);
            control = gtk_combo_box_text_new();
            for (const std::string& entry : form.values("e" + id))
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control), entry.c_str());
            selectComboText(control, text);
            gtk_label_set_mnemonic_widget(GTK_LABEL(caption), control);
            gtk_grid_attach(GTK_GRID(grid), caption, 0, row, 1, 1);
            gtk_grid_attach(GTK_GRID(grid), control, 1, row++, 1, 1);
            sheetCombos[key] = control;
        } else if (key[0] == 'f') {
            const std::string limit = form.value("max" + id);
            // With no "max<id>" the length is 0, which addEntry passes on as no limit. The key
            // stays empty because addEntry uses only the length.
            const ZoPromptField field{"", limit.empty() ? 0 : static_cast<std::size_t>(std::stoul(limit))};
            control = addEntry(GTK_GRID(grid), row++, sheetLabel(id), field, text);
            screen.entries[key] = control;
        } else if (key[0] == 'c') {
            control = gtk_check_button_new_with_mnemonic(sheetLabel(id));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control), text == "1");
            gtk_grid_attach(GTK_GRID(grid), control, 0, row++, 2, 1);
            sheetChecks[key] = control;
        } else if (key[0] == 't') {
            // The About page's facts: read-only, selectable so a person can copy the path.
            GtkWidget* caption = gtk_label_new(sheetLabel(id));
            gtk_widget_set_halign(caption, GTK_ALIGN_START);
            GtkWidget* value = gtk_label_new(text.c_str());
            gtk_label_set_selectable(GTK_LABEL(value), TRUE);
            gtk_widget_set_halign(value, GTK_ALIGN_START);
            gtk_grid_attach(GTK_GRID(grid), caption, 0, row, 1, 1);
            gtk_grid_attach(GTK_GRID(grid), value, 1, row++, 1, 1);
            // A fact is not entered in `screen.order`, so it is not sent back, and "off" does not
            // apply to it.
            continue;
        } else {
            continue;
        }
        // "off" lists bare ids, so "310" disables the control whose key is "f310" or "c310".
        for (const std::string& off : disabled)
            if (off == id)
                gtk_widget_set_sensitive(control, FALSE);
        screen.order.push_back(key);
    }
    closePage();
    // Connected once the pages exist, so that adding them does not run the handler, and after the
    // default one, so that it sees the new page as current.
    g_signal_connect_after(notebook, "switch-page", G_CALLBACK(onSwitchPage), nullptr);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    const std::string test = form.value("test");
    addButton(buttons, "test", test.empty() ? "Test Connect" : test.c_str(), G_CALLBACK(onSheetTest), nullptr);
    GtkWidget* ok = addButton(buttons, "ok", "_OK", G_CALLBACK(onSheetOk), nullptr);
    addButton(buttons, "cancel", "_Cancel", G_CALLBACK(onCancel), nullptr);
    addButton(buttons, "apply", "_Apply", G_CALLBACK(onSheetApply), nullptr);
    addButton(buttons, "help", "_Help", G_CALLBACK(onSheetHelp), nullptr);
    gtk_widget_set_can_default(ok, TRUE);

    gtk_box_pack_start(GTK_BOX(outer), notebook, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), buttons, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(screen.window), outer);
    gtk_window_set_default(GTK_WINDOW(screen.window), ok);
    gtk_widget_show_all(screen.window);
    // Gives the first page its focus, since its switch came before the handler was connected.
    // Nothing is drawn yet, so no "page" message follows.
    if (!pageFocus.empty())
        onSwitchPage(GTK_NOTEBOOK(notebook), nullptr, 0, nullptr);
}

// ---- Both dialogs

void onMessageResponse(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// Shows the box without a loop of its own: this returns at once, the driver's messages go on being
// read, and onMessageResponse destroys the box when it is answered. No answer is sent to the
// driver.
void showMessage(const ZoPromptMessage& message)
{
    // The text is passed as an argument to "%s", so a percent sign in it is shown as it stands.
    GtkWidget* box =
        gtk_message_dialog_new(screen.window ? GTK_WINDOW(screen.window) : nullptr,
                               static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", message.value("text").c_str());
    gtk_window_set_title(GTK_WINDOW(box), message.value("caption").c_str());
    g_signal_connect(box, "response", G_CALLBACK(onMessageResponse), nullptr);
    gtk_widget_show_all(box);
}

// Carries out one message from the driver. An unknown verb is ignored, as are keys and button
// names that match no control.
void handle(const ZoPromptMessage& message)
{
    if (message.verb == "logon") {
        showLogon(message);
    } else if (message.verb == "sheet") {
        showSheet(message);
    } else if (message.verb == "message") {
        showMessage(message);
    } else if (message.verb == "set") {
        for (const auto& [key, value] : message.fields) {
            if (auto entry = screen.entries.find(key); entry != screen.entries.end())
                gtk_entry_set_text(GTK_ENTRY(entry->second), value.c_str());
            else if (auto combo = sheetCombos.find(key); combo != sheetCombos.end())
                selectComboText(combo->second, value);
            else if (auto check = sheetChecks.find(key); check != sheetChecks.end())
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check->second), value == "1");
        }
    } else if (message.verb == "page") {
        // Turns the sheet to a page as a click on its tab does.
        const std::string index = message.value("index");
        // Digits only and at most two of them, so std::stoi cannot throw: "12" passes, "-1" and
        // "100" do not. GTK ignores a number beyond the last page.
        if (notebook && !index.empty() && index.find_first_not_of("0123456789") == std::string::npos &&
            index.size() < 3)
            gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), std::stoi(index));
    } else if (message.verb == "press") {
        if (auto button = screen.buttons.find(message.value("button")); button != screen.buttons.end())
            gtk_button_clicked(GTK_BUTTON(button->second));
    } else if (message.verb == "close") {
        gtk_main_quit();
    }
}

// Runs when standard input is ready and reads once, so it does not block waiting for more. It
// reads the descriptor directly; reading through the channel as well would split the stream
// between two buffers.
gboolean onInput(GIOChannel*, GIOCondition condition, gpointer)
{
    char buffer[4096];
    // A hang-up can come while the driver's last bytes are still in the pipe, so it is read like
    // ordinary input; the end shows as a read of 0. An error condition alone counts as a failed
    // read.
    const ssize_t n = (condition & (G_IO_IN | G_IO_HUP)) ? ::read(STDIN_FILENO, buffer, sizeof buffer) : -1;
    if (n <= 0) {
        gtk_main_quit();
        return FALSE;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        ZoPromptMessage message;
        // The view points into `pending`, so the line is decoded before it is erased. It is erased
        // before it is handled, and one that does not decode is dropped. After "set...\npre" the
        // first line is handled and "pre" waits for the rest.
        const bool read = decodePromptMessage(std::string_view(pending).substr(0, end), message);
        pending.erase(0, end + 1);
        if (read)
            handle(message);
    }
    return TRUE;
}
}  // namespace

int main(int argc, char** argv)
{
    // With the signal ignored, writing to a pipe the driver has closed returns an error that emit
    // can act on, instead of killing the program.
    std::signal(SIGPIPE, SIG_IGN);
    if (!gtk_init_check(&argc, &argv))
        return 2;  // no display: the driver's receive sees the end and reports the dialog failed
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);
    // Returns after gtk_main_quit, called on "close", at the end of the input or when a write
    // fails.
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
