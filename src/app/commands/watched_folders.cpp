/*
 * Carries out the page's commands on watched folders: suggesting, adding and removing folders, and
 * filing, dismissing or opening the PDFs found in them. The overloads that take Arguments read
 * their inputs, return a refusal if there is one, and turn the outcome of the plain functions into
 * a Reply. The list of folders lives in the account's settings in the store; a change to it goes
 * through store::update_settings, and emit_changed follows once that succeeded. Adding a folder
 * and filing a PDF are handed back as jobs to run later, and the folder chooser is a job that may
 * itself hand back another.
 */
#include "app/commands/watched_folders.h"

#include <algorithm>

#include "app/commands/host.h"
#include "app/commands/events.h"
#include "app/commands/destination.h"
#include "app/commands/file_url.h"
#include "app/commands/open_local.h"
#include "model/paths.h"
#include "store/settings.h"
#include "watched/filing.h"
#include "watched/suggestions.h"

namespace commands {
namespace {

// Both the list shown to the page and the check in suggested_folder come through here, so neither
// works while the desktop names no Documents folder.
model::Result<std::vector<watched::Suggestion>> suggested_folders(Host& host,
                                                                  const std::vector<model::WatchedFolder>& folders) {
  auto documents = host.desktop().documents_folder();
  if (!documents) return model::Error::invalid("The Documents folder is unavailable");
  return watched::suggestions(*documents, folders);
}

// The list is a snapshot of the settings at this moment. A caller that means to change it must
// look again inside store::update_settings, as add_folder does.
model::Result<std::vector<model::WatchedFolder>> watched_folders(const store::Store& store,
                                                                    const model::Account& account) {
  auto settings = store::settings(store, account.id());
  if (!settings) return std::move(settings).error();
  return std::move(settings->watched_folders);
}

// The folder a suggestion names, made when missing.
model::Result<std::filesystem::path> suggested_folder(Host& host, const model::Account& account,
                                                      const std::filesystem::path& suggested) {
  auto folders = watched_folders(host.store(), account);
  if (!folders) return std::move(folders).error();
  auto suggestions = suggested_folders(host, *folders);
  if (!suggestions) return std::move(suggestions).error();
  // The suggestions are worked out again rather than taken from the page, so a path that is not on
  // offer now is refused before anything is created on disk.
  bool offered = std::any_of(suggestions->begin(), suggestions->end(),
                             [&](const watched::Suggestion& s) { return model::same_path(s.path, suggested); });
  if (!offered) return model::Error::invalid("Choose a folder to watch");
  std::error_code failed;
  // The return value is no use here: it is also false when the folder already exists. Only the
  // error code tells a failure.
  std::filesystem::create_directories(suggested, failed);
  if (failed) return model::Error::io("create " + suggested.string() + ": " + failed.message());
  return suggested;
}

// The folder the user picks; none when the chooser is cancelled. The
// Settings must be readable before the user is asked anything.
model::Result<std::optional<std::filesystem::path>> chosen_folder(Host& host, const model::Account& account) {
  if (auto folders = watched_folders(host.store(), account); !folders) return std::move(folders).error();
  // The answer has three layers, opened in turn: a failure of the chooser, an empty optional for a
  // cancelled one, and then either a path or a text that local_path_of must turn into a path.
  auto chosen = host.desktop().choose_folder();
  if (!chosen) return std::move(chosen).error();
  if (!*chosen) return std::optional<std::filesystem::path>();
  if (auto* path = std::get_if<std::filesystem::path>(&**chosen); path != nullptr) return std::optional(*path);
  auto local = local_path_of(std::get<std::string>(**chosen));
  if (!local) return model::Error::invalid("Choose a folder on this computer");
  return std::optional(*local);
}

// Starts watching `folder`, a suggestion made or the folder the user chose.
model::Status add_folder(Host& host, const model::Account& account, const std::filesystem::path& folder) {
  std::error_code unreadable;
  // A relative path would depend on the process's working directory. With an error code,
  // is_directory answers false instead of throwing, so a folder that cannot be examined gets the
  // same message as a missing one.
  if (!folder.is_absolute() || !std::filesystem::is_directory(folder, unreadable)) {
    return model::Error::invalid("This folder is unavailable");
  }
  // Done before the settings are touched, so a folder that cannot be started leaves the list as it
  // was.
  auto started = watched::start_watching(folder);
  if (!started) return std::move(started).error();
  // Read afresh: the chooser may have been open while the list changed.
  auto updated = store::update_settings(host.store(), account.id(), [&](model::Settings& settings) {
    auto& folders = settings.watched_folders;
    bool present = std::any_of(folders.begin(), folders.end(),
                               [&](const model::WatchedFolder& f) { return model::same_path(f.path, folder); });
    // When the list already holds the path, the existing entry stays and the new one is dropped.
    // Adding a folder twice therefore succeeds and leaves one entry.
    if (!present) folders.push_back(std::move(*started));
  });
  if (!updated) return std::move(updated).error();
  emit_changed(host);
  return {};
}

model::Status watch_suggested(Host& host, const model::Account& account, const std::filesystem::path& suggested) {
  auto made = suggested_folder(host, account, suggested);
  if (!made) return std::move(made).error();
  return add_folder(host, account, *made);
}

}  // namespace

model::Result<std::string> watch_suggestions(Host& host) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  auto folders = watched_folders(host.store(), *account);
  if (!folders) return std::move(folders).error();
  auto suggestions = suggested_folders(host, *folders);
  if (!suggestions) return std::move(suggestions).error();
  return watched::suggestions_json(*suggestions);
}

// A path that matches no entry is no error: the list stays as it is, and the page is still told of
// a change.
model::Status unwatch_folder(Host& host, const std::filesystem::path& path) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  auto updated = store::update_settings(host.store(), account->id(), [&](model::Settings& settings) {
    std::erase_if(settings.watched_folders,
                  [&](const model::WatchedFolder& f) { return model::same_path(f.path, path); });
  });
  if (!updated) return std::move(updated).error();
  emit_changed(host);
  return {};
}

model::Status file_watched(Host& host, const model::Account& account, const std::string& id,
                           const model::Destination& destination) {
  const auto& store = host.store();
  // Queued first, so that a filing that is refused does not alter the remembered destination.
  auto queued = watched::file(store, account.id(), id, destination);
  if (!queued) return std::move(queued).error();
  auto remembered = store::update_settings(store, account.id(),
                                           [&](model::Settings& settings) { remember(settings, destination); });
  if (!remembered) return std::move(remembered).error();
  emit_changed(host);
  return {};
}

model::Status dismiss_watched(Host& host, const std::string& id) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  if (auto dismissed = watched::dismiss(host.store(), account->id(), id); !dismissed) return dismissed;
  emit_changed(host);
  return {};
}

model::Status open_watched(Host& host, const std::string& id) {
  auto account = host.account();
  if (!account) return std::move(account).error();
  auto record = host.store().watched_file(account->id(), id);
  if (!record) return model::Error::invalid("This file is no longer waiting to be filed");
  // A PDF moved away since it was found would otherwise be reported as a
  // type no program opens.
  std::error_code gone;
  // The error code form of exists also answers false when the path cannot be examined, which then
  // ends in this same message.
  if (!std::filesystem::exists(record->path, gone)) return model::Error::invalid("This file was moved or deleted");
  return open_local(host, record->path);
}

namespace {

Reply answer(const model::Status& done) { return done ? Reply::null() : Reply::error(done.error()); }

// The type of `command` picks the overload: dismiss_watched and open_watched each name two
// functions, and only the one taking a Host and a string fits.
Reply by_id(Host& host, Arguments& args, model::Status (*command)(Host&, const std::string&)) {
  auto id = args.text("id");
  if (args.refused()) return *args.refused();
  return answer(command(host, id));
}

}  // namespace

Reply watch_suggestions(Host& host, Arguments& args) {
  if (args.refused()) return *args.refused();
  auto suggestions = watch_suggestions(host);
  // Written by the record's own writer, "path" before "label".
  return suggestions ? Reply::written(*suggestions) : Reply::error(suggestions.error());
}

// The account is settled here, before any job runs, so a folder goes to the account that was
// signed in when the command came, even if that changes while the chooser is open. The jobs hold
// their own account and path but only a reference to `host`, which must outlive them.
Staged watch_folder(Host& host, Arguments& args) {
  auto suggested = args.optional_path("suggested");
  if (args.refused()) return *args.refused();
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  // Static, so the nested lambda below can use it without capturing it, after this function has
  // returned.
  static constexpr const char* abnormal = "The folder could not be added";
  if (suggested) {
    return PoolJob{[&host, account = std::move(account).value(), suggested = std::move(*suggested)] {
                     return answer(watch_suggested(host, account, suggested));
                   },
                   abnormal};
  }
  // The chooser comes first and may end the command with an error or, when cancelled, a null
  // reply. A picked folder goes on to a second job, which does the disk and store work. The return
  // type is spelled out because the branches return different types.
  return DialogJob{[&host, account = std::move(account).value()]() -> std::variant<Reply, PoolJob> {
                     auto chosen = chosen_folder(host, account);
                     if (!chosen) return Reply::error(chosen.error());
                     if (!*chosen) return Reply::null();
                     return PoolJob{[&host, account, folder = std::move(**chosen)] {
                                      return answer(add_folder(host, account, folder));
                                    },
                                    abnormal};
                   },
                   abnormal};
}

Reply unwatch_folder(Host& host, Arguments& args) {
  auto path = args.path("path");
  if (args.refused()) return *args.refused();
  return answer(unwatch_folder(host, path));
}

Staged file_watched(Host& host, Arguments& args) {
  auto id = args.text("id");
  auto destination = args.destination("destination");
  // Asked after both arguments are read and before either is used, so one check covers them.
  if (args.refused()) return *args.refused();
  // A bad destination is reported even to somebody signed out.
  if (auto valid = validate_destination(destination); !valid) return Reply::error(valid.error());
  auto account = host.account();
  if (!account) return Reply::error(account.error());
  // The job owns the account, id and destination, since these locals are gone once this function
  // returns.
  return PoolJob{[&host, account = std::move(account).value(), id = std::move(id),
                  destination = std::move(destination)] { return answer(file_watched(host, account, id, destination)); },
                 "The file could not be queued"};
}

Reply dismiss_watched(Host& host, Arguments& args) { return by_id(host, args, dismiss_watched); }
Reply open_watched(Host& host, Arguments& args) { return by_id(host, args, open_watched); }

}  // namespace commands
