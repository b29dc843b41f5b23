#include "app/commands/watched_folders.h"

#include <algorithm>

#include "app/app/application.h"
#include "app/app/services.h"
#include "app/app/state.h"
#include "app/commands/destination.h"
#include "app/commands/open_local.h"
#include "model/paths.h"
#include "store/settings.h"
#include "url/percent_encoding.h"
#include "watched/filing.h"
#include "watched/suggestions.h"

namespace commands {
namespace {

model::Result<std::vector<watched::Suggestion>> suggested_folders(app::Application& app,
                                                                  const std::vector<watched::WatchedFolder>& folders) {
  auto documents = app.shell().documents_folder();
  if (!documents) return model::Error::invalid("The Documents folder is unavailable");
  return watched::suggestions(*documents, folders);
}

model::Result<std::vector<watched::WatchedFolder>> watched_folders(const store::Store& store,
                                                                    const model::Account& account) {
  auto settings = store::settings(store, account.id());
  if (!settings) return std::move(settings).error();
  return std::move(settings->watched_folders);
}

// The folder a suggestion names, made when missing.
model::Result<std::filesystem::path> suggested_folder(app::Application& app, const model::Account& account,
                                                      const std::filesystem::path& suggested) {
  auto folders = watched_folders(app.state().store(), account);
  if (!folders) return std::move(folders).error();
  auto suggestions = suggested_folders(app, *folders);
  if (!suggestions) return std::move(suggestions).error();
  bool offered = std::any_of(suggestions->begin(), suggestions->end(),
                             [&](const watched::Suggestion& s) { return model::same_path(s.path, suggested); });
  if (!offered) return model::Error::invalid("Choose a folder to watch");
  std::error_code failed;
  std::filesystem::create_directories(suggested, failed);
  if (failed) return model::Error::io("create " + suggested.string() + ": " + failed.message());
  return suggested;
}

// The folder the user picks; none when the chooser is cancelled.
model::Result<std::optional<std::filesystem::path>> chosen_folder(app::Application& app) {
  auto chosen = app.shell().choose_folder();
  if (!chosen) return std::optional<std::filesystem::path>();
  if (auto* path = std::get_if<std::filesystem::path>(&*chosen)) return std::optional(*path);
  auto local = local_path_of(std::get<std::string>(*chosen));
  if (!local) return model::Error::invalid("Choose a folder on this computer");
  return std::optional(*local);
}

}  // namespace

std::optional<std::filesystem::path> local_path_of(std::string_view uri) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() ||
      !std::equal(scheme.begin(), scheme.end(), uri.begin(),
                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(scheme.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    std::string host(rest.substr(0, slash));
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t start = 1; start <= rest.size();) {
    auto end = std::min(rest.find('/', start), rest.size());
    std::string segment = url::percent_decode(rest.substr(start, end - start));
    if (segment.find('/') != std::string::npos || segment.find('\0') != std::string::npos) return std::nullopt;
    path += '/';
    path += segment;
    start = end + 1;
  }
  return std::filesystem::path(path);
}

model::Result<nlohmann::json> watch_suggestions(app::Application& app) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  auto folders = watched_folders(app.state().store(), *account);
  if (!folders) return std::move(folders).error();
  auto suggestions = suggested_folders(app, *folders);
  if (!suggestions) return std::move(suggestions).error();
  auto written = watched::suggestions_json(*suggestions);
  if (!written) return std::move(written).error();
  return nlohmann::json::parse(*written);
}

model::Status watch_folder(app::Application& app, const std::optional<std::filesystem::path>& suggested) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  std::filesystem::path folder;
  if (suggested) {
    auto made = suggested_folder(app, *account, *suggested);
    if (!made) return std::move(made).error();
    folder = std::move(*made);
  } else {
    // The Settings must be readable before the user is asked anything.
    if (auto folders = watched_folders(app.state().store(), *account); !folders) return std::move(folders).error();
    auto chosen = chosen_folder(app);
    if (!chosen) return std::move(chosen).error();
    if (!*chosen) return {};
    folder = std::move(**chosen);
  }
  std::error_code unreadable;
  if (!folder.is_absolute() || !std::filesystem::is_directory(folder, unreadable)) {
    return model::Error::invalid("This folder is unavailable");
  }
  auto started = watched::WatchedFolder::start(folder);
  if (!started) return std::move(started).error();
  // Read afresh: the chooser may have been open while the list changed.
  auto updated = store::update_settings(app.state().store(), account->id(), [&](model::Settings& settings) {
    auto& folders = settings.watched_folders;
    bool present = std::any_of(folders.begin(), folders.end(),
                               [&](const watched::WatchedFolder& f) { return model::same_path(f.path, folder); });
    if (!present) folders.push_back(std::move(*started));
  });
  if (!updated) return std::move(updated).error();
  app::emit_changed(app);
  return {};
}

model::Status unwatch_folder(app::Application& app, const std::filesystem::path& path) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  auto updated = store::update_settings(app.state().store(), account->id(), [&](model::Settings& settings) {
    std::erase_if(settings.watched_folders,
                  [&](const watched::WatchedFolder& f) { return model::same_path(f.path, path); });
  });
  if (!updated) return std::move(updated).error();
  app::emit_changed(app);
  return {};
}

model::Status file_watched(app::Application& app, const std::string& id, const model::Destination& destination) {
  if (auto valid = validate_destination(destination); !valid) return valid;
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  const auto& store = app.state().store();
  auto queued = watched::file(store, account->id(), id, destination);
  if (!queued) return std::move(queued).error();
  auto remembered = store::update_settings(store, account->id(),
                                           [&](model::Settings& settings) { remember(settings, destination); });
  if (!remembered) return std::move(remembered).error();
  app::emit_changed(app);
  return {};
}

model::Status dismiss_watched(app::Application& app, const std::string& id) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  if (auto dismissed = watched::dismiss(app.state().store(), account->id(), id); !dismissed) return dismissed;
  app::emit_changed(app);
  return {};
}

model::Status open_watched(app::Application& app, const std::string& id) {
  auto account = app.state().account();
  if (!account) return std::move(account).error();
  auto record = app.state().store().watched_file(account->id(), id);
  if (!record) return model::Error::invalid("This file is no longer waiting to be filed");
  // A PDF moved away since it was found would otherwise be reported as a
  // type no program opens.
  std::error_code gone;
  if (!std::filesystem::exists(record->path, gone)) return model::Error::invalid("This file was moved or deleted");
  return open_local(app, record->path);
}

}  // namespace commands
