// The spool's PDF as its readers see it, through poppler's tools: sheets,
// size, the embedded font, and the text that pdftotext gives back, which
// must be the text rendition's lines page for page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "support/test_host.h"

namespace {

std::string SpoolProgram() {
  const char* dir = std::getenv("EXPCODES_BINARY_DIR");
  return std::string(dir ? dir : EXPCODES_BINARY_DIR) + "/vuzovara";
}

// A page's lines without trailing blanks, and without the blank lines at
// its end (which a PDF does not keep).
using PageLines = std::vector<std::string>;

std::vector<PageLines> SplitPages(const std::string& text, std::size_t linesPerPage) {
  std::vector<PageLines> pages;
  std::istringstream in(text);
  std::size_t row = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t formFeed = line.find('\f');
    if (linesPerPage == 0 ? formFeed != std::string::npos || pages.empty()
                          : row++ % linesPerPage == 0)
      pages.emplace_back();
    if (formFeed != std::string::npos) line.erase(0, formFeed + 1);
    line.erase(line.find_last_not_of(' ') + 1);
    pages.back().push_back(line);
  }
  for (PageLines& page : pages)
    while (!page.empty() && page.back().empty()) page.pop_back();
  if (linesPerPage == 0 && !pages.empty() && pages.back().empty())
    pages.pop_back();  // after the last \f
  return pages;
}

class SpoolPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileExists(SpoolProgram())) << "build the vuzovara target first";
    if (std::system("command -v pdfinfo pdffonts pdftotext >/dev/null") != 0)
      GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    std::filesystem::create_directories(dir_.File("root"));
    WriteFileBytes(dir_.File("root/Orvo.ini"), "");
  }

  // Runs a shell command; its output.
  std::string Run(const std::string& command) {
    const std::string out = dir_.File("out");
    EXPECT_EQ(std::system((command + " >" + out + " 2>&1").c_str()), 0) << command;
    return ReadFileBytes(out);
  }

  // Renders the print file (its DEVICE line replaced) with the spool.
  std::string Spool(std::string printFile, const std::string& device) {
    printFile.replace(0, printFile.find('\r'), "DEVICE" + device);
    WriteFileBytes(dir_.File("vuzovara.tmp"), printFile);
    Run("ZEKTMP=" + dir_.path() + "/ ZEKROOT=" + dir_.File("root/") + " " + SpoolProgram());
    return device == "PDF" ? dir_.File("vuzovara.pdf") : ReadFileBytes(dir_.File("vuzovara.txt"));
  }

  // pdfinfo's value for the key ("Pages", "Page size").
  std::string Info(const std::string& pdf, const std::string& key) {
    std::istringstream info(Run("pdfinfo " + pdf));
    for (std::string line; std::getline(info, line);)
      if (line.rfind(key + ":", 0) == 0)
        return line.substr(line.find_first_not_of(' ', key.size() + 1));
    return "";
  }

  // The PDF's text as pdftotext lays it out: with -layout, as a reader
  // would take it; or, with fixedPitch, at the columns where each glyph
  // stands (the pitch found from the width of the first word, which must
  // stand at column 1), less the left margin.
  std::vector<PageLines> PdfText(const std::string& pdf, bool fixedPitch) {
    if (!fixedPitch) return SplitPages(Run("pdftotext -layout " + pdf + " -"), 0);
    const std::string box = Run("pdftotext -bbox " + pdf + " -");
    const std::size_t word = box.find("<word ");
    EXPECT_NE(word, std::string::npos) << box;
    auto number = [&](const char* name) {
      return std::stod(box.substr(box.find(name, word) + std::string(name).size() + 2));
    };
    const std::size_t text = box.find('>', word) + 1;
    const std::string first = box.substr(text, box.find('<', text) - text);
    std::size_t glyphs = 0;
    for (unsigned char c : first) glyphs += (c & 0xC0) != 0x80;
    const double advance = (number("xMax") - number("xMin")) / glyphs;
    const std::size_t margin = static_cast<std::size_t>(number("xMin") / advance + 0.5);
    std::vector<PageLines> pages =
        SplitPages(Run("pdftotext -fixed " + std::to_string(advance) + " " + pdf + " -"), 0);
    for (PageLines& page : pages)
      for (std::string& line : page) line.erase(0, std::min(margin, line.size()));
    return pages;
  }

  void ExpectPdfGivesTheText(const std::string& printFile, const std::string& name,
                             bool fixedPitch = false) {
    SCOPED_TRACE(name);
    const std::string text = Spool(printFile, "TEXT");
    const std::string pdf = Spool(printFile, "PDF");
    const std::vector<PageLines> textPages = SplitPages(text, 66);
    EXPECT_EQ(Info(pdf, "Pages"), std::to_string(std::max<std::size_t>(textPages.size(), 1)));
    EXPECT_EQ(Info(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
    if (textPages.empty()) return;  // one blank sheet: no font, no text
    const std::string fonts = Run("pdffonts " + pdf);
    EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts;  // embedded, subset, unicode
    const std::vector<PageLines> pdfPages = PdfText(pdf, fixedPitch);
    ASSERT_EQ(pdfPages.size(), textPages.size());
    for (std::size_t i = 0; i < textPages.size(); ++i)
      EXPECT_EQ(pdfPages[i], textPages[i]) << "page " << i + 1;
  }

  TempDir dir_;
};

TEST_F(SpoolPdfTest, TheListingsPdfGivesBackItsTextPages) {
  const std::string golden = std::string(EXPCODES_SOURCE_DIR) + "/tests/printing/golden/";
  for (const char* name : {"listing_0_CAT.tmp", "listing_1_SPA.tmp", "listing_4_CAT.tmp",
                           "listing_166_CAT.tmp", "listing_166_SPA.tmp"})
    ExpectPdfGivesTheText(ReadFileBytes(golden + name), name);
}

// Code page 850's letters, box drawing and the suite's euro sign come out as
// their glyphs; the alignment modes place texts as on the text pages; the
// control text is ignored.
TEST_F(SpoolPdfTest, GlyphsAndAlignmentAsOnTheTextPages) {
  ExpectPdfGivesTheText(
      "DEVICE\r\nPAGE 10 \r\n*@e\r\n"
      " 1 ,\xC9\xCD\xCD\xCB\xCD\xCD\xBB \x80\x87\xA4\x82 \xD5 100, 1 \r\n"
      " 1 ,\xBA\xB0\xB1\xB2\xBA\xDB\xDB\xBA, 1 \r\n"
      "JUSD\r\n 10 ,dreta, 1 \r\nJUSC\r\n 1 ,mig, 1 \r\nJUSA\r\n 60 ,tres paraules soltes, 1 \r\n",
      "glyphs", true);
  const std::string text = Spool(ReadFileBytes(dir_.File("vuzovara.tmp")), "TEXT");
  EXPECT_EQ(text.substr(0, text.find('\n')), "╔══╦══╗ Ççñé € 100");
}

TEST_F(SpoolPdfTest, LetterPaperByConfiguration) {
  WriteFileBytes(dir_.File("root/Orvo.ini"), "[Impressio]\r\nPaper=Letter\r\n");
  const std::string pdf = Spool("DEVICE\r\nPAGE 66 \r\n 1 ,x, 1 \r\n", "PDF");
  EXPECT_EQ(Info(pdf, "Page size"), "612 x 792 pts (letter)");
}

}  // namespace
