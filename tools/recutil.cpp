// recutil: manages record files from the command line.  Creates a file from
// its dictionary, loads and saves records (sequential file or CSV), copies a
// file (between SQLite files and the installation's server too), shows a
// file's statistics, deletes a record and holds a record or file lock for a
// while.  With ZEKROOT set it uses the storage that installation's Orvo.ini
// names; "file:PATH" always names the SQLite file at PATH.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "recordmanager/record_client.h"
#include "recordmanager/record_spec.h"
#include "recordmanager/status_text.h"
#include "recordmanager/record_storage.h"
#include "recordmanager/record_transfer.h"
#include "recordmanager/server_storage.h"
#include "storage/installation_check.h"
#include "storage/installation_storage.h"

namespace {

// Printed whole for --help, and on standard error after an unknown or missing verb; it is the only
// description of the verbs a user gets, so a new verb or option belongs here as well as in Parse
// and main.
const char kUsage[] =
    "usage: recutil VERB ...\n"
    "  create FILE DICTIONARY [--create-schema]\n"
    "                                  create FILE from a dictionary (2-byte length,\n"
    "                                  then the creation specification); replaces FILE\n"
    "  load FILE INPUT [--csv [WIDTHS]] [--utf8]\n"
    "                                  add the records of INPUT: a sequential file (each\n"
    "                                  record as its length, a comma, the bytes, CR LF),\n"
    "                                  or CSV whose fields are padded with spaces to\n"
    "                                  WIDTHS (for example 2,25)\n"
    "  save FILE OUTPUT [--csv [WIDTHS]] [--utf8]\n"
    "                                  write every record in key 0 order, in either form\n"
    "                                  (what save writes, load reads back)\n"
    "  copy FROM TO [--replace] [--create-schema]\n"
    "                                  create TO as FROM is made and copy every record,\n"
    "                                  in key 0 order (the keys are made anew from the\n"
    "                                  records); an existing TO is replaced only with\n"
    "                                  --replace; says how many records it copied from\n"
    "                                  where (SQLite file, or table, schema and server)\n"
    "                                  to where\n"
    "  stat FILE                       record length, keys, segments, number of records\n"
    "  delete FILE --position N        delete the record at position N\n"
    "  lock FILE (--position N | --file) --hold SECONDS\n"
    "                                  hold a record lock or the file lock, then exit\n"
    "  check-installation ROOT [PROGRAM_DIR]\n"
    "                                  say what in the installation lets users other\n"
    "                                  than its administrator change what the programs\n"
    "                                  read or plant files beside the record files\n"
    "                                  (status 1 when anything is unsafe)\n"
    "With ZEKROOT set, record files are where that installation's Orvo.ini says\n"
    "(section Dades: Servidor, Esquema); a FILE under ZEKROOT then names the\n"
    "server's table (its path under ZEKROOT, in lower case).  The schema must\n"
    "exist: create and copy make it only with --create-schema.  A FILE written\n"
    "file:PATH is the SQLite file PATH whatever Orvo.ini says.  CSV is in code page 850 unless --utf8 is given.  Without\n"
    "WIDTHS the CSV fields are the record's pieces between the starts and ends of\n"
    "the key segments that the file's dictionary defines (2,25 for the expense\n"
    "concepts file).  Exit status 0 on success, 1 on an error (said on standard\n"
    "error), 2 for a command line that is not understood.\n";

// Carries an error message from any depth up to main, which prints it after "recutil: " and exits
// with status 1; nothing else catches it, so every Fail ends the run.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure{message}; }

// A failed call: what was being done, the status in words and, when the
// storage said more (the server's own message, the system's reason), that.
void Check(int status, const std::string& what) {
  if (status == 0) return;
  std::string message = what + ": " + StatusText(status) + " (status " + std::to_string(status) + ")";
  // The storage's own text is read right after the failing call and added only when it is not
  // empty, so no trailing colon ends the message.
  if (const std::string failure = StorageFailureText(); !failure.empty()) message += ": " + failure;
  Fail(message);
}

// Everything Parse gathers after the verb: arguments keeps the file names in their order, while
// the flags may stand anywhere among them.
struct Options {
  std::vector<std::string> arguments;
  bool csv = false;
  // Empty unless --csv was followed by a list; empty widths make CsvWidths fall back to the
  // dictionary's key segments.
  std::vector<int> widths;
  bool utf8 = false;
  bool wholeFile = false;
  bool replace = false;
  bool createSchema = false;
  // 0 means no --position was given; Delete and Lock refuse it, so position 0 itself cannot be
  // named.
  long position = 0;
  // -1 means no --hold was given and Lock refuses it, while --hold 0 is accepted.
  long hold = -1;
};

// Accepts only a whole non-negative decimal: from_chars fails on empty text and on overflow of
// long, the end test rejects trailing text such as "12x", and "-1" parses but is refused as
// negative.
long Number(const std::string& text, const std::string& what) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    Fail(what + " must be a number, not \"" + text + "\"");
  }
  return value;
}

// Lets --csv take an optional list: "--csv 2,25" takes 2,25 as widths, while "--csv out.csv"
// leaves out.csv as a file name because it holds more than digits and commas.
bool LooksLikeWidths(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789,") == std::string::npos;
}

std::vector<int> Widths(const std::string& text) {
  std::vector<int> widths;
  std::stringstream in(text);
  std::string item;
  // Each comma-separated item goes through Number, so an empty item as in "2,,25" fails, and each
  // width must lie between 1 and kDataBufferLength.
  while (std::getline(in, item, ',')) {
    long width = Number(item, "a CSV width");
    if (width < 1 || width > kDataBufferLength) {
      Fail("a CSV width must lie between 1 and " + std::to_string(kDataBufferLength));
    }
    widths.push_back(static_cast<int>(width));
  }
  return widths;
}

Options Parse(int argc, char** argv) {
  Options options;
  // Starts at index 2, past the program name and the verb; any "--" argument that is not a known
  // option fails, and every other argument is a file name.
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the option and moves i past it, so the value is not read again as a
    // file name; an option at the end of the line fails.
    auto value = [&](const char* what) {
      if (i + 1 >= argc) Fail(arg + " needs " + what);
      return std::string(argv[++i]);
    };
    if (arg == "--csv") {
      options.csv = true;
      if (i + 1 < argc && LooksLikeWidths(argv[i + 1])) options.widths = Widths(argv[++i]);
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (arg == "--file") {
      options.wholeFile = true;
    } else if (arg == "--replace") {
      options.replace = true;
    } else if (arg == "--create-schema") {
      options.createSchema = true;
    } else if (arg == "--position") {
      options.position = Number(value("a record position"), "the record position");
    } else if (arg == "--hold") {
      options.hold = Number(value("a number of seconds"), "the seconds to hold");
    } else if (arg.starts_with("--")) {
      Fail("unknown option " + arg);
    } else {
      options.arguments.push_back(arg);
    }
  }
  return options;
}

void NeedArguments(const Options& options, std::size_t count, const char* verb) {
  // Options are not counted, since Parse keeps them out of arguments; each verb wants an exact
  // number of file names.
  if (options.arguments.size() != count) {
    Fail(std::string(verb) + " takes " + std::to_string(count) + " file names (see --help)");
  }
}

std::string ReadWholeFile(const std::string& path) {
  // Binary mode keeps CR LF pairs and code page 850 bytes unchanged for the parsers.
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed, so this one test reports an unwritable path as well as
  // a failed write.
  if (!out.flush()) Fail("cannot write " + path);
}

// The file's layout comes from its statistics block: Stat fetches it and ParseRecordSpec decodes
// it into the record length, the key segments and the creation specification.
RecordSpec SpecOf(RecordClient& file) {
  std::string statistics;
  Check(file.Stat(statistics), "cannot read the file's statistics");
  RecordSpec spec;
  Check(ParseRecordSpec(statistics, spec), "the file's statistics are damaged");
  return spec;
}

// The storage ZEKROOT's Orvo.ini names; SQLite files without ZEKROOT.
StorageSettings& InstallationSettings() {
  // Default-constructed with an empty server, which makes OnServer false for every name; main
  // replaces it from ZEKROOT before any verb that uses record files.
  static StorageSettings settings;
  return settings;
}

constexpr std::string_view kFilePrefix = "file:";

bool OnServer(const std::string& name) {
  // Once the installation names a server, every name without the file: prefix is taken as a path
  // under ZEKROOT naming a table.
  return !name.starts_with(kFilePrefix) && !InstallationSettings().server.empty();
}

// Makes the storage of a record file named on the command line the current
// one and returns its path: "file:PATH" is always an SQLite file.  A file
// on the server must lie under the installation's root, which names its
// table.
std::string UseStorageOf(const std::string& name) {
  if (name.starts_with(kFilePrefix)) {
    // Empty settings select SQLite; the prefix is stripped, so "file:data/x.dat" opens data/x.dat.
    SetStorageSettings(StorageSettings{});
    return name.substr(kFilePrefix.size());
  }
  // The storage settings are process-wide, so this has to run just before the open or create it
  // serves; a later call for another name switches the storage again.
  SetStorageSettings(InstallationSettings());
  std::string table;
  if (OnServer(name) && ServerStorage::TableName(InstallationSettings(), name, table) != 0) {
    Fail(name + " is not a file under the installation's root ZEKROOT=" +
         InstallationSettings().rootDir + ", which names its table on the server (file:" + name +
         " names an SQLite file)");
  }
  return name;
}

// Where a record file named on the command line is: the SQLite file, or the
// table in its schema on the installation's server.
std::string Where(const std::string& name) {
  if (!OnServer(name)) {
    // Without a server, "file:x" and "x" give the same NormalPath text, which Copy relies on to
    // see them as one file.
    const std::string path = name.starts_with(kFilePrefix) ? name.substr(kFilePrefix.size()) : name;
    return "the SQLite file " + NormalPath(path);
  }
  std::string table;
  ServerStorage::TableName(InstallationSettings(), name, table);
  return "the table \"" + table + "\" in the schema \"" + InstallationSettings().schema +
         "\" on the server " + ServerDescription(InstallationSettings().server);
}

// A create that failed; one refused for want of its schema says how to make
// the schema.
void CheckCreated(int status, const std::string& name) {
  // A create on the server that ends in kStatusFileNotFound is taken as a missing schema; when
  // --create-schema was given the hint would not help, so the plain message follows.
  if (status == kStatusFileNotFound && OnServer(name) && !InstallationSettings().createSchema) {
    Fail("cannot create " + Where(name) + ": " + StorageFailureText() +
         " (check Esquema in Orvo.ini; --create-schema makes the schema)");
  }
  Check(status, "cannot create " + Where(name));
}

// A transfer's failure to add records (to the copy toName), told by the
// step it stopped at.
void CheckAdded(int status, const TransferStop& stop, const std::string& toName = "") {
  // Check returns on status 0, so a successful transfer passes all three tests; on failure the
  // test matching the step throws, and any step other than kBegin and kAdd is reported as the
  // finish.
  if (stop.step == TransferStop::Step::kBegin) Check(status, "cannot start adding records");
  if (stop.step == TransferStop::Step::kAdd) {
    // stop.record counts from 0, so the first record is reported as record 1.
    Check(status, "cannot add record " + std::to_string(stop.record + 1) +
                      (toName.empty() ? "" : " to " + toName));
  }
  Check(status, "cannot finish adding records");
}

void OpenFile(RecordClient& file, const std::string& name, int mode = kOpenNormal) {
  const int status = file.Open(UseStorageOf(name), mode);
  // A missing file gets a hint naming the create command; every other failure goes through Check.
  if (status == kStatusFileNotFound) {
    Fail("cannot open " + name + ": file not found (make it with recutil create " + name +
         " DICTIONARY)");
  }
  Check(status, "cannot open " + name);
}

// ---- create ---------------------------------------------------------------

int Create(const Options& options) {
  NeedArguments(options, 2, "create");
  // A dictionary is a 2-byte length, then that many bytes of creation specification; any bytes
  // past that length are ignored.
  std::string dictionary = ReadWholeFile(options.arguments[1]);
  if (dictionary.size() < 2) Fail(options.arguments[1] + " is not a dictionary: too short");
  std::size_t length = static_cast<std::size_t>(ReadLe16(dictionary, 0));
  // Example: a 70-byte dictionary whose length field says 64 passes bytes 2 to 65 to Create, while
  // one whose field says 80 fails here.
  if (dictionary.size() < 2 + length) {
    Fail(options.arguments[1] + " is shorter than its length field says");
  }
  // UseStorageOf runs as an argument, so the storage is switched before Create is called.
  CheckCreated(RecordClient::Create(UseStorageOf(options.arguments[0]), dictionary.substr(2, length)),
               options.arguments[0]);
  std::cout << "recutil: created " << Where(options.arguments[0]) << "\n";
  return 0;
}

// ---- load -------------------------------------------------------------------

// The records of a sequential file: length, comma, bytes, CR LF.
std::vector<std::string> SequentialRecords(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t at = 0;
  // Records are delimited by their length, so their bytes may hold commas and CR LF; parsing
  // resumes just after each CR LF, and empty input gives no records.
  while (at < bytes.size()) {
    std::size_t comma = bytes.find(',', at);
    // With no comma left, at most 12 characters go to Number and into its error message.
    std::string number = bytes.substr(at, comma == std::string::npos ? 12 : comma - at);
    long length = Number(number, "record " + std::to_string(records.size() + 1) + "'s length");
    // Example: "5,ABCDE\r\n" has its comma at 1, needs 1 + 1 + 5 + 2 = 9 bytes, finds CR LF at 7,
    // yields "ABCDE" and moves on to 9.
    if (comma == std::string::npos || comma + 1 + length + 2 > bytes.size() ||
        bytes.compare(comma + 1 + length, 2, "\r\n") != 0) {
      Fail("record " + std::to_string(records.size() + 1) + " is cut short or lacks its CR LF");
    }
    records.push_back(bytes.substr(comma + 1, length));
    at = comma + 1 + length + 2;
  }
  return records;
}

// One record's line of a CSV text, split into fields.
struct CsvRow {
  int line = 0;  // where the row starts, from 1
  std::vector<std::string> fields;
};

// Splits a CSV text into rows at line ends (CR LF or LF) and into fields at
// commas; between quotes, commas and line ends belong to the field and ""
// stands for one quote.  Empty lines are skipped.
std::vector<CsvRow> CsvRows(const std::string& text) {
  std::vector<CsvRow> rows;
  // Each row starts with one empty field, so a line without commas is a single field.
  CsvRow row{1, {""}};
  bool quoted = false;
  // seenQuote keeps a row that is only "" (one empty field, as CsvLine writes a blank record) from
  // being dropped as an empty line.
  bool seenQuote = false;
  int line = 1;
  auto endRow = [&] {
    if (row.fields.size() > 1 || !row.fields[0].empty() || seenQuote) rows.push_back(row);
    // The line count has already passed this line end, so the new row is numbered from the next
    // line.
    row = CsvRow{line, {""}};
    seenQuote = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // Lines are counted before anything else, so a line end inside quotes also counts and later
    // rows keep their true line numbers.
    if (ch == '\n') ++line;
    // Inside quotes a doubled quote adds one quote and skips the second; elsewhere a quote only
    // toggles quoting, so a"b" reads as ab.
    if (quoted && ch == '"' && next == '"') {
      row.fields.back() += '"';
      ++i;
    } else if (ch == '"') {
      quoted = !quoted;
      seenQuote = true;
    } else if (quoted) {
      row.fields.back() += ch;
    } else if (ch == ',') {
      row.fields.emplace_back();
    } else if (ch == '\n') {
      endRow();
    } else if (ch != '\r' || next != '\n') {
      row.fields.back() += ch;
    }
  }
  // row.line is the line where the unclosed row began.
  if (quoted) Fail("line " + std::to_string(row.line) + ": a quote is not closed");
  // The last row needs no final line end.
  endRow();
  return rows;
}

// The CSV fields when no widths are given: the record cut at every start and
// end of a key segment, so that each key's parts are fields of their own
// (the expense concepts file gives 2,25).  A record that no key covers is one
// field.
std::vector<int> DictionaryWidths(const RecordSpec& spec) {
  // The 1-based segment positions become 0-based cuts clamped into the record, and the set sorts
  // them and drops duplicates. Example: record length 30 with segments at 1 (length 2) and at 3
  // (length 25) gives cuts 0, 2, 27, 30 and widths 2, 25, 3.
  std::set<int> cuts{0, spec.recordLength};
  for (const KeySpec& key : spec.keys) {
    for (const KeySegment& segment : key.segments) {
      cuts.insert(std::clamp(segment.position - 1, 0, spec.recordLength));
      cuts.insert(std::clamp(segment.position - 1 + segment.length, 0, spec.recordLength));
    }
  }
  std::vector<int> widths;
  // Each width is the gap between neighbouring cuts; since 0 and the record length are both cuts,
  // the widths sum to the record length.
  for (auto cut = std::next(cuts.begin()); cut != cuts.end(); ++cut) {
    widths.push_back(*cut - *std::prev(cut));
  }
  return widths;
}

// The CSV field widths: as given, or from the dictionary.  They must cover
// the record exactly, so that no byte is dropped or invented.
std::vector<int> CsvWidths(const Options& options, const RecordSpec& spec) {
  if (options.widths.empty()) return DictionaryWidths(spec);
  long total = 0;
  for (int width : options.widths) total += width;
  // Example: 2,25 is accepted only for a 27-byte record.
  if (total != spec.recordLength) {
    Fail("the CSV widths add up to " + std::to_string(total) + ", the record length is " +
         std::to_string(spec.recordLength));
  }
  return options.widths;
}

std::vector<std::string> CsvRecords(const std::string& bytes, const Options& options,
                                    const RecordSpec& spec) {
  const std::vector<int> widths = CsvWidths(options, spec);
  std::vector<std::string> records;
  // With --utf8 the whole text is converted to code page 850 before splitting, so widths and field
  // lengths count bytes of the converted text.
  for (const CsvRow& row : CsvRows(options.utf8 ? Utf8ToCp850(bytes) : bytes)) {
    const std::string where = "line " + std::to_string(row.line);
    if (row.fields.size() != widths.size()) {
      Fail(where + " has " + std::to_string(row.fields.size()) + " fields, not " +
           std::to_string(widths.size()));
    }
    std::string record;
    for (std::size_t f = 0; f < widths.size(); ++f) {
      const std::string& field = row.fields[f];
      // A field longer than its width fails rather than being cut.
      if (static_cast<int>(field.size()) > widths[f]) {
        Fail(where + ": field " + std::to_string(f + 1) + " is longer than " +
             std::to_string(widths[f]) + " characters");
      }
      // Padding with trailing spaces: fields "01" and "Rent" with widths 2,25 become "01", "Rent"
      // and 21 spaces.
      record += field + std::string(widths[f] - field.size(), ' ');
    }
    records.push_back(record);
  }
  return records;
}

int Load(const Options& options) {
  NeedArguments(options, 2, "load");
  RecordClient file;
  OpenFile(file, options.arguments[0]);
  // The spec is read before the input, so the record length is known for the check below.
  RecordSpec spec = SpecOf(file);
  std::string input = ReadWholeFile(options.arguments[1]);
  std::vector<std::string> records =
      options.csv ? CsvRecords(input, options, spec) : SequentialRecords(input);
  // Every record is checked before any is added, so a wrong length leaves the file unchanged.
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (static_cast<int>(records[r].size()) != spec.recordLength) {
      Fail("record " + std::to_string(r + 1) + " has " + std::to_string(records[r].size()) +
           " bytes, the record length is " + std::to_string(spec.recordLength));
    }
  }
  // One transaction: the file gets every record or, on an error, none.
  TransferStop stop;
  CheckAdded(AddRecords(file, records, stop), stop);
  std::cout << "recutil: added " << records.size() << " records to " << options.arguments[0]
            << "\n";
  return 0;
}

// ---- save -------------------------------------------------------------------

std::string CsvLine(const std::string& record, const std::vector<int>& widths) {
  std::string line;
  std::size_t at = 0;
  for (std::size_t f = 0; f < widths.size(); ++f) {
    // The start is capped at the record size, so a record shorter than the widths gives empty
    // fields instead of an exception.
    std::string field = record.substr(std::min(at, record.size()), widths[f]);
    at += widths[f];
    // Trailing spaces go, and load pads them back; for an all-blank field npos + 1 wraps to 0 and
    // the field becomes empty.
    field.erase(field.find_last_not_of(' ') + 1);
    // A field holding a comma, quote, CR or LF is quoted with its quotes doubled, which CsvRows
    // reads back; leading spaces are kept.
    if (field.find_first_of(",\"\r\n") != std::string::npos) {
      std::string quoted = "\"";
      for (char ch : field) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      field = quoted + "\"";
    }
    line += (f ? "," : "") + field;
  }
  // A record of blanks in one field is written "", not as an empty line,
  // which load skips.
  if (line.empty()) line = "\"\"";
  return line + "\r\n";
}

int Save(const Options& options) {
  NeedArguments(options, 2, "save");
  RecordClient file;
  OpenFile(file, options.arguments[0]);
  RecordSpec spec = SpecOf(file);
  // Widths are settled before reading, so a bad width list fails before any record is read.
  const std::vector<int> widths = options.csv ? CsvWidths(options, spec) : std::vector<int>{};
  std::string output;
  std::string record;
  int status = file.Get(kOpGetFirst, 0, record);
  long count = 0;
  // Records come in key 0 order; count rises in the same step as each get-next, so it equals the
  // records handled when the loop stops, and an empty file gives 0.
  for (; status == 0; status = file.Get(kOpGetNext, 0, record), ++count) {
    if (!options.csv) {
      // Each record is written with its own size, which is the form SequentialRecords parses.
      output += std::to_string(record.size()) + "," + record + "\r\n";
    } else {
      std::string line = CsvLine(record, widths);
      output += options.utf8 ? Cp850ToUtf8(line) : line;
    }
  }
  // Only end of file ends the read cleanly; any other status fails here, and since the output is
  // written only after the loop, OUTPUT is not touched.
  if (status != kStatusEndOfFile) {
    Check(status, "cannot read " + options.arguments[0] + " after " + std::to_string(count) +
                      " records; " + options.arguments[1] + " was not written");
  }
  WriteWholeFile(options.arguments[1], output);
  std::cout << "recutil: saved " << count << " records to " << options.arguments[1] << "\n";
  return 0;
}

// ---- copy -------------------------------------------------------------------

// Every record of from in key 0 order; a file that cannot be read to its end
// is an error, so that nothing is made from part of it.
int Copy(const Options& options) {
  NeedArguments(options, 2, "copy");
  const std::string& fromName = options.arguments[0];
  const std::string& toName = options.arguments[1];
  UseStorageOf(toName);  // a name the installation cannot have is refused first
  // Comparing the descriptions catches one file named twice, including file:x against x when no
  // server is set.
  if (Where(fromName) == Where(toName)) Fail("copy needs two different files");
  RecordClient from;
  OpenFile(from, fromName);
  // The spec supplies the creation specification that TO is made from, so TO gets FROM's layout.
  RecordSpec spec = SpecOf(from);
  // Read whole before the copy is made: a file that stops early (damage, a
  // lost connection) leaves an existing copy as it was.
  std::vector<std::string> records;
  TransferStop stop;
  const int read = ReadEveryRecord(from, records, stop);
  Check(read, "cannot read " + fromName + " after " + std::to_string(stop.record) +
                  " records; nothing was copied");
  // UseStorageOf(toName) switches to TO's storage only now, after FROM was read entirely under its
  // own.
  const int status = CopyRecords(records, spec.creation, UseStorageOf(toName), options.replace, stop);
  // stop.step tells the stage that stopped: creating TO, opening it, or adding records; status 0
  // passes every test below.
  if (stop.step == TransferStop::Step::kCreate) {
    if (status == kStatusFileExists) Fail(Where(toName) + " exists (--replace replaces it)");
    CheckCreated(status, toName);
  }
  if (stop.step == TransferStop::Step::kOpen) Check(status, "cannot open " + toName);
  CheckAdded(status, stop, toName);
  std::cout << "recutil: copied " << records.size() << " records from " << Where(fromName) << " to "
            << Where(toName) << "\n";
  return 0;
}

// ---- delete -----------------------------------------------------------------

int Delete(const Options& options) {
  NeedArguments(options, 1, "delete");
  if (options.position == 0) Fail("delete needs --position N");
  RecordClient file;
  OpenFile(file, options.arguments[0]);
  std::string record;
  const std::string what = "record " + std::to_string(options.position);
  // Delete takes no position, so the record at that position is fetched first; if the fetch fails,
  // nothing is deleted.
  Check(file.GetDirect(static_cast<std::uint32_t>(options.position), 0, record, true),
        "cannot read " + what);
  Check(file.Delete(), "cannot delete " + what);
  std::cout << "recutil: deleted " << what << " of " << options.arguments[0] << "\n";
  return 0;
}

// ---- stat -------------------------------------------------------------------

std::string FlagNames(int flags) {
  std::string names;
  if (flags & kSegmentDuplicates) names += " duplicates";
  if (flags & kSegmentBinary) names += " binary";
  if (flags & kSegmentAlternate) names += " alternate-collating";
  return names.empty() ? " string" : names;
}

int Stat(const Options& options) {
  NeedArguments(options, 1, "stat");
  RecordClient file;
  OpenFile(file, options.arguments[0]);
  std::string statistics;
  // Parsed here rather than through SpecOf because the raw block is needed too, for the record
  // count.
  Check(file.Stat(statistics), "cannot read the file's statistics");
  RecordSpec spec;
  Check(ParseRecordSpec(statistics, spec), "the file's statistics are damaged");
  unsigned long records = 0;
  // The count is the four bytes at offsets 6 to 9, lowest first: bytes 10 27 00 00 (hex) give
  // 0x2710 = 10000.
  for (int i = 3; i >= 0; --i) records = (records << 8) | static_cast<unsigned char>(statistics[6 + i]);
  std::cout << "file: " << options.arguments[0] << "\n"
            << "record length: " << spec.recordLength << "\n"
            << "records: " << records << "\n"
            << "keys: " << spec.keys.size() << "\n";
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    const KeySpec& key = spec.keys[k];
    std::cout << "  key " << k << ": length " << key.length
              << (key.duplicates ? ", duplicates allowed" : ", unique") << "\n";
    for (const KeySegment& segment : key.segments) {
      std::cout << "    segment at " << segment.position << ", length " << segment.length << ","
                << FlagNames(segment.flags & ~kSegmentContinues) << "\n";
    }
  }
  if (!spec.collatingTable.empty()) {
    // Shows eight bytes starting one byte into the final kCollatingSequenceLength bytes of the
    // creation specification, converted from code page 850.
    std::size_t at = spec.creation.size() - kCollatingSequenceLength + 1;
    std::cout << "alternate collating sequence: " << Cp850ToUtf8(spec.creation.substr(at, 8)) << "\n";
  }
  return 0;
}

// ---- lock -------------------------------------------------------------------

int Lock(const Options& options) {
  NeedArguments(options, 1, "lock");
  // Exactly one of --file and --position must be given; both, or neither, make the two sides
  // equal.
  if (options.wholeFile == (options.position != 0)) Fail("lock needs --position N or --file");
  if (options.hold < 0) Fail("lock needs --hold SECONDS");
  RecordClient file;
  std::string what;
  if (options.wholeFile) {
    // The whole-file case opens exclusively; the record case fetches the record at that position
    // and reports a failed fetch as a failure to lock.
    OpenFile(file, options.arguments[0], kOpenExclusive);
    what = "the file lock";
  } else {
    OpenFile(file, options.arguments[0]);
    std::string record;
    Check(file.GetDirect(static_cast<std::uint32_t>(options.position), 0, record, true),
          "cannot lock record " + std::to_string(options.position));
    what = "the lock of record " + std::to_string(options.position);
  }
  std::cout << "recutil: holding " << what << " of " << options.arguments[0] << " for "
            << options.hold << " seconds" << std::endl;
  // Nothing is released during the sleep; the function then returns and the process exits.
  std::this_thread::sleep_for(std::chrono::seconds(options.hold));
  return 0;
}

// ---- check-installation -----------------------------------------------------

// Each unsafe place with the command that mends it, then a summary line;
// status 1 when anything is unsafe.
int CheckInstallationOf(const Options& options) {
  if (options.arguments.empty() || options.arguments.size() > 2) {
    Fail("check-installation takes the installation's root and, if wanted, its program directory");
  }
  const std::string& root = options.arguments[0];
  const std::string programDir = options.arguments.size() == 2 ? options.arguments[1] : "";
  std::vector<UnsafePlace> found;
  // A non-zero result is a system error number shown through strerror; unsafe places are not
  // errors and come back in found.
  if (const int error = CheckInstallation(root, programDir, found); error != 0) {
    Fail("cannot look at the installation " + root + ": " + std::strerror(error));
  }
  for (const UnsafePlace& place : found) {
    std::cout << "unsafe: " << place.path << ": " << place.problem << "\n  mend: " << place.remedy
              << "\n";
  }
  if (found.empty()) {
    std::cout << "recutil: nothing unsafe found in the installation " << root << std::endl;
    return 0;
  }
  std::cout << "recutil: " << found.size() << (found.size() == 1 ? " unsafe place" : " unsafe places")
            << " in the installation " << root << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  // Help is answered before parsing, so it works whatever else is on the line.
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::cout << kUsage;
    return 0;
  }
  try {
    Options options = Parse(argc, argv);
    // check-installation runs before ZEKROOT is read, so it needs no storage settings.
    if (verb == "check-installation") return CheckInstallationOf(options);
    // An empty ZEKROOT counts as unset and leaves SQLite files.
    if (const char* root = std::getenv("ZEKROOT"); root != nullptr && *root != '\0') {
      InstallationSettings() = InstallationStorage(root);
    }
    // Stored in the shared settings so that a create on the server, and CheckCreated, see
    // --create-schema.
    InstallationSettings().createSchema = options.createSchema;
    if (verb == "create") return Create(options);
    if (verb == "load") return Load(options);
    if (verb == "save") return Save(options);
    if (verb == "copy") return Copy(options);
    if (verb == "delete") return Delete(options);
    if (verb == "stat") return Stat(options);
    if (verb == "lock") return Lock(options);
    // Only an unknown or missing verb gives status 2; command-line errors found by Parse are
    // Failures and give 1.
    std::cerr << (verb.empty() ? "recutil: no verb given\n" : "recutil: unknown verb " + verb + "\n")
              << kUsage;
    return 2;
  } catch (const Failure& failure) {
    std::cerr << "recutil: " << failure.message << "\n";
    return 1;
  }
}
