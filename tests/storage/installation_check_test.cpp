// The look over a shared installation on a scratch one, spoilt one way per
// case.
#include "storage/installation_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_host.h"

namespace {

// A sound shared installation: the administrator's directories and files
// written by nobody else, the record files' directory shared with the
// operators' group under the sticky bit, a program directory with the spool.
class Installation {
 public:
  // The scratch directory is resolved with canonical, so the paths Path() builds carry no links
  // and can be compared as strings with the paths the check reports; its own mode is set to 0755
  // because the last case below spoils exactly this directory.
  Installation() : top_(std::filesystem::canonical(dir_.path()).string()) {
    ::chmod(top_.c_str(), 0755);
    // Parents come before their children in the list, since mkdir makes one level at a time and
    // zek must exist before zek/FORMS.
    for (const char* sub : {"zek", "zek/FORMS", "zek/LOCALE", "zek/ddf", "zek/DADES", "bin"}) {
      ::mkdir(Path(sub).c_str(), 0755);
    }
    // Each file is written and then given its mode with chmod, so the modes the check sees do not
    // depend on the process umask.
    for (const char* file : {"zek/Orvo.ini", "zek/FORMS/EXPCODES.ZPN", "zek/LOCALE/EXPCODES.LNG",
                             "zek/ddf/TDespesa.xdf", "zek/DADES/TDespesa.dat",
                             "zek/DADES/TDespesa.dat-lock", "bin/VUZOVARA"}) {
      WriteFileBytes(Path(file), "x");
      ::chmod(Path(file).c_str(), 0644);
    }
    ::chmod(Path("zek/DADES").c_str(), 01770);
    ::chmod(Path("zek/DADES/TDespesa.dat").c_str(), 0660);
    ::chmod(Path("bin/VUZOVARA").c_str(), 0755);
  }
  // A path under the scratch directory; "" for the directory itself.
  std::string Path(const std::string& under) const { return under.empty() ? top_ : top_ + "/" + under; }
  // CheckInstallation returns 0 when it could look over the tree and appends what it finds to the
  // vector; a non-zero return fails the test here but the list is still handed back.
  std::vector<UnsafePlace> Check() const {
    std::vector<UnsafePlace> found;
    EXPECT_EQ(CheckInstallation(Path("zek"), Path("bin"), found), 0);
    return found;
  }

 private:
  // dir_ is declared before top_ and so is built first, which the constructor's initializer needs
  // because top_ is taken from dir_.path().
  TempDir dir_;
  std::string top_;
};

// Joins the findings into one line each for failure messages, and gives "nothing" for an empty
// list so that the output never shows a blank.
std::string Places(const std::vector<UnsafePlace>& found) {
  std::string places;
  for (const UnsafePlace& place : found) places += place.path + ": " + place.problem + "\n";
  return places.empty() ? "nothing" : places;
}

TEST(InstallationCheck, SoundInstallationHasNothingUnsafe) {
  const std::vector<UnsafePlace> found = Installation().Check();
  EXPECT_TRUE(found.empty()) << Places(found);
}

// Each way of spoiling the installation is found at its place, and only
// there, with the command that mends it.
TEST(InstallationCheck, EachUnsafePlaceIsFoundWithItsRemedy) {
  // place is relative to the scratch directory, "" for the directory itself, and remedy only has
  // to begin the reported remedy.
  struct Case {
    const char* name;
    std::function<void(const Installation&)> spoil;
    const char* place;
    const char* remedy;
  };
  // Builds a spoiler that sets one mode; path and mode are captured by value because the returned
  // lambda outlives this call.
  const auto mode = [](const char* path, mode_t m) {
    return [=](const Installation& at) { ::chmod(at.Path(path).c_str(), m); };
  };
  // Each row changes exactly one thing from the sound layout: for instance 0770 on zek/DADES
  // differs from its 01770 only by the sticky bit.
  const Case cases[] = {
      {"record directory shared without the sticky bit", mode("zek/DADES", 0770), "zek/DADES",
       "chmod +t"},
      {"record directory writable by everybody", mode("zek/DADES", 01777), "zek/DADES",
       "chmod o-w"},
      {"record file writable by everybody", mode("zek/DADES/TDespesa.dat", 0666),
       "zek/DADES/TDespesa.dat", "chmod o-w"},
      {"FIFO as the journal",
       [](const Installation& at) {
         ::mkfifo(at.Path("zek/DADES/TDespesa.dat-journal").c_str(), 0600);
       },
       "zek/DADES/TDespesa.dat-journal", "rm "},
      {"link planted for a new file's name",
       [](const Installation& at) {
         // The link's target plays no part: the check has to report the link standing at the new
         // file's name.
         EXPECT_EQ(::symlink("/root/.profile", at.Path("zek/DADES/TDespesa.dat.new-4242").c_str()), 0);
       },
       "zek/DADES/TDespesa.dat.new-4242", "rm "},
      {"form directory, however spelt, writable by the group",
       [](const Installation& at) {
         ::rename(at.Path("zek/FORMS").c_str(), at.Path("zek/Forms").c_str());
         ::chmod(at.Path("zek/Forms").c_str(), 0775);
       },
       "zek/Forms", "chmod go-w"},
      {"Orvo.ini writable by everybody", mode("zek/Orvo.ini", 0666), "zek/Orvo.ini", "chmod go-w"},
      {"FIFO as the language file",
       [](const Installation& at) {
         ::unlink(at.Path("zek/LOCALE/EXPCODES.LNG").c_str());
         ::mkfifo(at.Path("zek/LOCALE/EXPCODES.LNG").c_str(), 0644);
       },
       "zek/LOCALE/EXPCODES.LNG", "rm "},
      {"spool writable by the group", mode("bin/VUZOVARA", 0775), "bin/VUZOVARA", "chmod go-w"},
      {"directory above the root shared without the sticky bit", mode("", 0777), "",
       "chmod go-w"},
  };
  // A fresh installation per row keeps one spoil from showing up in the next row's findings.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Installation installation;
    row.spoil(installation);
    const std::vector<UnsafePlace> found = installation.Check();
    ASSERT_EQ(found.size(), 1u) << Places(found);
    EXPECT_EQ(found[0].path, installation.Path(row.place));
    // rfind with position 0 only matches at the start, so this asks whether the remedy begins with
    // the expected command.
    EXPECT_EQ(found[0].remedy.rfind(row.remedy, 0), 0u) << found[0].remedy;
  }
}

// What another user owns they can change, whatever its mode says.
TEST(InstallationCheck, ConfigurationOwnedByAnotherUserIsFound) {
  // Only root may give a file away with chown, so other users skip the case.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Installation installation;
  // Passing -1 as the group leaves the group unchanged; only the owner becomes another user id.
  ASSERT_EQ(::chown(installation.Path("zek/ddf/TDespesa.xdf").c_str(), 4242, -1), 0);
  const std::vector<UnsafePlace> found = installation.Check();
  ASSERT_EQ(found.size(), 1u) << Places(found);
  EXPECT_EQ(found[0].path, installation.Path("zek/ddf/TDespesa.xdf"));
  EXPECT_EQ(found[0].remedy.rfind("chown ", 0), 0u) << found[0].remedy;
}

// A root that does not exist gives ENOENT and one that is a regular file gives ENOTDIR, each as
// the return value.
TEST(InstallationCheck, RootThatIsNoDirectoryIsRefused) {
  TempDir dir;
  WriteFileBytes(dir.File("file"), "");
  std::vector<UnsafePlace> found;
  EXPECT_EQ(CheckInstallation(dir.File("missing"), "", found), ENOENT);
  EXPECT_EQ(CheckInstallation(dir.File("file"), "", found), ENOTDIR);
}

}  // namespace
