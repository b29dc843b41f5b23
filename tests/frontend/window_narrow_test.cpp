// The built page in the program's window at its minimum width, where the
// engine's layout decides what a user can read and reach: a long Client name
// in the breadcrumb, a folder row reached by the keyboard, and the To file
// list with its fixed columns and names that differ anywhere, read there and
// at the window's first size.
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
constexpr const char* tax_uuid = "00000000-0000-4000-8000-000000000011";
constexpr const char* year_uuid = "00000000-0000-4000-8000-000000000012";
constexpr const char* client_name = "Birch Harbor Group Holdings and Family Trust Accounts";

// Waiting PDFs whose names differ in a year, a letter, their middle or their
// end, one whose end fills a narrow column, one in wide characters, and one
// past 40 characters, which may be cut.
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
    "Birch_Harbor_Group_Holdings_2024_Form_1065_Partnership_Return_Signed.pdf",
};
constexpr std::size_t longest_shown_whole = 40;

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
// the window has taken its minimum width. Scripts run again and again, so
// their names live in blocks.
std::string report_main() {
  return "if (window.innerWidth === " + std::to_string(config::window_min_width) + R"js() {
    window.__corvanta.invoke("report", {
      step: "main",
      clients: [...document.querySelectorAll("[data-section] li span.truncate")].map((e) => e.textContent.trim()),
    });
  }
)js";
}
constexpr const char* open_client = R"js(
  document.querySelector("[data-section] li button").click();
)js";
constexpr const char* open_tax = R"js(
  {
    const row = document.querySelector("[data-row=folder]");
    const shown = document.querySelector(".toolbar-title");
    if (row && row.textContent.trim() === "Tax" && shown.textContent.trim() !== "Tax") row.click();
  }
)js";
// The breadcrumb's Client name must begin inside its button (cut at its
// end), and a folder row focused from the keyboard shows the page's ring.
constexpr const char* report_folder = R"js(
  {
    const crumb = document.querySelector("nav[aria-label=Folder] button");
    const title = document.querySelector(".toolbar-title");
    const row = document.querySelector("[data-row=folder]");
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
  }
)js";
constexpr const char* open_to_file = R"js(
  document.querySelector("[data-testid=to-file]").click();
)js";
// The columns of the To file list: the name keeps room to be read and
// clicked, each heading fits its column or ends in an ellipsis there and
// stands over it, and the row's buttons stay inside the row. Of each name:
// its hover text; its text as the engine renders it for reading, which a
// block inside the name would break apart; the characters drawn inside every
// box that clips them (last box of each, as one that starts a line also
// spans the end of the line before); and how it is cut: not at all, by the
// engine's line clamp, which ends its last line with an ellipsis, or
// otherwise, unmarked.
std::string report_to_file(int width, const char* step) {
  return "if (window.innerWidth === " + std::to_string(width) + R"js() {
    const row = document.querySelector("[data-row=to-file]");
    const suggested = row && row.querySelector("[data-suggested]");
    if (suggested && suggested.textContent.trim()) {
      const header = [...row.parentElement.querySelector(".sticky").children];
      const cellsOf = (line) => [...line.children].filter((e) => e.tagName !== "svg");
      const cells = cellsOf(row);
      const drawn = (button) => {
        const line = button.closest("[data-row]");
        const glyph = document.createRange();
        const walker = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
        let shown = "";
        let below = 0;
        let elsewhere = 0;
        let clamped = false;
        while (walker.nextNode()) {
          const node = walker.currentNode;
          const clip = { left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity };
          for (let e = node.parentElement; e !== line.parentElement; e = e.parentElement) {
            const style = getComputedStyle(e);
            if (style.getPropertyValue("-webkit-line-clamp") !== "none") clamped = true;
            if (style.overflowX === "visible" && style.overflowY === "visible") continue;
            const box = e.getBoundingClientRect();
            clip.left = Math.max(clip.left, box.left);
            clip.top = Math.max(clip.top, box.top);
            clip.right = Math.min(clip.right, box.right);
            clip.bottom = Math.min(clip.bottom, box.bottom);
          }
          for (let i = 0; i < node.length; i += 1) {
            glyph.setStart(node, i);
            glyph.setEnd(node, i + 1);
            const boxes = glyph.getClientRects();
            const box = boxes[boxes.length - 1];
            if (box && box.width > 0 && box.left >= clip.left - 0.5 && box.right <= clip.right + 0.5 &&
                box.top >= clip.top - 0.5 && box.bottom <= clip.bottom + 0.5) shown += node.data[i];
            else if (box && box.top >= clip.bottom - 0.5) below += 1;
            else elsewhere += 1;
          }
        }
        const cut = elsewhere || (below && !clamped) ? "unmarked" : below ? "clamped" : "none";
        return { hover: button.title, read: button.innerText.trim(), shown, cut };
      };
      window.__corvanta.invoke("report", {
        step: ")js" + std::string(step) + R"js(",
        nameWidth: cells[0].getBoundingClientRect().width,
        headingsFit: header.map((e) => e.scrollWidth <= e.clientWidth || getComputedStyle(e).textOverflow === "ellipsis"),
        headingsOverColumns: header.slice(1).map((e, i) =>
          Math.round(e.getBoundingClientRect().left) === Math.round(cells[i + 1].getBoundingClientRect().left)),
        rowFits: row.scrollWidth <= row.clientWidth,
        names: [...document.querySelectorAll("[data-row=to-file]")].map((line) => drawn(cellsOf(line)[0])),
      });
    }
  }
)js";
}

enum class Step { main, folder, to_file, to_file_wide, done };

struct NarrowRun {
  Window* window = nullptr;
  Step step = Step::main;
  std::vector<std::string> violations;
  std::optional<json> main;
  std::optional<json> folder;
  std::optional<json> to_file;
  std::optional<json> to_file_wide;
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
  switch (run->step) {
    case Step::main:
      run->window->run_script(report_main());
      break;
    case Step::folder:
      run->window->run_script(open_tax);
      run->window->run_script(report_folder);
      break;
    case Step::to_file:
      run->window->run_script(report_to_file(config::window_min_width, "to-file"));
      break;
    case Step::to_file_wide:
      run->window->run_script(report_to_file(config::window_width, "to-file-wide"));
      break;
    case Step::done:
      return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean give_up(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

json folders_in(const json& folder) {
  if (folder.is_null()) return json::array({{{"uuid", tax_uuid}, {"name", "Tax"}, {"parent_uuid", nullptr}}});
  return json::array({{{"uuid", year_uuid}, {"name", "2024"}, {"parent_uuid", tax_uuid}}});
}

void answer(NarrowRun& run, const std::string& command, const json& args, const Reply& reply) {
  if (command == "snapshot") return reply.value(snapshot());
  if (command == "browse_clients") {
    return reply.value({{"data", json::array({{{"uuid", client_uuid}, {"name", client_name}}})}, {"next_page", nullptr}});
  }
  if (command == "browse_folders") return reply.value({{"data", folders_in(args["folder"])}, {"next_page", nullptr}});
  if (command == "browse_files") return reply.value({{"data", {{"files", json::array()}, {"next_page", nullptr}}}});
  if (command != "report") return reply.failure("unexpected command " + command);
  reply.value(nullptr);
  const std::string step = args.value("step", "");
  if (run.step == Step::main && step == "main" && !args["clients"].empty()) {
    run.main = args;
    run.step = Step::folder;
    run.window->run_script(open_client);
  } else if (run.step == Step::folder && step == "folder") {
    run.folder = args;
    run.step = Step::to_file;
    run.window->run_script(open_to_file);
  } else if (run.step == Step::to_file && step == "to-file") {
    run.to_file = args;
    run.step = Step::to_file_wide;
    resize_window(config::window_width, config::window_height);
  } else if (run.step == Step::to_file_wide && step == "to-file-wide") {
    run.to_file_wide = args;
    run.step = Step::done;
    gtk_main_quit();
  }
}

// Every name up to 40 characters drawn whole, so that any two that differ
// anywhere look different; a longer one cut only where an ellipsis shows; the
// hover text and the text read the whole name, unchanged.
void expect_names_told_apart(const json& list, int width) {
  SCOPED_TRACE("at " + std::to_string(width) + " px");
  const json& names = list["names"];
  ASSERT_EQ(names.size(), pdf_names.size());
  std::vector<std::string> shown_whole;
  for (std::size_t i = 0; i < pdf_names.size(); ++i) {
    const std::string& name = pdf_names[i];
    EXPECT_EQ(names[i]["hover"], name);
    EXPECT_EQ(names[i]["read"], name) << "the name is broken apart for reading";
    EXPECT_NE(names[i]["cut"], "unmarked") << name << " is cut without an ellipsis, reading " << names[i]["shown"];
    if (characters(name) > longest_shown_whole) continue;
    EXPECT_EQ(names[i]["shown"], name) << "the name is cut";
    const std::string shown = names[i]["shown"];
    for (std::size_t j = 0; j < shown_whole.size(); ++j) {
      EXPECT_NE(shown, shown_whole[j]) << name << " and " << pdf_names[j] << " both read " << shown;
    }
    shown_whole.push_back(shown);
  }
}

class WindowNarrowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }
};

TEST_F(WindowNarrowTest, AtItsMinimumWidthNamesStayReadableAndRowsShowTheirFocus) {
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
  ASSERT_TRUE(run.main) << "the main layout never showed at the minimum width";
  ASSERT_TRUE(run.folder) << "the Tax folder never opened";
  const json& folder = *run.folder;
  EXPECT_GE(folder["crumbText"].get<double>(), folder["crumbBox"].get<double>())
      << "the Client's name in the breadcrumb is cut at its start";
  EXPECT_TRUE(folder["titleFits"].get<bool>()) << "the folder's own name gave way to the breadcrumb";
  ASSERT_TRUE(folder["focusVisible"].get<bool>()) << "the folder row did not take a keyboard focus";
  EXPECT_EQ(folder["ring"], json::array({"solid", "2px", "rgb(156, 163, 175)"}));
  EXPECT_LT(folder["ringOffset"].get<double>(), 0) << "the ring is drawn outside the row, where it is cut";
  ASSERT_TRUE(run.to_file) << "the To file view never suggested a Client";
  const json& list = *run.to_file;
  EXPECT_GE(list["nameWidth"].get<double>(), 96) << "the PDF's name has no room at the minimum width";
  EXPECT_EQ(list["headingsFit"], json::array({true, true, true, true, true}));
  EXPECT_EQ(list["headingsOverColumns"], json::array({true, true, true, true}));
  EXPECT_TRUE(list["rowFits"].get<bool>()) << "the row's buttons spill out of it";
  expect_names_told_apart(list, config::window_min_width);
  EXPECT_EQ(list["names"].back()["cut"], "clamped") << "a name past 40 characters is not cut after its third line";
  ASSERT_TRUE(run.to_file_wide) << "the To file view never showed at the window's first size";
  expect_names_told_apart(*run.to_file_wide, config::window_width);
}

}  // namespace
