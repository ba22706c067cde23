/*
 * Finds the paper size and printable area of one page choice in a PPD. ReadPpdGeometry scans the
 * lines, keeps the first entry of each kind that ReadGeometryLine recognises, and stops once it
 * has both. GeometryFault then either fills the geometry or says which entry is missing or
 * unusable, so a bad entry gives kNotFound with a fault text, and a failed read gives kError.
 */
#include "ppdfiles/ppd_geometry.h"

#include <charconv>
#include <cmath>

#include "common/line_reader.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

// The numbers of a quoted value "<n> <n> ...", which `text` starts with.
bool ReadQuotedNumbers(std::string_view text, std::vector<double>* numbers) {
  if (!text.starts_with('"')) {
    return false;
  }
  const size_t close = text.find('"', 1);
  if (close == std::string_view::npos) {
    return false;
  }
  std::string_view value = text.substr(1, close - 1);
  // An empty value passes with no numbers; GeometryFault checks the count.
  while (!(value = SkipBlanks(value)).empty()) {
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The number must end at a blank or at the value's end, so "12pt" is refused rather than read
    // as 12. from_chars also accepts "inf" and "nan", hence the finite check.
    if (error != std::errc() || !std::isfinite(number) ||
        (end != value.data() + value.size() && !IsBlank(*end))) {
      return false;
    }
    numbers->push_back(number);
    value.remove_prefix(static_cast<size_t>(end - value.data()));
  }
  return true;
}

// An entry found, or why the one found is of no use.
struct Entry {
  // Set for a malformed entry too, so a later entry for the same choice does not replace it.
  bool found = false;
  bool well_formed = false;
  std::vector<double> numbers;
};

// Checks the numbers of both entries; "" when they make a geometry.
std::string GeometryFault(const Entry& paper, const Entry& area, PpdGeometry* geometry) {
  if (!paper.found) {
    return std::string(kPaperDimensionKeyword);
  }
  if (!paper.well_formed || paper.numbers.size() != 2 || paper.numbers[0] <= 0 ||
      paper.numbers[1] <= 0) {
    return std::string(kPaperDimensionKeyword) + " (not two numbers above 0)";
  }
  if (!area.found) {
    return std::string(kImageableAreaKeyword);
  }
  if (!area.well_formed || area.numbers.size() != 4) {
    return std::string(kImageableAreaKeyword) + " (not four numbers)";
  }
  const double width = paper.numbers[0];
  const double length = paper.numbers[1];
  const double left = area.numbers[0];
  const double bottom = area.numbers[1];
  const double right = area.numbers[2];
  const double top = area.numbers[3];
  // Edges may touch: an area of 0 0 30 141.52 fits paper of 34 by 141.52, but a right edge of
  // 34.01 does not.
  if (left < 0 || bottom < 0 || left >= right || bottom >= top || right > width || top > length) {
    return std::string(kImageableAreaKeyword) + " (not an area on the paper)";
  }
  *geometry = {width, length, left, bottom, right, top};
  return "";
}

}  // namespace

bool ReadGeometryLine(std::string_view line, std::string_view keyword, std::string_view choice,
                      std::vector<double>* numbers, bool* well_formed) {
  if (!line.starts_with(keyword) || line.size() == keyword.size() ||
      !IsBlank(line[keyword.size()])) {
    return false;
  }
  std::string_view rest = SkipBlanks(line.substr(keyword.size()));
  // The choice must end at "/" or ":", or "A4" would also match "A4Small".
  if (!rest.starts_with(choice) || rest.size() == choice.size() ||
      (rest[choice.size()] != '/' && rest[choice.size()] != ':')) {
    return false;
  }
  rest.remove_prefix(choice.size());
  const size_t colon = rest.find(':');
  // From here on the line is the wanted entry, so the result is true even when its value is
  // malformed; well_formed tells the two apart.
  numbers->clear();
  *well_formed = colon != std::string_view::npos &&
                 ReadQuotedNumbers(SkipBlanks(rest.substr(colon + 1)), numbers);
  return true;
}

Lookup ReadPpdGeometry(const std::string& path, std::string_view choice, PpdGeometry* geometry,
                       std::string* fault) {
  Entry paper;
  Entry area;
  const auto take = [&](const LineReader& line) {
    const std::string_view text = line.text();
    for (auto [keyword, entry] :
         {std::pair{kPaperDimensionKeyword, &paper}, std::pair{kImageableAreaKeyword, &area}}) {
      if (!entry->found &&
          ReadGeometryLine(text, keyword, choice, &entry->numbers, &entry->well_formed)) {
        entry->found = true;
      }
    }
    // False ends the scan.
    return !paper.found || !area.found;
  };
  // Checked before the entries are judged, since a read cut short could make a present entry look
  // missing.
  if (ForEachFileLine(path.c_str(), take) == LinesEnd::kFailed) {
    return Lookup::kError;
  }
  *fault = GeometryFault(paper, area, geometry);
  return fault->empty() ? Lookup::kFound : Lookup::kNotFound;
}
