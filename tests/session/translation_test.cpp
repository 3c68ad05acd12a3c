#include "session/language_file.h"
#include "session/translation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "session/program.h"
#include "session/session.h"
#include "support/language_entries.h"
#include "support/program_state.h"
#include "support/test_host.h"

namespace {

// Every case is read with and without the processor's 32-byte compares.
class TranslationTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    languageFileWideCompares = GetParam();
    session.rootDir = root_.suiteDir();
    programName = "EXPCODES";
    std::filesystem::create_directory(root_.File("LOCALE"));
  }

  // Each key of the file translates as the plain reading of its texts has it.
  void ExpectPlainReading(const std::string& file) {
    dictionaryName = "PLAIN" + std::to_string(++files_);
    WriteFileBytes(root_.File("LOCALE/" + dictionaryName + ".LNG"), file);
    for (const auto& [key, texts] : PlainLanguageEntries(file, file.size())) {
      ASSERT_EQ(In("GLG", key), texts[0]) << testing::PrintToString(key);
      ASSERT_EQ(In("OCI", key), texts[1]) << testing::PrintToString(key);
      ASSERT_EQ(In("SPA", key), texts[2]) << testing::PrintToString(key);
    }
  }

  std::string LanguageFile() const { return root_.File("LOCALE/EXPCODES.LNG"); }
  std::string In(const std::string& language, const std::string& text) {
    session.language = language;
    return Translate(text);
  }

  ScopedProgramState programState_;
  TempDir root_;
  int files_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Readings, TranslationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WideCompares" : "AnyProcessor";
                         });

// Key, Galician, Occitan, Spanish.
const char kLanguageFile[] =
    "PÀGINA ,PÁXINA ,PAGINA ,PÁGINA \r\n"
    "\"Codi, nom\",\"Código, nome\",\"Còdi, nom\",\"Código, nombre\"\r\n"
    "Data\t,Data,Data,Fecha\r\n"
    "Buit,Baleiro,Void,\r\n"
    "Dues\r\n"
    "  Dúas,Doas,\"Dos\r\nlíneas\"\r\n"
    "PÀGINA ,segona,segona,segunda\r\n"
    "Nom,Nome,Nom,Nombre\r\n";

TEST_P(TranslationTest, LooksUpEachLanguage) {
  WriteFileBytes(LanguageFile(), kLanguageFile);
  struct Case {
    const char* language;
    const char* text;
    const char* expected;
  } cases[] = {
      {"SPA", "PÀGINA ", "PÁGINA "},  // first entry of a key wins
      {"GLG", "PÀGINA ", "PÁXINA "},
      {"OCI", "PÀGINA ", "PAGINA "},
      {"SPA", "Codi, nom", "Código, nombre"},  // quoted texts hold commas
      {"SPA", "Data", "Fecha"},                // tabs in unquoted texts are dropped
      {"SPA", "Buit", ""},                     // an empty translation is empty
      {"GLG", "Buit", "Baleiro"},
      {"SPA", "Dues", "Dos\r\nlíneas"},  // quoted texts run over line ends
      {"GLG", "Dues", "Dúas"},           // an entry over two lines, spaces skipped
      {"SPA", "Nom", "Nombre"},
      {"SPA", "nom", "nom"},    // case counts
      {"SPA", "Nom ", "Nom "},  // so do trailing spaces
      {"SPA", "PÀGINA", "PÀGINA"},
      {"SPA", "Absent", "Absent"},
      {"   ", "Nom", "Nom"},         // an unknown language leaves texts as they are
      {"SPANISH", "Nom", "Nombre"},  // only three characters count
      {"CATALÀ", "Nom", "Nom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(In(c.language, c.text), c.expected) << c.language << " " << c.text;
  }
  EXPECT_EQ(dictionaryName, "EXPCODES");
}

TEST_P(TranslationTest, EntryWithThreeTextsShiftsLaterKeys) {
  // Read as entries of four texts: [Un Un Un Dos] [Dous Dos Dos Tres]
  // [Tres Tres Tres, Spanish missing].
  WriteFileBytes(LanguageFile(),
                 "Un,Un,Un\r\n"
                 "Dos,Dous,Dos,Dos\r\n"
                 "Tres,Tres,Tres,Tres\r\n");
  EXPECT_EQ(In("SPA", "Un"), "Dos");
  EXPECT_EQ(In("SPA", "Dos"), "Dos");
  EXPECT_EQ(In("SPA", "Dous"), "Tres");
  EXPECT_EQ(In("SPA", "Tres"), "");
  EXPECT_EQ(In("GLG", "Tres"), "Tres");
}

TEST_P(TranslationTest, KeyWithoutTranslationsAtTheEndIsNoMatch) {
  struct Case {
    const char* file;
    const char* text;
    const char* expected;
  } cases[] = {
      {"A,a,a,á\r\nB", "B", "B"},
      {"A,a,a,á\r\nB\r\n", "B", "B"},
      {"A,a,a,á\r\nB,b,b", "B", ""},       // Spanish missing: empty
      {"A,a,a,á", "A", "á"},               // last line without its line end
      {"A,a,a,á\nB,b,b,bb\n", "B", "bb"},  // lines ending in LF alone
      {"A,a,a,á\r\n\x1a"
       "B,b,b,bb\r\n",
       "B", "B"},  // code 26 ends the file
      {"", "A", "A"},
      {"\"A\",\"a\",\"a\",\"á\"", "A", "á"},  // quoted, no line end at the end
      {"\"A\",\"a\",\"a\",\"á\"\r\n\"B\"", "B", "B"},
      {"\"A\" ,\t\"a\",\"a\"\t,\"á\"\r\n", "A", "á"},  // blanks around quoted texts
      {"\"A\",\"a\",\"a\",\"á\x1a\",\"B\",b,b,bb", "A", "á"},  // code 26 inside quotes
      {"\"A\",\"a\",\"a\",\"á\x1a\",\"B\",b,b,bb", "B", "B"},
  };
  int number = 0;
  for (const Case& c : cases) {
    dictionaryName = "CASE" + std::to_string(++number);
    WriteFileBytes(root_.File("LOCALE/" + dictionaryName + ".LNG"), c.file);
    EXPECT_EQ(In("SPA", c.text), c.expected) << testing::PrintToString(std::string(c.file));
  }
}

// Texts whose bytes read otherwise than they stand, as keys and as
// translations, among many entries: each key finds its first entry.
TEST_P(TranslationTest, EveryKeyOfALargeFileFindsItsFirstEntry) {
  constexpr int kEntries = 20000;
  std::string file;
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    if (i % 3 == 0) {
      file += "Clau\t" + n + ",g" + n + ",o" + n + ",e\t" + n + "\n";  // tabs dropped
    } else if (i % 3 == 1) {
      file += "\"Clau\n" + n + "\",g" + n + ",o" + n + ",\"e\r" + n + "\"\r\n";  // CR LF in quotes
    } else {
      file += "\"Clau " + n + "\",\"g" + n + "\",\"o" + n + "\",\"e " + n + "\"\r\n";
    }
  }
  file += "Clau 2,segona,segona,segona\r\n";  // a later entry of a key is never read
  WriteFileBytes(LanguageFile(), file);
  for (int i = 0; i < kEntries; i += 7) {
    const std::string n = std::to_string(i);
    const std::string key = i % 3 == 0 ? "Clau" + n : i % 3 == 1 ? "Clau\r\n" + n : "Clau " + n;
    const std::string spanish = i % 3 == 0 ? "e" + n : i % 3 == 1 ? "e\r\n" + n : "e " + n;
    ASSERT_EQ(In("SPA", key), spanish) << i;
    ASSERT_EQ(In("GLG", key), "g" + n) << i;
  }
  EXPECT_EQ(In("SPA", "Clau 2"), "e 2");
  EXPECT_EQ(In("SPA", "Clau\n1"), "Clau\n1");  // the key reads with CR LF
}

// Entries of the usual form, "key","t1","t2","t3" CR LF, among others that
// only look like it, with texts of every length across the blocks in which
// the file is read.
TEST_P(TranslationTest, UsualAndOtherEntriesReadAsTheirTexts) {
  const char* const shapes[] = {
      "\"K\",\"A\",\"B\",\"C\"\r\n",      // the usual entry
      "\"K\",\"A\",\"B\",\"C\"\n",        // LF alone
      "\"K\",\"A\",\"B\",\"C\"\r",        // CR alone
      "\"K\", \"A\",\"B\",\"C\"\r\n",     // a blank after a comma
      "\"K\",\"A\",\"B\",\"C\",",         // five texts on a line
      "K,\"A\",\"B\",\"C\"\r\n",          // the key unquoted
      "\"K\",\"A\",B,\"C\"\r\n",          // a translation unquoted
      "\"K\tk\",\"A\",\"B\",\"C\"\r\n",   // a tab in the key
      "\"K\x10k\",\"A\",\"B\",\"C\"\r\n",  // another control character in the key
      "\"K\nk\",\"A\",\"B\",\"C\"\r\n",   // LF alone in the key
      "\"K\",\"A\r\na\",\"B\",\"C\"\r\n",  // a translation over two lines
      "\"K\",\"A\",\"B\tb\",\"C\"\r\n",   // a tab in a translation
      "\"K\",\"A\"\"B\",\"C\"\r\n",       // no comma between two texts
      "\"K\",\"A\",a,a\"B\",\"C\"\r\n",    // unquoted texts among the quoted
      "\"\",\"A\",\"B\",\"C\"\r\n",       // an empty key
  };
  std::string file;
  int number = 0;
  for (int length = 0; length < 70; ++length) {
    for (const std::string shape : shapes) {
      const std::string n = std::to_string(++number);
      const std::string key = "k" + n + std::string(length, 'x');
      const std::string text = std::string(length % 9, 'y') + n;
      for (const char ch : shape) file += ch == 'K' ? key : ch == 'A' ? text : std::string(1, ch);
    }
  }
  ExpectPlainReading(file);
  // Cut at every length: the entries end with the bytes.
  const std::string two = "\"Un\",\"a\",\"b\",\"c\"\r\n\"Dos\",\"d\",\"e\",\"f\"\r\n";
  for (std::size_t length = 0; length <= two.size(); ++length) ExpectPlainReading(two.substr(0, length));
}

// Ctrl+Z ends the file wherever it stands among usual entries: in a key or
// a translation, between texts or entries, near and across the blocks in
// which the file is read.  No key after it is found.
TEST_P(TranslationTest, CtrlZEndsTheFileAnywhereInUsualEntries) {
  const std::string entries =
      "\"Un\",\"a\",\"b\",\"c\"\r\n"
      "\"" + std::string(70, 'd') + "\",\"" + std::string(40, 'e') + "\",\"f\",\"" +
      std::string(66, 'g') + "\"\r\n"
      "\"Tres\",\"h\",\"" + std::string(30, 'i') + "\",\"j\"\r\n";
  const std::string keys[] = {"Un", std::string(70, 'd'), "Tres"};
  for (std::size_t at = 0; at <= entries.size(); ++at) {
    const std::string file = entries.substr(0, at) + '\x1A' + entries.substr(at);
    ExpectPlainReading(file);
    const LanguageEntries plain = PlainLanguageEntries(file, file.size());
    for (const std::string& key : keys) {
      if (!plain.contains(key)) {
        ASSERT_EQ(In("SPA", key), key) << at;
      }
    }
  }
}

TEST_P(TranslationTest, ChangedFileIsReadAgain) {
  WriteFileBytes(LanguageFile(), "Nom,Nome,Nom,Nombre\r\n");
  EXPECT_EQ(In("SPA", "Nom"), "Nombre");
  WriteFileBytes(LanguageFile(), "Nom,Nome,Nom,Cognom,Apellido\r\n");
  EXPECT_EQ(In("SPA", "Nom"), "Cognom");
  WriteFileBytes(LanguageFile(), "");
  EXPECT_EQ(In("SPA", "Nom"), "Nom");
}

TEST_P(TranslationTest, CatalanTouchesNoFile) {
  EXPECT_EQ(In("CAT", "Nom"), "Nom");
  EXPECT_FALSE(FileExists(LanguageFile()));
  EXPECT_EQ(dictionaryName, "");
}

TEST_P(TranslationTest, MissingFileIsCreatedEmpty) {
  EXPECT_EQ(In("SPA", "Nom"), "Nom");
  ASSERT_TRUE(FileExists(LanguageFile()));
  EXPECT_EQ(ReadFileBytes(LanguageFile()), "");
  // A file that appears later in the run is read.
  WriteFileBytes(LanguageFile(), "Nom,Nome,Nom,Nombre\r\n");
  EXPECT_EQ(In("SPA", "Nom"), "Nombre");
}

TEST_P(TranslationTest, MissingLocaleDirectoryLeavesTextsUnchanged) {
  std::filesystem::remove(root_.File("LOCALE"));
  EXPECT_EQ(In("SPA", "Nom"), "Nom");
  EXPECT_FALSE(FileExists(root_.File("LOCALE")));
}

TEST_P(TranslationTest, LanguageFileIsFoundWithoutRegardToCase) {
  WriteFileBytes(root_.File("LOCALE/expcodes.lng"), "Nom,Nome,Nom,Nombre\r\n");
  EXPECT_EQ(In("SPA", "Nom"), "Nombre");
  EXPECT_FALSE(FileExists(LanguageFile()));
}

// Loading tells why a language file that is there cannot be read, naming
// it; its texts then stay in Catalan.  A missing file or a Catalan session
// is no error.
TEST_P(TranslationTest, LoadTellsWhyAFileThatIsThereCannotBeRead) {
  const struct {
    const char* row;
    const char* language;
    void (*make)(const std::string& path);
    int code;
  } cases[] = {
      {"missing: made empty", "SPA", [](const std::string&) {}, 0},
      {"a directory, in Catalan: not looked at", "CAT",
       [](const std::string& path) { std::filesystem::create_directory(path); }, 0},
      {"a directory", "SPA",
       [](const std::string& path) { std::filesystem::create_directory(path); }, EISDIR},
      {"a FIFO", "SPA", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); },
       kRefusedNotRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    dictionaryName = std::string("LOAD") + std::to_string(++files_);
    const std::string path = root_.File("LOCALE/" + dictionaryName + ".LNG");
    c.make(path);
    session.language = c.language;
    const FileError error = LoadLanguageFile();
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.path, error ? path : "");
    EXPECT_EQ(Translate("Nom"), "Nom");
  }
}

// A call that fails while the file is loaded is told, and the text looked
// up meanwhile stays in Catalan, even when the file was read before.
TEST_P(TranslationTest, FailedCallsAreToldAndTranslateNothing) {
  ScopedHost host;
  session.language = "SPA";
  // Each writing differs from the one before, so that it is read afresh.
  int writings = 0;
  const auto rewrite = [&] {
    WriteFileBytes(LanguageFile(), "Nom,Nome,Nom,Nombre\r\n" + std::string(++writings, ' '));
  };
  const struct {
    const char* row;
    long call;  // counted from the load: create, close, open, status, read
    int code;
  } cases[] = {
      {"opening to create it", 1, 0},
      {"opening to read it", 3, EIO},
      {"its status", 4, EIO},
      {"reading it", 5, EIO},
  };
  host.files.Watch("EXPCODES.LNG");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    rewrite();
    ASSERT_EQ(In("SPA", "Nom"), "Nombre");
    rewrite();
    host.files.FailAt(c.call, EIO);
    const FileError error = LoadLanguageFile();
    EXPECT_EQ(error.code, c.code);
    rewrite();
    host.files.FailAt(c.call, EIO);
    EXPECT_EQ(In("SPA", "Nom"), c.code == 0 ? "Nombre" : "Nom");
    EXPECT_EQ(In("SPA", "Nom"), "Nombre") << "read again once the call works";
  }
}

}  // namespace
