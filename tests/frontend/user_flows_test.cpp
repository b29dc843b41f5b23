// A new user's day in the real program (the testbed: the shipped program's
// commands, worker, store and window) against the fake workspace, driven
// through WebKitWebDriver as a user would: sign in through the browser,
// choose a Client, add files (chosen, or dropped on the window from a file
// manager) until the workspace holds them and their links open, and file a
// PDF that arrived in a watched folder.
//
// With CORVANTA_SCREENSHOT naming a PNG file, the upload flow also saves a
// picture of the main layout with the Client open (the README's).
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "app/app/process.h"
#include "config/window.h"
#include "flow_workspace.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "testbed/config.h"
#include "testbed/testbed_run.h"
#include "testbed/web_driver.h"
#include "url/form.h"

namespace flows_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

using test_support::read_file;

// Bytes that differ along the file, so that a misplaced or lost range shows.
std::string content(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) % 251);
  return bytes;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Polls; the guard only stops a hung run.
template <typename Check>
bool eventually(Check check, std::chrono::seconds guard = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Scripts run in the page; `arguments` holds what the test passes.
constexpr const char* button_named = R"js(
  return [...document.querySelectorAll('button')].find((b) =>
    b.textContent.trim() === arguments[0] || b.getAttribute('aria-label') === arguments[0]) ?? null;
)js";
constexpr const char* text_of = R"js(
  const element = document.querySelector(arguments[0]);
  return element ? element.textContent.trim() : null;
)js";
// Null while nothing matches, so that a poll waits for the first match.
constexpr const char* texts_of = R"js(
  const texts = [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());
  return texts.length ? texts : null;
)js";

// The only Client the search found, once the search was sent.
constexpr const char* the_search_result = R"js(
  if (!document.querySelector('input[placeholder="Find a Client"]').value) return null;
  const names = [...document.querySelectorAll('[data-section] li button')];
  return names.length === 1 && names[0].querySelector('span.truncate').textContent.trim() === 'Birch Harbor'
    ? names[0] : null;
)js";
// The middle of the Tax folder's row, in the page's CSS pixels.
constexpr const char* tax_row_middle = R"js(
  const row = [...document.querySelectorAll('[data-row=folder]')].find((r) => r.textContent.trim() === 'Tax');
  if (!row) return null;
  const box = row.getBoundingClientRect();
  return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
)js";
// The links of the two listed files, once no upload is on its way.
constexpr const char* uploaded_files = R"js(
  const files = [...document.querySelectorAll('[data-row=file] button')].map((b) => b.getAttribute('aria-label'))
    .filter((label) => label && label.endsWith(' in Corvanta'));
  return document.querySelectorAll('[data-row=arriving]').length === 0 && files.length === 2 ? files : null;
)js";
// The Client the To file list suggests for its first PDF.
constexpr const char* suggested_client = R"js(
  const s = document.querySelector('[data-suggested]');
  return s && s.textContent.trim() ? s.textContent.trim() : null;
)js";
// The filing dialog's subfolder "Tax".
constexpr const char* tax_in_dialog = R"js(
  return [...document.querySelectorAll('[data-subfolder]')].find((b) => b.textContent.trim() === 'Tax') ?? null;
)js";

class UserFlowsTest : public ::testing::Test {
 protected:
  UserFlowsTest() : bed_(temp_.path(), workspace_.fake(), /*automation=*/true) {}
  ~UserFlowsTest() override {
    driver_.reset();
    bed_.end_programs();
  }

  void start() {
    driver_ = std::make_unique<testbed::WebDriver>(testbed::program(), std::vector<std::string>{"--automation"},
                                                   bed_.environment(), testbed::browser_name);
  }

  // What `script` gives once it gives something; the test fails with the
  // program's output when it never does.
  json shows(const std::string& script, const json& args, const std::string& what, std::chrono::seconds guard = 60s) {
    auto value = driver_->wait_for(script, args, guard);
    if (!value) throw std::runtime_error("the page never showed " + what + "\n" + diagnostics());
    return *value;
  }
  // What the program and the workspace saw, for a failure's message.
  std::string diagnostics() const {
    std::string text = driver_->driver_output() + "\nworkspace requests:\n";
    for (const auto& request : workspace_.fake().requests()) {
      text += "  " + request.method + " " + request.host + request.path + "?" + request.query.value_or("") + "\n";
    }
    return text + "failure log:\n" + read_file(bed_.data_folder() / "logs" / "corvanta.log");
  }
  void shows_text(const std::string& css, const std::string& expected) {
    shows("const e = document.querySelector(arguments[0]); return e !== null && e.textContent.trim() === arguments[1];",
          json::array({css, expected}), css + " reading \"" + expected + "\"");
  }
  std::string element(const std::string& script, const json& args, const std::string& what) {
    return shows(script, args, what).at("element-6066-11e4-a52e-4f735466cecf").get<std::string>();
  }
  void press(const std::string& name) {
    driver_->click(element(button_named, json::array({name}), "a button " + name));
  }

  // A new user asks to sign in: the program opens the workspace's sign-in
  // page in the browser. Gives the state the page was opened with.
  std::string start_sign_in() {
    shows_text("h1", "Sign in to Corvanta");
    press("Use a different workspace");
    const std::string field = driver_->find("#workspace-url");
    driver_->clear(field);
    driver_->type(field, workspace_.origin());
    press("Sign in with your browser");

    if (!eventually([&] { return !bed_.opened().empty(); })) throw std::runtime_error("no browser\n" + diagnostics());
    const std::string page = bed_.opened().front();
    const std::string expected_start = workspace_.origin() + "/desktop/connect?";
    EXPECT_TRUE(page.starts_with(expected_start)) << page;
    std::map<std::string, std::string> values;
    for (auto& [name, value] : url::form_pairs(page.substr(page.find('?') + 1))) values[name] = value;
    EXPECT_FALSE(values["state"].empty()) << page;
    workspace_.expect_challenge(values["code_challenge"]);
    shows("return document.body.textContent.includes('Finish signing in in your browser.');", json::array(),
          "the browser step");
    return values["state"];
  }

  // The browser hands the sign-in link to a later launch of the program,
  // which passes it on to the running one.
  void hand_over_link(const std::string& state) {
    const std::string link =
        "corvanta-desktop://login/exchange?" + url::form_encode({{"code", sign_in_code}, {"state", state}});
    app_test::Process later({testbed::program(), link}, bed_.environment());
    ASSERT_EQ(later.wait_exit(), 0) << later.output();
  }

  void sign_in() {
    ASSERT_NO_FATAL_FAILURE(hand_over_link(start_sign_in()));
    shows_text("[data-testid=account-button] .truncate", "Ann van der Berg");
  }

  // Finds Birch Harbor and opens its top level, which lists its folder Tax;
  // gives the search field.
  std::string open_birch_harbor() {
    const std::string search = driver_->find("input[placeholder='Find a Client']");
    driver_->type(search, "birch");
    driver_->click(element(the_search_result, json::array(), "Birch Harbor found"));
    EXPECT_EQ(workspace_.client_queries().back(), "birch");
    shows_text(".toolbar-title", "Birch Harbor");
    EXPECT_EQ(shows(texts_of, json::array({"[data-row=folder]"}), "the Client's folders"), json::array({"Tax"}));
    return search;
  }

  // The window as the user sees it: the search emptied again (the picker
  // lists the recent Client and all Clients) and the pointer off the
  // buttons. WebKit's own screenshot never answers with the renderer the
  // program picks, so the picture is taken from the display, where the
  // window sits at the top left corner without a window manager.
  void save_picture(const std::string& search, const char* file) {
    for (int i = 0; i < 5; ++i) driver_->type(search, "\uE003");  // Backspace
    driver_->click(driver_->find(".toolbar-title"));
    shows("return document.querySelectorAll('[data-section]').length === 2;", json::array(), "the Client lists");
    driver_->run(
        "return new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(() => drawn(true))));");
    ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, config::window_width, config::window_height);
    ASSERT_NE(picture, nullptr);
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(picture, file, "png", &error, nullptr)) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(picture);
  }

  test_support::TempDir temp_;
  FlowWorkspace workspace_;
  testbed::TestbedRun bed_;
  std::unique_ptr<testbed::WebDriver> driver_;
};

TEST_F(UserFlowsTest, SignsInThroughTheBrowserAndStaysSignedInAfterARestart) {
  start();
  const std::string state = start_sign_in();
  // A link this program did not ask for never reaches the workspace.
  ASSERT_NO_FATAL_FAILURE(hand_over_link("forged-state"));
  shows("return document.body.textContent.includes('This sign-in request expired. Start again');", json::array(),
        "the refusal of a forged link");
  EXPECT_FALSE(workspace_.exchange());

  ASSERT_NO_FATAL_FAILURE(hand_over_link(state));
  shows_text("[data-testid=account-button] .truncate", "Ann van der Berg");
  const auto exchange = workspace_.exchange();
  ASSERT_TRUE(exchange);
  EXPECT_EQ((*exchange)["device_name"], "Linux");
  EXPECT_EQ(shows(text_of, json::array({"aside .font-semibold"}), "the workspace name"), "Acme Accounting");
  // The token went to the keychain, never to the store.
  EXPECT_NE(read_file(temp_.path() / "keychain.json").find(token), std::string::npos);
  EXPECT_EQ(read_file(bed_.data_folder() / "queue.sqlite").find(token), std::string::npos);

  driver_->end();
  ASSERT_TRUE(eventually([&] { return bed_.running().empty(); })) << "the program did not quit";
  start();
  // Lists load with the kept token: the picker shows the workspace's Clients.
  EXPECT_EQ(shows(texts_of, json::array({"[data-section] li span.truncate"}), "the Clients after the restart"),
            json::array({"Birch Harbor", "Alder Creek"}));
}

TEST_F(UserFlowsTest, ChoosesAClientAndAddsFilesUntilTheWorkspaceHoldsThemAndTheirLinksOpen) {
  start();
  ASSERT_NO_FATAL_FAILURE(sign_in());

  const std::string search = open_birch_harbor();

  const auto letter = temp_.path() / "Engagement letter 2025.pdf";
  const auto payroll = temp_.path() / "Payroll summary.xlsx";
  write_file(letter, content(180'000, 'a'));
  write_file(payroll, content(42'000, 'b'));
  bed_.choose({letter, payroll});
  press("Add files");

  const json names = shows(uploaded_files, json::array(), "both files uploaded");
  EXPECT_EQ(names,
            json::array({"Open Engagement letter 2025.pdf in Corvanta", "Open Payroll summary.xlsx in Corvanta"}));

  const auto stored = workspace_.files(birch_harbor, std::nullopt);
  ASSERT_EQ(stored.size(), 2u);
  std::map<std::string, std::string> bytes;
  for (const auto& file : stored) bytes[file.name] = file.bytes;
  EXPECT_EQ(bytes["Engagement letter 2025.pdf"], read_file(letter));
  EXPECT_EQ(bytes["Payroll summary.xlsx"], read_file(payroll));
  for (const auto& start : workspace_.upload_starts()) {
    EXPECT_EQ(start["destination"], "root");
    EXPECT_EQ(start["folder_uuid"], nullptr);
  }
  // The added files stay where they were.
  EXPECT_TRUE(std::filesystem::exists(letter));

  if (const char* picture = std::getenv("CORVANTA_SCREENSHOT")) save_picture(search, picture);

  // The workspace link of an uploaded file opens in the browser.
  press("Open Payroll summary.xlsx in Corvanta");
  const auto payroll_file = std::find_if(stored.begin(), stored.end(),
                                         [](const StoredFile& file) { return file.name == "Payroll summary.xlsx"; });
  ASSERT_NE(payroll_file, stored.end());
  ASSERT_TRUE(eventually([&] { return bed_.opened().size() == 2; })) << diagnostics();
  EXPECT_EQ(bed_.opened().back(), payroll_file->web_url);
}

// The files go where the pointer let them go: into the folder under it.
TEST_F(UserFlowsTest, AddsFilesDroppedOnAFolderUntilTheWorkspaceHoldsThemThere) {
  start();
  ASSERT_NO_FATAL_FAILURE(sign_in());
  open_birch_harbor();
  const json tax = shows(tax_row_middle, json::array(), "the Tax folder's row");

  // Names that a file manager's links must escape.
  const auto letter = temp_.path() / "Engagement letter #2 2025.pdf";
  const auto payroll = temp_.path() / "Lohnübersicht März.xlsx";
  write_file(letter, content(90'000, 'd'));
  write_file(payroll, content(21'000, 'e'));
  bed_.drop({letter, payroll}, tax["x"].get<int>(), tax["y"].get<int>());

  ASSERT_TRUE(eventually([&] { return workspace_.files(birch_harbor, tax_folder).size() == 2; }, 30s))
      << diagnostics();
  std::map<std::string, std::string> bytes;
  for (const auto& file : workspace_.files(birch_harbor, tax_folder)) bytes[file.name] = file.bytes;
  EXPECT_EQ(bytes[letter.filename().string()], read_file(letter));
  EXPECT_EQ(bytes[payroll.filename().string()], read_file(payroll));
  for (const auto& start : workspace_.upload_starts()) {
    EXPECT_EQ(start["destination"], "folder");
    EXPECT_EQ(start["folder_uuid"], tax_folder);
  }
  EXPECT_TRUE(workspace_.files(birch_harbor, std::nullopt).empty());
}

TEST_F(UserFlowsTest, FilesAPdfThatArrivesInAWatchedFolder) {
  start();
  ASSERT_NO_FATAL_FAILURE(sign_in());

  const auto scans = bed_.home() / "Scans";
  std::filesystem::create_directories(scans);
  driver_->click(driver_->find("[data-testid=account-button]"));
  bed_.choose({scans});
  press("Choose folder");
  EXPECT_EQ(shows(texts_of, json::array({"[data-watched] .truncate"}), "the watched folder"),
            json::array({scans.string()}));
  press("Close");

  // Written beside and renamed in, as a scanner's finished file appears.
  const std::string pdf = "%PDF-1.4\n" + content(64'000, 'c');
  write_file(temp_.path() / "scan.part", pdf);
  std::filesystem::rename(temp_.path() / "scan.part", scans / "BirchHarbor_2024_Tax_Return.pdf");

  shows_text("[data-testid=to-file-count]", "1");
  driver_->click(driver_->find("[data-testid=to-file]"));
  EXPECT_EQ(shows(suggested_client, json::array(), "the suggested Client"), "Birch Harbor");
  press("File BirchHarbor_2024_Tax_Return.pdf");

  shows_text("[data-chosen-client]", "Birch Harbor");
  driver_->click(element(tax_in_dialog, json::array(), "the Tax folder in the dialog"));
  // The dialog's folder box redraws once Tax's own folders are in.
  shows(
      "const current = document.querySelector('nav[aria-label=Folder] [aria-current=true]');"
      "return current !== null && current.textContent.trim() === 'Tax' &&"
      "  !document.querySelector('[aria-label=\"Loading folders\"]');",
      json::array(), "the Tax folder open in the dialog");
  press("File to Tax");

  ASSERT_TRUE(eventually([&] { return workspace_.files(birch_harbor, tax_folder).size() == 1; })) << diagnostics();
  const auto filed = workspace_.files(birch_harbor, tax_folder).front();
  EXPECT_EQ(filed.name, "BirchHarbor_2024_Tax_Return.pdf");
  EXPECT_EQ(filed.bytes, pdf);
  EXPECT_EQ(workspace_.upload_starts().back()["destination"], "folder");
  // The page no longer offers it, and the PDF is put aside as filed.
  shows(
      "return document.querySelectorAll('[data-row=to-file]').length === 0 && "
      "!document.querySelector('[data-testid=to-file-count]');",
      json::array(), "the To file list emptied");
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(scans / "Filed" / "BirchHarbor_2024_Tax_Return.pdf"); }))
      << "the filed PDF was not moved into Filed";
  EXPECT_FALSE(std::filesystem::exists(scans / "BirchHarbor_2024_Tax_Return.pdf"));
}

}  // namespace
}  // namespace flows_test
