/*
 * Builds the help text for one printer model and writes it to the stream the caller passes. The
 * request's model id selects the model's row, and that row's type decides between the roll-label
 * text and the tape text; the synopsis before and the exit status after are common to both. The
 * width tables in the tape text are worked out from the same tape tables at each call, so a
 * changed row shows up without an edit here. Nothing is kept between calls.
 */
#include "formatlpr/lpr_help.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/models.h"
#include "formatlpr/lpr_command_line.h"
#include "labelformat/specid.h"
#include "labelformat/tapes.h"

namespace {

// Where the tape tables' lines stand in the help.
constexpr std::string_view kTableIndent = "                ";

// The tape's width in a tag, such as "3.5" of "_kxS3.5mm_".
std::string_view TapeWidthOfTag(std::string_view tag) {
  // The tag must be at least as long as the prefix dropped, since remove_prefix does no check.
  // "_kxS3.5mm_" loses 4 characters and leaves "3.5mm_"; a heat-shrink tag has one letter more
  // before its number.
  tag.remove_prefix(tag.starts_with("_kxHS") ? 5 : 4);
  // The result is a view into the tag's own characters, so it must be copied before they go.
  // Without "mm" in the tag, all that is left of it is returned.
  return tag.substr(0, tag.find("mm"));
}

// The three lines of a tape table: the widths asked that fall on each tape,
// the tape, and the width it prints. Columns are as wide as their widest
// cell.
std::string TapeTableLines(const TapeTable& table, const char* tape_title) {
  // Each row starts with its title as cell 0, and the loop adds one cell to all three per tape, so
  // a column index means the same tape in each row.
  std::vector<std::string> rows[3] = {{"WIDTH"}, {tape_title}, {"prints mm"}};
  // The lowest width that falls on the current tape. Maxima of 4 and then 6 would give "1-4" and
  // "5-6"; a maximum equal to the lowest width prints as a single number. This holds only while
  // the table's rows ascend by maximum width and its tags stand in the same order.
  int32_t least = 1;
  for (size_t i = 0; i < table.rows.size(); ++i) {
    const TapeRow& row = table.rows[i];
    const std::string most = std::to_string(row.nMaxWidthMm);
    rows[0].push_back(least == row.nMaxWidthMm ? most : std::to_string(least) + "-" + most);
    rows[1].push_back(std::string(TapeWidthOfTag(table.tags[i])));
    rows[2].push_back(std::to_string(row.nPrintWidthMm));
    least = row.nMaxWidthMm + 1;
  }
  std::string text;
  for (const std::vector<std::string>& cells : rows) {
    std::string line(kTableIndent);
    for (size_t column = 0; column < cells.size(); ++column) {
      // The cell itself is among those measured, so the padding below cannot wrap below zero. With
      // "WIDTH", "tape mm" and "prints mm" the first column is 9 wide, and "WIDTH" gets 9 + 2 - 5
      // = 6 spaces.
      size_t width = 0;
      for (const std::vector<std::string>& other : rows) {
        width = std::max(width, other[column].size());
      }
      line += cells[column];
      // The last column is not padded, which keeps blanks off the line ends.
      if (column + 1 < cells.size()) {
        line.append(width + 2 - cells[column].size(), ' ');
      }
    }
    text += line + "\n";
  }
  return text;
}

void PrintSynopsis(const char* name, FILE* out) {
  std::fprintf(out,
               "Usage: %s -P PRINTER -n NAME -w WIDTH -h HEIGHT\n"
               "       %s -P PRINTER -d NAME\n"
               "       %s -P PRINTER --delete-spec-id SPECID\n"
               "       %s --dry-run [--json] -P PRINTER ...\n"
               "       %s --help | --version\n\n",
               name, name, name, name, name);
}

void PrintTapeModelHelp(const char* name, const ModelInfo& model, FILE* out) {
  std::fprintf(out,
               "Adds a custom label format, NAME of WIDTH x HEIGHT mm, for the %s:\n"
               "to its model files and to the PPD of its CUPS queue PRINTER, in place of a\n"
               "format of that name. Or deletes one. Every file changes, or none.\n\n",
               model.pszDisplayName);
  std::fprintf(out,
               "  -P PRINTER  the CUPS queue; its PPD is /etc/cups/ppd/PRINTER.ppd\n"
               "  -n NAME     the format to add, 1 to %zu bytes; a name holding \"HS\" or \"hs\"\n"
               "              is a label on heat-shrink tube\n"
               "  -d NAME     the format to delete\n"
               "  --delete-spec-id SPECID\n"
               "              the format to delete, by its spec id (kxlabels lists them)\n"
               "  -w WIDTH    the width in mm; it picks the tape, and a label is at most as\n"
               "              wide as its tape prints:\n",
               kMaxLabelNameLength);
  std::fputs(TapeTableLines(StandardTapeTable, "tape mm").c_str(), out);
  std::fputs("              on heat-shrink tube:\n", out);
  std::fputs(TapeTableLines(HeatShrinkTapeTable, "tube mm").c_str(), out);
  // The casts make the arguments match %lld whatever integer type the limits have.
  std::fprintf(out,
               "  -h HEIGHT   the label's length in mm, %lld to %lld (on heat-shrink tube\n"
               "              %lld to %lld); a length beyond is cut or raised to fit\n",
               static_cast<long long>(kMinTapeHeightMm), static_cast<long long>(kMaxTapeHeightMm),
               static_cast<long long>(kMinTapeHeightMm),
               static_cast<long long>(kMaxHeatShrinkHeightMm));
  // The fourth argument is the bare model id, because that example runs kxprintset_ and not this
  // program; the arguments must keep the order of the examples.
  std::fprintf(out,
               "  --dry-run   says what the run would do, and changes nothing; with --json,\n"
               "              as one JSON document; both may stand among the switches\n\n"
               "Examples:\n"
               "  %s -P office -n Shelf -w 12 -h 50\n"
               "  %s -P office -n \"Cable HS\" -w 9 -h 30  # heat-shrink tube\n"
               "  %s --dry-run -P office -n \"Box A\" -w 24 -h 100\n"
               "  kxprintset_%s -P office -media Shelf  # Shelf as the default\n"
               "  %s -P office -d Shelf\n\n",
               name, name, name, model.pszId, name);
}

void PrintRollModelHelp(const char* name, const ModelInfo& model, FILE* out) {
  std::fprintf(out,
               "Adds a custom label format, NAME of WIDTH x HEIGHT mm, for the %s, a\n"
               "roll-label printer: to its model files, in place of a format of that name.\n"
               "Or deletes one. Every file changes, or none.\n\n",
               model.pszId);
  std::fprintf(out,
               "  -P PRINTER  the CUPS queue; needed, though its PPD is left alone\n"
               "              (kxformatcups serves the tape printers only)\n"
               "  -n NAME     the format to add, 1 to %zu bytes\n"
               "  -d NAME     the format to delete\n"
               "  --delete-spec-id SPECID\n"
               "              the format to delete, by its spec id (kxlabels lists them)\n"
               "  -w WIDTH    the width in mm, as given\n"
               "  -h HEIGHT   the label's length in mm, as given\n"
               "  --dry-run   says what the run would do, and changes nothing; with --json,\n"
               "              as one JSON document\n\n",
               kMaxLabelNameLength);
  std::fprintf(out,
               "Examples:\n"
               "  %s -P roll -n Parcel -w 62 -h 100\n"
               "  %s --dry-run -P roll -n Parcel -w 62 -h 100\n"
               "  kxprintset_%s -P roll -media Parcel  # Parcel as the default\n"
               "  %s -P roll -d Parcel\n\n",
               name, name, model.pszId, name);
}

}  // namespace

// The model id must be one that FindModelById finds, as its result is dereferenced at once.
void PrintLabelToolHelp(const LprLabelRequest& request, FILE* out) {
  const ModelInfo& model = *FindModelById(request.szModel);
  // This string owns the characters that name points to, so it has to live until the last print
  // that uses them.
  const std::string program = "kxformatlpr_" + request.szModel;
  const char* name = program.c_str();
  PrintSynopsis(name, out);
  if (IsRollLabelModel(model.nModelType)) {
    PrintRollModelHelp(name, model, out);
  } else {
    PrintTapeModelHelp(name, model, out);
  }
  std::fputs(
      "Exit status: 0, also after a fault of the command line, which prints the\n"
      "usage listing; 255 when the run failed, and left every file as it was.\n"
      "See kxformatlpr(8).\n",
      out);
}
