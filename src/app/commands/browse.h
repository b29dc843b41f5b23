#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/arguments.h"
#include "app/commands/reply.h"
#include "model/result.h"

// The workspace's lists and folder changes, passed through: each command
// checks its identifiers and the signed-in account, makes one request and
// hands back the workspace's JSON answer as it came. Identifiers are sent
// exactly as the page wrote them once they parse as UUIDs.
namespace commands {

class Host;

inline constexpr std::size_t query_limit = 200;  // code points

// The first `limit` code points of a UTF-8 text, whole code points only.
std::string first_code_points(std::string_view text, std::size_t limit);
// Page 0 asks for the first page, as page 1 does.
std::uint32_t page_to_send(std::uint32_t page);

// Failures of the request are logged as "clients".
model::Result<nlohmann::json> browse_clients(Host& host, const std::string& query, std::uint32_t page);
model::Result<nlohmann::json> browse_jobs(Host& host, const std::string& client, std::uint32_t page);
// Every failure is logged, as "folders" and "files".
model::Result<nlohmann::json> browse_folders(Host& host, const std::string& client,
                                             const std::optional<std::string>& folder, std::uint32_t page);
model::Result<nlohmann::json> browse_files(Host& host, const std::string& client,
                                           const std::optional<std::string>& folder, std::uint32_t page);
// `parent` none: a folder at the Client's top level. The name goes as the
// page wrote it; the workspace judges it.
model::Result<nlohmann::json> create_folder(Host& host, const std::string& client,
                                            const std::optional<std::string>& parent, const std::string& name);
model::Result<nlohmann::json> rename_folder(Host& host, const std::string& client,
                                            const std::string& folder, const std::string& name);

// The page's commands over the functions above.
Reply browse_clients(Host& host, Arguments& args);
Reply browse_jobs(Host& host, Arguments& args);
Reply browse_folders(Host& host, Arguments& args);
Reply browse_files(Host& host, Arguments& args);
Reply create_folder(Host& host, Arguments& args);
Reply rename_folder(Host& host, Arguments& args);

}  // namespace commands
