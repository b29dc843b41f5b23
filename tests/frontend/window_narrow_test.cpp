// The built page in the program's window at its minimum width and at its
// first size, where the engine's layout decides what a user can read and
// reach: a long Client name in the breadcrumb, also beside a long folder
// name, a folder row reached by the keyboard, Client names that differ only
// at their end in the picker and in the filing dialog, the To file list
// with its fixed columns, its suggested Client and names that differ anywhere,
// and the lines that name one long file: the filing dialog's heading beside
// its close button, the confirmation of a filing and that of a file opened
// for editing.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app/gtk_shell.h"
#include "config/window.h"
#include "embedded/icons.h"
#include "embedded/page.h"
#include "platform/webview/window.h"
#include "support/kept_window.h"

namespace {

using nlohmann::json;
using platform::webview::Reply;
using platform::webview::Window;
using platform::webview::WindowHandlers;

constexpr const char* client_uuid = "00000000-0000-4000-8000-000000000001";
constexpr const char* llc_uuid = "00000000-0000-4000-8000-000000000002";
constexpr const char* inc_uuid = "00000000-0000-4000-8000-000000000003";
constexpr const char* tax_uuid = "00000000-0000-4000-8000-000000000011";
constexpr const char* letters_uuid = "00000000-0000-4000-8000-000000000012";
constexpr const char* client_name = "Birch Harbor Group Holdings and Family Trust Accounts";
// Two Clients whose names differ only after 28 characters.
constexpr const char* llc_name = "Anderson & Sons Construction LLC";
constexpr const char* inc_name = "Anderson & Sons Construction Inc";
constexpr const char* letters_name = "Engagement Letters, Organizers and Signed Returns for the 2024 Tax Year";
// Names without a blank, too long for a line at either width. The PDF's
// words suggest no Client, so its filing dialog opens on the Client picker,
// whose only way out is the dialog's close button.
constexpr const char* long_pdf =
    "Westmoreland_Capital_Partners_2024_Schedule_K1_Supporting_Statements_Federal_and_State_Combined_Final_Copy.pdf";
constexpr const char* long_file_uuid = "00000000-0000-4000-8000-000000000021";
constexpr const char* long_file =
    "Birch_Harbor_Group_Holdings_2024_Consolidated_Financial_Statements_and_Independent_Auditors_Report_Final.pdf";

// Waiting PDFs whose names differ in a year, a letter, their middle or their
// end, one whose end fills a narrow column, one in wide characters, and
// several past 40 characters, which may be cut: some differ only at their
// end, and one is cut next to a letter whose accent is written apart from it.
// One is filed to the Client its name suggests.
constexpr const char* inc_pdf = "Anderson_Sons_Construction_Inc_2024.pdf";
const std::vector<std::string> pdf_names = {
    "BirchHarbor_2024_Tax_Return.pdf",
    "Ann_Co_2024_Tax_Return.pdf",
    "Ann_Co_2024_W2_Summary.pdf",
    "Ann_Co_2023_Tax_Return.pdf",
    "Client_A_Tax_Return.pdf",
    "Client_B_Tax_Return.pdf",
    "WESTMORELAND_TRUST_A_2024_K1_SUMMARY.PDF",
    "WESTMORELAND_TRUST_B_2024_K1_SUMMARY.PDF",
    "BANK_STATEMENT_DECEMBER.PDF",
    "株式会社サンプル御中見積書最終版.pdf",
    inc_pdf,
    "Quarterly_Report_Abbott_Family_Trust_2024_Q1.pdf",
    "Quarterly_Report_Abbott_Family_Trust_2024_Q2.pdf",
    "Quarterly_Report_Abbott_Family_Trust_2024_Q3.pdf",
    "Quarterly_Report_Abbott_Family_Trust_2024_Q4.pdf",
    "Ann_Co_2024_Engagement_Letter_Signed_Final_Version_2.pdf",
    "Ann_Co_2024_Engagement_Letter_Signed_Final_Version_3.pdf",
    "Steuerunterlagen_Jahresabschluss_Steuerberaterbu\u0308roMeier.pdf",
    long_pdf,
    "Birch_Harbor_Group_Holdings_2024_Form_1065_Partnership_Return_Signed.pdf",
};
constexpr std::size_t longest_shown_whole = 40;
// What a cut Client name must still show to be read, such as "Birch Harbor
// Gro" of a long one.
constexpr std::size_t fewest_readable = 16;

json waiting_pdfs() {
  json files = json::array();
  for (std::size_t i = 0; i < pdf_names.size(); ++i) {
    files.push_back({{"id", "w" + std::to_string(i + 1)}, {"file_name", pdf_names[i]}, {"file_size", 4096},
                     {"detected_at", 1765000000}});
  }
  return files;
}

std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

json snapshot() {
  return {{"account", {{"origin", "https://acme.corvanta.test"}, {"user_uuid", "6f1c1b8e-6c39-4d7a-9a55-0d2a4c0f7f11"},
                       {"tenant_id", "tenant-1"}, {"name", "Ann van der Berg"}, {"workspace_name", "Acme Accounting"}}},
          {"settings", {{"autostart", false},
                        {"recent_clients", json::array({{{"client_uuid", client_uuid}, {"client_name", client_name}}})},
                        {"watched_folders", json::array({{{"path", "/home/ann/Scans"}}})}}},
          {"queue", json::array()},
          {"edits", json::array()},
          {"to_file", waiting_pdfs()},
          {"version", "0.1.11"},
          {"update", nullptr}};
}

// Each step reports what the page shows through the "report" command, once
// the window has taken the width of its pass. Scripts run again and again,
// so their names live in blocks.
std::string at_width(int width, const std::string& script) {
  return "if (window.innerWidth === " + std::to_string(width) + ") {\n" + script + "\n}\n";
}

// What the engine draws of an element's text: its hover text (its own or
// that of the element holding it), its text as the engine renders it for
// reading, which a block inside it would break apart; the characters drawn
// inside every box that clips them (last box of each, as one that starts a
// line also spans the end of the line before); and how it is cut: not at
// all, by a line clamp, which ends its last line with an ellipsis, by an
// ellipsis at the end of its one line, or otherwise, unmarked.
constexpr const char* drawn_script = R"js(
  const drawn = (element) => {
    const glyph = document.createRange();
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    let shown = "";
    const cuts = new Set();
    while (walker.nextNode()) {
      const node = walker.currentNode;
      const clips = [];
      for (let e = node.parentElement; ; e = e.parentElement) {
        const style = getComputedStyle(e);
        if (style.overflowX !== "visible" || style.overflowY !== "visible") {
          clips.push({ box: e.getBoundingClientRect(), clamped: style.getPropertyValue("-webkit-line-clamp") !== "none",
                       ellipsis: style.textOverflow === "ellipsis" && /^(nowrap|pre)$/.test(style.whiteSpace) });
        }
        if (e === element) break;
      }
      const marked = clips.find((c) => c.clamped || c.ellipsis);
      for (let i = 0; i < node.length; i += 1) {
        glyph.setStart(node, i);
        glyph.setEnd(node, i + 1);
        const boxes = glyph.getClientRects();
        const box = boxes[boxes.length - 1];
        const clip = box && box.width > 0 && clips.find(({ box: c }) => box.left < c.left - 0.5 ||
            box.right > c.right + 0.5 || box.top < c.top - 0.5 || box.bottom > c.bottom + 0.5);
        if (box && box.width > 0 && !clip) shown += node.data[i];
        else if (clip && clip.clamped && box.top >= clip.box.bottom - 0.5) cuts.add("clamped");
        // What an ellipsis covers the engine draws with no width, where the ellipsis stands.
        else if (!clip && marked) cuts.add(marked.clamped ? "clamped" : "ellipsis");
        else cuts.add("unmarked");
      }
    }
    const cut = cuts.has("unmarked") ? "unmarked" : [...cuts][0] ?? "none";
    return { hover: element.closest("[title]")?.title ?? "", read: element.innerText.trim(), shown, cut };
  };
)js";

std::string report_main(int width) {
  return at_width(width, R"js(
    if (document.querySelector("[data-section] li")) window.__corvanta.invoke("report", { step: "main" });
  )js");
}
constexpr const char* open_client = R"js(
  document.querySelector("[data-section] li button").click();
)js";
// The breadcrumb's Client name must begin inside its button (cut at its
// end), and a folder row focused from the keyboard shows the page's ring.
std::string report_folder(int width) {
  return at_width(width, R"js(
    const row = document.querySelector("[data-row=folder]");
    const title = document.querySelector(".toolbar-title");
    if (row && row.textContent.trim() === "Tax" && title.textContent.trim() !== "Tax") row.click();
    const crumb = document.querySelector("nav[aria-label=Folder] button");
    if (crumb && title && title.textContent.trim() === "Tax" && row) {
      const text = document.createRange();
      text.selectNodeContents(crumb);
      row.focus({ focusVisible: true });
      const ring = getComputedStyle(row);
      window.__corvanta.invoke("report", {
        step: "folder",
        crumbBox: crumb.getBoundingClientRect().left,
        crumbText: text.getBoundingClientRect().left,
        titleFits: title.scrollWidth <= title.clientWidth,
        focusVisible: row.matches(":focus-visible"),
        ring: [ring.outlineStyle, ring.outlineWidth, ring.outlineColor],
        ringOffset: parseFloat(ring.outlineOffset),
      });
    }
  )js");
}
// Inside a folder whose name fills the toolbar: what the breadcrumb's Client
// button still draws.
std::string report_long_folder(int width) {
  return at_width(width, std::string(drawn_script) + R"js(
    const long = ")js" + std::string(letters_name) + R"js(";
    const row = document.querySelector("[data-row=folder]");
    const title = document.querySelector(".toolbar-title");
    if (row && row.textContent.trim() === long && title.textContent.trim() === "Tax") row.click();
    const crumb = document.querySelector("nav[aria-label=Folder] button span");
    if (crumb && title.textContent.trim() === long) {
      window.__corvanta.invoke("report", { step: "long-folder", crumb: drawn(crumb) });
    }
  )js");
}
constexpr const char* open_to_file = R"js(
  document.querySelector("[data-testid=to-file]").click();
)js";
// The columns of the To file list: the name keeps room to be read and
// clicked, each heading fits its column or ends in an ellipsis there and
// stands over it, and the row's buttons stay inside the row; the first row's
// suggested Client; each PDF's name; and the Clients of the sidebar's picker.
std::string report_to_file(int width) {
  return at_width(width, std::string(drawn_script) + R"js(
    const row = document.querySelector("[data-row=to-file]");
    const suggested = row && row.querySelector("[data-suggested]");
    if (suggested && suggested.textContent.trim()) {
      // The name and the suggestion share one cell, which may stack them.
      const columnsOf = (line) => [...line.children].filter((e) => e.tagName !== "svg")
        .flatMap((e) => (e.tagName === "DIV" ? [...e.children] : [e]));
      const header = columnsOf(row.parentElement.querySelector(".sticky"));
      const cells = columnsOf(row);
      window.__corvanta.invoke("report", {
        step: "to-file",
        nameWidth: cells[0].getBoundingClientRect().width,
        headingsFit: header.map((e) => e.scrollWidth <= e.clientWidth || getComputedStyle(e).textOverflow === "ellipsis"),
        headingsOverColumns: header.slice(1).map((e, i) =>
          Math.round(e.getBoundingClientRect().left) === Math.round(cells[i + 1].getBoundingClientRect().left)),
        rowFits: row.scrollWidth <= row.clientWidth,
        suggested: drawn(suggested),
        names: [...document.querySelectorAll("[data-row=to-file]")].map((line) => drawn(columnsOf(line)[0])),
        clients: [...document.querySelectorAll("[data-section] li span.truncate")].map(drawn),
      });
    }
  )js");
}
// The filing dialog of the PDF whose name suggests one of the two Clients
// alike, opened once that suggestion came: its chosen Client as drawn.
std::string report_dialog(int width) {
  return at_width(width, std::string(drawn_script) + R"js(
    const dialog = document.querySelector("[role=dialog]");
    const chosen = dialog && dialog.querySelector("[data-chosen-client]");
    if (chosen) {
      window.__corvanta.invoke("report", { step: "dialog", chosen: drawn(chosen) });
    } else if (!dialog) {
      const row = [...document.querySelectorAll("[data-row=to-file]")]
        .find((line) => line.querySelector("[data-name]").textContent === ")js" + std::string(inc_pdf) + R"js(");
      if (row && row.querySelector("[data-suggested]").textContent.trim()) row.querySelector("[data-file-button]").click();
    }
  )js");
}
constexpr const char* close_dialog = R"js(
  [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent.trim() === "Cancel").click();
)js";
// Opens the filing dialog of the long PDF from its row.
std::string open_long_pdf_dialog() {
  return R"js(
    const fileLongPdf = () => [...document.querySelectorAll("[data-row=to-file]")]
      .find((line) => line.querySelector("[data-name]").textContent === ")js" + std::string(long_pdf) + R"js(")
      ?.querySelector("[data-file-button]").click();
  )js";
}
// The long PDF's filing dialog on its Client picker, once it has risen into
// place (while it rises, the engine reports its box without its shift to the
// centre): whether its close button lies inside the window and the dialog
// and is what a click there reaches, and the heading as drawn.
std::string report_heading(int width) {
  return at_width(width, std::string(drawn_script) + open_long_pdf_dialog() + R"js(
    const dialog = document.querySelector("[role=dialog]");
    if (!dialog) fileLongPdf();
    else if (dialog.querySelector("input[aria-label='Find a Client']") && !dialog.getAnimations().length) {
      const close = dialog.querySelector("[aria-label=Close]");
      const box = close.getBoundingClientRect();
      const panel = dialog.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      window.__corvanta.invoke("report", {
        step: "heading",
        closeInWindow: box.left >= 0 && box.top >= 0 && box.right <= window.innerWidth && box.bottom <= window.innerHeight,
        closeInDialog: box.left >= panel.left && box.right <= panel.right && box.top >= panel.top,
        closeReached: close.contains(hit),
        heading: drawn(document.getElementById(dialog.getAttribute("aria-labelledby"))),
      });
    }
  )js");
}
constexpr const char* click_close = R"js(
  document.querySelector("[role=dialog] [aria-label=Close]").click();
)js";
std::string report_closed(int width) {
  return at_width(width, R"js(
    if (!document.querySelector("[role=dialog]")) window.__corvanta.invoke("report", { step: "closed" });
  )js");
}
// Whether the page keeps to the window's width (it never scrolls sideways),
// the line's text ends inside the window, and the name in the line as drawn.
constexpr const char* line_script = R"js(
  const lineReport = (step, line) => {
    const page = document.documentElement;
    const text = document.createRange();
    text.selectNodeContents(line);
    return {
      step,
      pageFits: Math.max(page.scrollWidth, document.body.scrollWidth) <= page.clientWidth,
      textInWindow: text.getBoundingClientRect().right <= window.innerWidth,
      name: drawn(line.querySelector("[data-name]") ?? line),
    };
  };
)js";
// Files the long PDF to the first Client the picker
// offers, and reports the confirmation.
std::string report_confirmation(int width) {
  return at_width(width, std::string(drawn_script) + line_script + open_long_pdf_dialog() + R"js(
    const dialog = document.querySelector("[role=dialog]");
    const line = document.querySelector("[role=status]");
    if (line) window.__corvanta.invoke("report", lineReport("confirmation", line));
    else if (!dialog) fileLongPdf();
    else if (dialog.querySelector("[data-section] li button")) dialog.querySelector("[data-section] li button").click();
    else dialog.querySelector("button[type=submit]:not(:disabled)")?.click();
  )js");
}
// In the Client's top folder: opens the long file for editing by its name, and
// reports the line that says it is open.
std::string report_opened(int width) {
  return at_width(width, std::string(drawn_script) + line_script + R"js(
    const line = document.querySelector("[data-drop-surface=files] [role=status]");
    const file = document.querySelector("[data-file=')js" + std::string(long_file_uuid) + R"js('] button");
    if (line) window.__corvanta.invoke("report", lineReport("opened", line));
    else if (file) { if (!file.disabled) file.click(); }
    else if (!document.querySelector("[data-drop-surface=files]")) document.querySelector("[data-section] li button").click();
  )js");
}

enum class Step { main, folder, long_folder, to_file, dialog, heading, closed, confirmation, opened, done };

// What one pass through the views, at one window width, reported.
struct Pass {
  int width = 0;
  std::optional<json> main;
  std::optional<json> folder;
  std::optional<json> long_folder;
  std::optional<json> to_file;
  std::optional<json> dialog;
  std::optional<json> heading;
  bool closed = false;
  std::optional<json> confirmation;
  std::optional<json> opened;

  explicit Pass(int window_width) : width(window_width) {}
};

struct NarrowRun {
  Window* window = nullptr;
  std::vector<Pass> passes{Pass(config::window_min_width), Pass(config::window_width)};
  std::size_t pass = 0;
  Step step = Step::main;
  std::vector<std::string> violations;
};

// Without a window manager the window takes the size it asks for.
void resize_window(int width, int height) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) gtk_window_resize(GTK_WINDOW(item->data), width, height);
  }
  g_list_free(toplevels);
}

gboolean shrink_window(gpointer) {
  resize_window(config::window_min_width, config::window_min_height);
  return G_SOURCE_REMOVE;
}

gboolean look(gpointer data) {
  auto* run = static_cast<NarrowRun*>(data);
  if (run->step == Step::done) return G_SOURCE_REMOVE;
  const int width = run->passes[run->pass].width;
  switch (run->step) {
    case Step::main:
      run->window->run_script(report_main(width));
      break;
    case Step::folder:
      run->window->run_script(report_folder(width));
      break;
    case Step::long_folder:
      run->window->run_script(report_long_folder(width));
      break;
    case Step::to_file:
      run->window->run_script(report_to_file(width));
      break;
    case Step::dialog:
      run->window->run_script(report_dialog(width));
      break;
    case Step::heading:
      run->window->run_script(report_heading(width));
      break;
    case Step::closed:
      run->window->run_script(report_closed(width));
      break;
    case Step::confirmation:
      run->window->run_script(report_confirmation(width));
      break;
    case Step::opened:
      run->window->run_script(report_opened(width));
      break;
    case Step::done:
      break;
  }
  return G_SOURCE_CONTINUE;
}

gboolean give_up(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

json clients_page() {
  return {{"data", json::array({{{"uuid", client_uuid}, {"name", client_name}},
                                {{"uuid", llc_uuid}, {"name", llc_name}},
                                {{"uuid", inc_uuid}, {"name", inc_name}}})},
          {"next_page", nullptr}};
}

json files_in(const json& folder) {
  if (!folder.is_null()) return json::array();
  return json::array({{{"uuid", long_file_uuid}, {"name", long_file}, {"size", 4096}, {"updated_at", nullptr},
                       {"locked", nullptr}, {"web_url", "https://acme.corvanta.test/f/21"}}});
}

json folders_in(const json& folder) {
  if (folder.is_null()) return json::array({{{"uuid", tax_uuid}, {"name", "Tax"}, {"parent_uuid", nullptr}}});
  if (folder == tax_uuid) return json::array({{{"uuid", letters_uuid}, {"name", letters_name}, {"parent_uuid", tax_uuid}}});
  return json::array();
}

void answer(NarrowRun& run, const std::string& command, const json& args, const Reply& reply) {
  if (command == "snapshot") return reply.value(snapshot());
  if (command == "browse_clients") return reply.value(clients_page());
  if (command == "browse_folders") return reply.value({{"data", folders_in(args["folder"])}, {"next_page", nullptr}});
  if (command == "browse_files") return reply.value({{"data", {{"files", files_in(args["folder"])}, {"next_page", nullptr}}}});
  if (command == "browse_jobs") return reply.value({{"data", json::array()}, {"next_page", nullptr}});
  if (command == "file_watched" || command == "open_for_editing") return reply.value(nullptr);
  if (command != "report") return reply.failure("unexpected command " + command);
  reply.value(nullptr);
  const std::string step = args.value("step", "");
  Pass& pass = run.passes[run.pass];
  if (run.step == Step::main && step == "main") {
    pass.main = args;
    run.step = Step::folder;
    run.window->run_script(open_client);
  } else if (run.step == Step::folder && step == "folder") {
    pass.folder = args;
    run.step = Step::long_folder;
  } else if (run.step == Step::long_folder && step == "long-folder") {
    pass.long_folder = args;
    run.step = Step::to_file;
    run.window->run_script(open_to_file);
  } else if (run.step == Step::to_file && step == "to-file") {
    pass.to_file = args;
    run.step = Step::dialog;
  } else if (run.step == Step::dialog && step == "dialog") {
    pass.dialog = args;
    run.window->run_script(close_dialog);
    run.step = Step::heading;
  } else if (run.step == Step::heading && step == "heading") {
    pass.heading = args;
    run.window->run_script(click_close);
    run.step = Step::closed;
  } else if (run.step == Step::closed && step == "closed") {
    pass.closed = true;
    run.step = Step::confirmation;
  } else if (run.step == Step::confirmation && step == "confirmation") {
    pass.confirmation = args;
    run.step = Step::opened;
  } else if (run.step == Step::opened && step == "opened") {
    pass.opened = args;
    if (run.pass + 1 < run.passes.size()) {
      run.pass += 1;
      run.step = Step::main;
      resize_window(config::window_width, config::window_height);
    } else {
      run.step = Step::done;
      gtk_main_quit();
    }
  }
}

// Every name up to 40 characters drawn whole, a longer one cut only where an
// ellipsis shows, and no two names reading alike, those that differ only at
// their end included; the hover text and the text read the whole name,
// unchanged.
void expect_names_told_apart(const json& list) {
  const json& names = list["names"];
  ASSERT_EQ(names.size(), pdf_names.size());
  for (std::size_t i = 0; i < pdf_names.size(); ++i) {
    const std::string& name = pdf_names[i];
    EXPECT_EQ(names[i]["hover"], name);
    EXPECT_EQ(names[i]["read"], name) << "the name is broken apart for reading";
    EXPECT_NE(names[i]["cut"], "unmarked") << name << " is cut without an ellipsis, reading " << names[i]["shown"];
    if (characters(name) <= longest_shown_whole) {
      EXPECT_EQ(names[i]["shown"], name) << "the name is cut";
    }
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(names[i]["shown"], names[j]["shown"]) << name << " and " << pdf_names[j] << " both read "
                                                      << names[i]["shown"];
    }
  }
}

// A line that names a long file keeps to the window, and the name in it is
// cut only where an ellipsis shows, with the whole name on hover.
void expect_line_in_window(const json& line, const std::string& name) {
  EXPECT_TRUE(line["pageFits"].get<bool>()) << "the page scrolls sideways";
  EXPECT_TRUE(line["textInWindow"].get<bool>()) << "the line runs past the window's edge";
  EXPECT_EQ(line["name"]["hover"], name);
  EXPECT_NE(line["name"]["cut"], "unmarked") << name << " is cut without an ellipsis, reading " << line["name"]["shown"];
}

// A Client's name drawn whole, or cut with an ellipsis and whole on hover.
void expect_client_told_apart(const json& drawn, const std::string& name) {
  if (drawn["shown"] == name) return;
  EXPECT_EQ(drawn["hover"], name) << name << " is cut to " << drawn["shown"] << " with no hover text";
  EXPECT_EQ(drawn["cut"], "ellipsis") << name << " is cut without an ellipsis";
}

class WindowNarrowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }
};

TEST_F(WindowNarrowTest, AtItsMinimumAndFirstWidthsNamesStayReadableAndRowsShowTheirFocus) {
  NarrowRun run;
  WindowHandlers handlers;
  handlers.command = [&run](std::string command, json args, Reply reply) { answer(run, command, args, reply); };
  handlers.policy_violation = [&run](std::string violation) { run.violations.push_back(std::move(violation)); };
  run.window = test_support::kept(std::make_unique<Window>(
      app::main_window_settings(app::build_context(embedded::page(), embedded::icons()), /*trace_page=*/true),
      handlers));
  run.window->show();
  g_idle_add(shrink_window, nullptr);
  const guint poll = g_timeout_add(100, look, &run);
  const guint guard = g_timeout_add_seconds(60, give_up, nullptr);
  gtk_main();
  if (run.step == Step::done) g_source_remove(guard);
  else g_source_remove(poll);

  EXPECT_EQ(run.violations, std::vector<std::string>{});
  for (const Pass& pass : run.passes) {
    SCOPED_TRACE("at " + std::to_string(pass.width) + " px");
    ASSERT_TRUE(pass.main) << "the main layout never showed";
    ASSERT_TRUE(pass.folder) << "the Tax folder never opened";
    const json& folder = *pass.folder;
    EXPECT_GE(folder["crumbText"].get<double>(), folder["crumbBox"].get<double>())
        << "the Client's name in the breadcrumb is cut at its start";
    EXPECT_TRUE(folder["titleFits"].get<bool>()) << "the folder's own name gave way to the breadcrumb";
    ASSERT_TRUE(folder["focusVisible"].get<bool>()) << "the folder row did not take a keyboard focus";
    EXPECT_EQ(folder["ring"], json::array({"solid", "2px", "rgb(156, 163, 175)"}));
    EXPECT_LT(folder["ringOffset"].get<double>(), 0) << "the ring is drawn outside the row, where it is cut";

    ASSERT_TRUE(pass.long_folder) << "the folder with a long name never opened";
    const json& crumb = (*pass.long_folder)["crumb"];
    EXPECT_GE(characters(crumb["shown"]), 3u) << "the breadcrumb's Client shows " << crumb["shown"];
    expect_client_told_apart(crumb, client_name);

    ASSERT_TRUE(pass.to_file) << "the To file view never suggested a Client";
    const json& list = *pass.to_file;
    EXPECT_GE(list["nameWidth"].get<double>(), 96) << "the PDF's name has no room";
    EXPECT_EQ(list["headingsFit"], json::array({true, true, true, true, true}));
    EXPECT_EQ(list["headingsOverColumns"], json::array({true, true, true, true}));
    EXPECT_TRUE(list["rowFits"].get<bool>()) << "the row's buttons spill out of it";
    expect_names_told_apart(list);
    const json& suggested = list["suggested"];
    EXPECT_GE(characters(suggested["shown"]), fewest_readable) << "the suggestion reads " << suggested["shown"];
    expect_client_told_apart(suggested, client_name);
    const std::vector<std::string> clients = {client_name, client_name, llc_name, inc_name};
    ASSERT_EQ(list["clients"].size(), clients.size()) << "the picker shows Recent and all Clients";
    for (std::size_t i = 0; i < clients.size(); ++i) expect_client_told_apart(list["clients"][i], clients[i]);

    ASSERT_TRUE(pass.dialog) << "the filing dialog never showed its chosen Client";
    expect_client_told_apart((*pass.dialog)["chosen"], inc_name);

    ASSERT_TRUE(pass.heading) << "the long PDF's filing dialog never showed its Client picker";
    const json& heading = *pass.heading;
    EXPECT_TRUE(heading["closeInWindow"].get<bool>()) << "the dialog's close button is out of the window";
    EXPECT_TRUE(heading["closeInDialog"].get<bool>()) << "the heading pushes the close button out of the dialog";
    EXPECT_TRUE(heading["closeReached"].get<bool>()) << "a click on the close button does not reach it";
    const std::string title = std::string("File ") + long_pdf;
    EXPECT_EQ(heading["heading"]["hover"], title);
    EXPECT_NE(heading["heading"]["cut"], "unmarked") << "the heading is cut without an ellipsis, reading "
                                                      << heading["heading"]["shown"];
    EXPECT_NE(heading["heading"]["shown"], title) << "the heading fits: it tests nothing";

    ASSERT_TRUE(pass.closed) << "the close button did not close the dialog";
    ASSERT_TRUE(pass.confirmation) << "the long PDF was never filed";
    expect_line_in_window(*pass.confirmation, long_pdf);
    ASSERT_TRUE(pass.opened) << "the long file never opened for editing";
    expect_line_in_window(*pass.opened, long_file);
  }
  EXPECT_EQ((*run.passes.front().to_file)["names"].back()["cut"], "clamped")
      << "a name past 40 characters is not cut after its third line at the minimum width";
}

}  // namespace
