/*
 * Offers the print folder under the documents folder for watching and writes such offers as JSON.
 */
#include "watched/suggestions.h"

#include "model/json_writer.h"
#include "model/paths.h"

namespace watched {

namespace {

constexpr const char* print_folder = "Corvanta Print";

}  // namespace

std::vector<Suggestion> suggestions(const std::filesystem::path& documents, const std::vector<WatchedFolder>& watched) {
  std::vector<Suggestion> offered{{documents / print_folder, print_folder}};
  // One watched folder with the same path is enough to drop the offer, so the result holds one
  // entry or none.
  std::erase_if(offered, [&](const Suggestion& suggestion) {
    for (const WatchedFolder& folder : watched) {
      if (model::same_path(suggestion.path, folder.path)) return true;
    }
    return false;
  });
  return offered;
}

model::Result<std::string> suggestions_json(const std::vector<Suggestion>& suggestions) {
  model::JsonWriter writer;
  writer.begin_array();
  for (const Suggestion& suggestion : suggestions) {
    writer.begin_object();
    writer.key("path");
    writer.path(suggestion.path);
    writer.key("label");
    writer.string(suggestion.label);
    writer.end_object();
  }
  writer.end_array();
  // A failure while writing, such as a path that is not UTF-8, comes out here, so the loop checks
  // nothing.
  return std::move(writer).finish();
}

}  // namespace watched
