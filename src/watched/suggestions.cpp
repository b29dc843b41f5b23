#include "watched/suggestions.h"

#include <nlohmann/json.hpp>

#include "model/paths.h"
#include "store/utf8.h"

namespace watched {

namespace {

constexpr const char* print_folder = "Corvanta Print";

}  // namespace

std::vector<Suggestion> suggestions(const std::filesystem::path& documents, const std::vector<WatchedFolder>& watched) {
  std::vector<Suggestion> offered{{documents / print_folder, print_folder}};
  std::erase_if(offered, [&](const Suggestion& suggestion) {
    for (const WatchedFolder& folder : watched) {
      if (model::same_path(suggestion.path, folder.path)) return true;
    }
    return false;
  });
  return offered;
}

model::Result<std::string> suggestions_json(const std::vector<Suggestion>& suggestions) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const Suggestion& suggestion : suggestions) {
    if (!store::is_utf8(suggestion.path.native())) return model::Error::json("a suggested path is not valid UTF-8");
    array.push_back({{"path", suggestion.path.native()}, {"label", suggestion.label}});
  }
  return array.dump();
}

}  // namespace watched
