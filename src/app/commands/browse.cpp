/*
 * Forwards the page's list requests and folder changes to the workspace. Each command has two
 * overloads: the one over Arguments reads every key, stops at a refusal and calls the one over
 * Host, whose result `answer` turns into a Reply. The Host functions test identifiers before they
 * ask for the account, so a malformed one causes neither an account lookup nor a request. Folder
 * and file lists share `browse`, which differs between them only in the path.
 */
#include "app/commands/browse.h"

#include "app/commands/destination.h"
#include "app/commands/host.h"
#include "app/commands/events.h"
#include "app/network/request.h"
#include "model/uuid.h"
#include "url/form.h"

namespace commands {
namespace {

// Logs a failure under `label`; the page is told the same text.
model::Result<nlohmann::json> logged(Host& host, const char* label, model::Result<nlohmann::json> result) {
  // The result passes through unchanged, so a return statement can wrap its request in this call.
  if (!result) host.log_failure(label, result.error());
  return result;
}

enum class Listing { Folders, Files };

model::Result<nlohmann::json> browse(Host& host, const std::string& client,
                                     const std::optional<std::string>& folder, std::uint32_t page, Listing listing) {
  // Identifiers are joined into the path as written, without encoding, so this test has to come
  // first. Only none skips the folder test; a folder given as an empty text is still tested.
  if (!model::is_uuid(client) || (folder && !model::is_uuid(*folder))) return unavailable();
  auto account = host.account();
  if (!account) return std::move(account).error();
  bool folders = listing == Listing::Folders;
  // Without a folder the parameter stays in the path with an empty value: page 0 of the top
  // folders asks for "/clients/<client>/folders?parent_uuid=&page=1".
  std::string path = "/clients/" + client + (folders ? "/folders?parent_uuid=" : "/files?folder_uuid=") +
                     folder.value_or("") + "&page=" + std::to_string(page_to_send(page));
  return network::request<nlohmann::json>(*account, network::Method::Get, path);
}

}  // namespace

// Cuts just before the byte that begins code point number `limit` + 1, so no character is split.
// With limit 2, "aéb" (bytes 61 C3 A9 62) counts 61 and C3, passes over A9 and stops at 62, giving
// "aé". A text within the limit comes back whole. The bytes are not checked for being valid UTF-8.
std::string first_code_points(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each code point begins with a byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::uint32_t page_to_send(std::uint32_t page) { return page == 0 ? 1 : page; }

model::Result<nlohmann::json> browse_clients(Host& host, const std::string& query, std::uint32_t page) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  // The query is cut before it is encoded, so the limit counts the code points of the query itself
  // and not the length of its encoded form.
  std::string form = url::form_encode({{"q", first_code_points(query, query_limit)},
                                       {"page", std::to_string(page_to_send(page))}});
  return logged(host, "clients", network::request<nlohmann::json>(*account, network::Method::Get, "/clients/browse?" + form));
}

// Nothing is logged here; a failure reaches only the caller.
model::Result<nlohmann::json> browse_jobs(Host& host, const std::string& client, std::uint32_t page) {
  if (!model::is_uuid(client)) return unavailable();
  auto account = host.account();
  if (!account) return std::move(account).error();
  return network::request<nlohmann::json>(*account, network::Method::Get,
                                          "/clients/" + client + "/jobs?page=" + std::to_string(page_to_send(page)));
}

model::Result<nlohmann::json> browse_folders(Host& host, const std::string& client,
                                             const std::optional<std::string>& folder, std::uint32_t page) {
  // The wrapped call includes the identifier and account checks, so their failures are logged too.
  // `browse_clients` returns an account failure before it reaches its log call.
  return logged(host, "folders", browse(host, client, folder, page, Listing::Folders));
}

model::Result<nlohmann::json> browse_files(Host& host, const std::string& client,
                                           const std::optional<std::string>& folder, std::uint32_t page) {
  return logged(host, "files", browse(host, client, folder, page, Listing::Files));
}

model::Result<nlohmann::json> create_folder(Host& host, const std::string& client,
                                            const std::optional<std::string>& parent, const std::string& name) {
  // A parent of none is valid and is sent as an explicit null, so the body holds both keys either
  // way: {"name": "Plans", "parent_uuid": null}.
  if (!model::is_uuid(client) || (parent && !model::is_uuid(*parent))) return unavailable();
  auto account = host.account();
  if (!account) return std::move(account).error();
  // Members are written in name order: "name", then "parent_uuid".
  nlohmann::json body{{"name", name}, {"parent_uuid", parent ? nlohmann::json(*parent) : nlohmann::json()}};
  return network::request<nlohmann::json>(*account, network::Method::Post, "/clients/" + client + "/folders", body);
}

model::Result<nlohmann::json> rename_folder(Host& host, const std::string& client,
                                            const std::string& folder, const std::string& name) {
  if (!model::is_uuid(client) || !model::is_uuid(folder)) return unavailable();
  auto account = host.account();
  if (!account) return std::move(account).error();
  // The body holds the name alone, so the request says nothing about the folder's parent.
  return network::request<nlohmann::json>(*account, network::Method::Patch,
                                          "/clients/" + client + "/folders/" + folder, nlohmann::json{{"name", name}});
}

namespace {

Reply answer(const model::Result<nlohmann::json>& result) {
  return result ? Reply::value(*result) : Reply::error(result.error());
}

}  // namespace

// The order of the reads decides which key a refusal names: with both missing, it is `query`. The
// inner call passes the read values instead of `args`, which selects the overload over Host and
// not this function again.
Reply browse_clients(Host& host, Arguments& args) {
  auto query = args.text("query");
  auto page = args.whole_number("page");
  if (args.refused()) return *args.refused();
  return answer(browse_clients(host, query, page));
}

Reply browse_jobs(Host& host, Arguments& args) {
  auto client = args.text("client");
  auto page = args.whole_number("page");
  if (args.refused()) return *args.refused();
  return answer(browse_jobs(host, client, page));
}

Reply browse_folders(Host& host, Arguments& args) {
  auto client = args.text("client");
  // A missing or null folder is no refusal; it lists the Client's top level.
  auto folder = args.optional_text("folder");
  auto page = args.whole_number("page");
  if (args.refused()) return *args.refused();
  return answer(browse_folders(host, client, folder, page));
}

Reply browse_files(Host& host, Arguments& args) {
  auto client = args.text("client");
  auto folder = args.optional_text("folder");
  auto page = args.whole_number("page");
  if (args.refused()) return *args.refused();
  return answer(browse_files(host, client, folder, page));
}

Reply create_folder(Host& host, Arguments& args) {
  auto client = args.text("client");
  auto parent = args.optional_text("parent");
  auto name = args.text("name");
  if (args.refused()) return *args.refused();
  return answer(create_folder(host, client, parent, name));
}

Reply rename_folder(Host& host, Arguments& args) {
  auto client = args.text("client");
  // Unlike the parent in `create_folder`, the folder is required: a missing key is refused, and so
  // is null, as "expected a string, found null".
  auto folder = args.text("folder");
  auto name = args.text("name");
  if (args.refused()) return *args.refused();
  return answer(rename_folder(host, client, folder, name));
}

}  // namespace commands
