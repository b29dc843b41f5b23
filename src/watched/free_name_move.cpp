/*
 * Moves a file into a folder by trying one candidate name after another until a move succeeds. A
 * name is found to be taken only by the refused attempt itself.
 */
#include "watched/free_name_move.h"

#include "watched/pdf_name.h"

namespace watched {

std::string numbered_name(const std::string& name, unsigned long long counter) {
  const NameParts parts = split_name(name);
  std::string numbered = parts.stem + " (" + std::to_string(counter) + ")";
  if (!parts.extension.empty()) numbered += "." + parts.extension;
  return numbered;
}

model::Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from,
                                                       const std::filesystem::path& folder, const std::string& name,
                                                       const model::NameClaims& claims) {
  // Counter 1 stands for the plain name, so "a.pdf" is followed by "a (2).pdf".
  for (unsigned long long counter = 1;; ++counter) {
    std::filesystem::path target = folder / (counter == 1 ? name : numbered_name(name, counter));
    auto moved = model::move_without_replacing(from, target, claims);
    // An error ends the search; a false result only means that this name is taken.
    if (!moved) return std::move(moved).error();
    if (*moved) return target;
  }
}

}  // namespace watched
