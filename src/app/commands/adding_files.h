#pragma once

#include <filesystem>
#include <span>

#include "app/commands/arguments.h"
#include "app/commands/host.h"
#include "app/commands/reply.h"
#include "app/commands/table.h"
#include "model/account.h"
#include "model/destination.h"

namespace commands {

// The picker's one filter.
inline constexpr const char* documents_filter = "Documents";
inline constexpr const char* documents_extensions[] = {"pdf", "png",  "jpg", "jpeg", "tif", "tiff",
                                                       "gif", "webp", "bmp", "doc",  "docx", "xls",
                                                       "xlsx", "ppt", "pptx", "csv", "txt"};

// The shared last step of adding files: checks the destination, copies the
// files into the spool and writes their queue rows in one transaction,
// records the destination among the account's recent Clients and sends
// "desktop:changed". Once rows are stored the event is sent even when the
// recent Clients cannot be recorded, since those files will upload; that
// failure is still answered. Blocks on files and the store.
model::Status enqueue(Host& host, const model::Account& account, std::span<const std::filesystem::path> paths,
                      const model::Destination& destination);

// Shows the file picker, then adds the chosen files.
Staged choose_files(Host& host, Arguments& args);
// Adds files that were dropped on the main window, each accepted once.
Staged accept_drop(Host& host, Arguments& args);

}  // namespace commands
