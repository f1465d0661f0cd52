// dvtexts: the interface texts' workbench. `check DIR` holds the eleven
// catalogues of DIR to the rules of the texts table, as the master build
// does, and DIR/qt's catalogues of Qt's texts to theirs; `merge DIR`
// carries en.po's keys into the ten translations.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "data/QtCatalogues.h"
#include "data/TextCatalogues.h"
#include "platform/os/AtomicFile.h"
#include "tools/toolframe/ToolFrame.h"

namespace {

using dovra::texts::CatalogueCheck;
using dovra::texts::CheckCatalogues;

void Help(toolframe::Context& context) {
  toolframe::PrintHelp(context, "dvtexts", "dvtexts: the interface texts' workbench", 30);
}

// Errors go to standard error, one a line, and end the command with 1.
[[noreturn]] void Fail(const std::vector<std::string>& errors) {
  for (const std::string& error : errors) std::fprintf(stderr, "%s\n", error.c_str());
  throw toolframe::ReportedFailure("catalogues refused");
}

void Check(toolframe::Context& context) {
  const std::string& dir = context.Arg(0);
  CatalogueCheck check = CheckCatalogues(dir);
  // A folder of catalogues without Qt's (a scratch copy) checks the table's
  // texts alone.
  std::optional<dovra::texts::QtCatalogueCheck> qt;
  if (std::filesystem::is_directory(dir + "/" + std::string(dovra::texts::kQtFolder))) {
    qt = dovra::texts::CheckQtCatalogues(dir);
    check.errors.insert(check.errors.end(), qt->errors.begin(), qt->errors.end());
  }
  if (!check.Ok()) Fail(check.errors);
  size_t perLanguage = check.rows.size() / dovra::texts::kLanguageCount;
  context.Print(dir + ": " + std::to_string(dovra::texts::kLanguageCount) + " catalogues of " +
                std::to_string(perLanguage) + " texts each, " + std::to_string(check.rows.size()) + " rows");
  if (qt) {
    for (const auto& catalogue : qt->catalogues) {
      context.Print(catalogue.path + ": " + std::to_string(catalogue.entries.size()) + " of Qt's texts");
    }
  }
  if (context.Option("same")) {
    for (const std::string& line : check.sameAsEnglish) context.Print(line);
  }
}

void Merge(toolframe::Context& context) {
  const std::string& dir = context.Arg(0);
  CatalogueCheck read = CheckCatalogues(dir);
  std::vector<std::string> unreadable;
  for (const std::string& error : read.errors) {
    // Only a file that cannot be read stops a merge; the rest is what the
    // merge is for, or what the check reports afterwards.
    for (const auto& catalogue : read.catalogues) {
      if (!catalogue.read && error.rfind(catalogue.path, 0) == 0) unreadable.push_back(error);
    }
  }
  if (!unreadable.empty()) Fail(unreadable);
  const auto& english =
      read.catalogues[static_cast<size_t>(&dovra::texts::SourceLanguage() - dovra::texts::Languages().data())];
  for (const auto& catalogue : read.catalogues) {
    if (&catalogue == &english) continue;
    auto merged = dovra::texts::MergeCatalogue(english.po, catalogue.po);
    std::string text = dovra::texts::WritePo(merged.po);
    std::string before = dovra::texts::WritePo(catalogue.po);
    if (text != before && !platform::WriteFileAtomically(catalogue.path, text, 0644)) {
      throw toolframe::Failure(catalogue.path + ": cannot be written");
    }
    context.Print(catalogue.path + ": " + std::to_string(merged.added) + " added, " + std::to_string(merged.changed) +
                  " changed, " + std::to_string(merged.removed) + " removed");
  }
}

const toolframe::Registration kHelp({"help", "help", "lists the subcommands", 0, 0, {}, &Help});
const toolframe::Registration kCheck({"check",
                                      "check DIR [--same]",
                                      "checks the eleven catalogues of DIR and those of Qt's texts in DIR/qt; "
                                      "--same lists the texts equal to the English on purpose",
                                      1,
                                      1,
                                      {"same:0"},
                                      &Check});
const toolframe::Registration kMerge(
    {"merge", "merge DIR", "carries en.po's new and changed texts into the ten others, as fuzzy", 1, 1, {}, &Merge});

}  // namespace

int main(int argc, char** argv) {
  return toolframe::Main({"dvtexts", nullptr}, argc, argv);
}
