#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/host.h"
#include "app/commands/reply.h"
#include "app/commands/table.h"

namespace commands {

// The command handler: runs the command of that exact name where its row
// says and answers through `respond`. False, without answering, for a name
// that is not a command; the shell then answers with its not-found text.
bool invoke(Host& host, std::string_view name, const nlohmann::json& args, Responder respond);

// Runs a command's body (or a staged job) so that an exception escaping it
// (a library's, say) fails this call instead of ending the program.
Reply run_body(const Command& command, Host& host, const nlohmann::json& args);
Reply run_job(const PoolJob& job);
std::variant<Reply, PoolJob> run_dialog(const DialogJob& job);

// The answer of a call whose body ended abnormally.
inline constexpr const char* unexpected_failure = "This request could not be completed. Try again.";

}  // namespace commands
