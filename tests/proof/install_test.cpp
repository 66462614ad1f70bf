// `cmake --install` of this build puts the program and its compressed manual page under a
// prefix, the manual page formats without warnings, and `cpack -G DEB` makes a Debian package
// of them with its copyright and changelog, which lintian (where installed) finds no error in.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_program.h"

namespace velmorant::testing {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; returns its exit status and its standard output and error.
int Shell(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Install, PutsTheBinaryAndTheManualPageUnderThePrefix) {
  TestProgram scratch;
  const fs::path prefix = scratch.Dir() / "prefix";
  std::string out;
  ASSERT_EQ(
      Shell("cmake --install '" VELMORANT_BUILD_DIR "' --prefix '" + prefix.string() + "'", out), 0)
      << out;
  const fs::path binary = prefix / "bin" / "velmorant";
  const fs::path page = prefix / "share" / "man" / "man1" / "velmorant.1.gz";
  ASSERT_TRUE(fs::exists(binary)) << out;
  EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);
  ASSERT_TRUE(fs::exists(page)) << out;
  std::string text;
  ASSERT_EQ(Shell("gzip -dc '" + page.string() + "'", text), 0) << text;
  EXPECT_EQ(text, TestProgram::ReadText(VELMORANT_SOURCE_DIR "/doc/velmorant.1"));
  for (const char* section : {".TH VELMORANT 1", ".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION",
                              ".SH MAIN MENU", ".SH EDIT SCREEN", ".SH FILES", ".SH PRINTER",
                              ".SH TERMINAL", ".SH OPTIONS", ".SH ENVIRONMENT", ".SH EXIT STATUS"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
}

TEST(Install, TheManualPageFormatsWithoutWarnings) {
  std::string out;
  if (Shell("command -v groff", out) != 0) GTEST_SKIP() << "groff is not installed";
  ASSERT_EQ(Shell("groff -man -Tutf8 -ww -z '" VELMORANT_SOURCE_DIR "/doc/velmorant.1'", out), 0)
      << out;
  EXPECT_EQ(out, "");
}

// The package as `cpack -G DEB` makes it in the build folder (its output directed into the
// scratch directory): its fields, its files, and the binary in it, which runs and is stripped.
TEST(Package, CpackMakesADebianPackageOfTheBinaryAndTheManualPage) {
  std::string out;
  if (Shell("command -v dpkg-deb", out) != 0) GTEST_SKIP() << "dpkg-deb is not installed";
  TestProgram scratch;
  const fs::path packages = scratch.Dir() / "packages";
  ASSERT_EQ(Shell("cd '" VELMORANT_BUILD_DIR "' && '" VELMORANT_CPACK "' -G DEB -B '" +
                      packages.string() + "'",
                  out),
            0)
      << out;
  std::string arch;
  ASSERT_EQ(Shell("dpkg --print-architecture", arch), 0) << arch;
  arch.erase(arch.find_last_not_of('\n') + 1);
  const fs::path deb = packages / ("velmorant_" VELMORANT_VERSION "_" + arch + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << out;

  const auto field = [&](const std::string& name) {
    std::string value;
    EXPECT_EQ(Shell("dpkg-deb --field '" + deb.string() + "' " + name, value), 0) << value;
    return value;
  };
  EXPECT_EQ(field("Package"), "velmorant\n");
  EXPECT_EQ(field("Version"), VELMORANT_VERSION "\n");
  EXPECT_EQ(field("Architecture"), arch + "\n");
  const std::string depends = field("Depends");
  for (const char* library : {"libncursesw6", "libtinfo6"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  EXPECT_EQ(field("Recommends"), "cups-client\n");
  const std::string description = field("Description");
  EXPECT_EQ(description.substr(0, description.find('\n')),
            "manage sound memory files from a full-screen terminal");
  EXPECT_NE(description.find("\n Velmorant loads up to ten sound memory files"), std::string::npos)
      << description;
  EXPECT_NE(field("Maintainer"), "\n");

  std::string contents;
  ASSERT_EQ(Shell("dpkg-deb --contents '" + deb.string() + "'", contents), 0) << contents;
  EXPECT_NE(contents.find("./usr/bin/velmorant\n"), std::string::npos) << contents;
  for (const char* file :
       {"./usr/share/man/man1/velmorant.1.gz\n", "./usr/share/doc/velmorant/copyright\n",
        "./usr/share/doc/velmorant/changelog.Debian.gz\n"})
    EXPECT_NE(contents.find(file), std::string::npos) << file << " in\n" << contents;

  const fs::path root = scratch.Dir() / "root";
  ASSERT_EQ(Shell("dpkg-deb -x '" + deb.string() + "' '" + root.string() + "'", out), 0) << out;
  const fs::path binary = root / "usr/bin/velmorant";
  std::string version;
  EXPECT_EQ(Shell("'" + binary.string() + "' --version", version), 0) << version;
  EXPECT_EQ(version, "velmorant " VELMORANT_VERSION "\n");
  std::string page;
  ASSERT_EQ(Shell("gzip -dc '" + (root / "usr/share/man/man1/velmorant.1.gz").string() + "'", page),
            0)
      << page;
  EXPECT_EQ(page, TestProgram::ReadText(VELMORANT_SOURCE_DIR "/doc/velmorant.1"));
  std::string sections;
  if (Shell("command -v readelf", out) == 0) {
    ASSERT_EQ(Shell("readelf -S -W '" + binary.string() + "'", sections), 0) << sections;
    EXPECT_EQ(sections.find(".symtab"), std::string::npos) << "the binary is not stripped";
    EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << "the binary is not stripped";
    // Debian's hardening: a position-independent executable, the relocations read-only and
    // bound at start, fortified library calls and stack protection.
    std::string header, dynamic, symbols;
    ASSERT_EQ(Shell("readelf -h -W '" + binary.string() + "'", header), 0) << header;
    EXPECT_NE(header.find("DYN ("), std::string::npos) << "not PIE:\n" << header;
    ASSERT_EQ(Shell("readelf -d -l -W '" + binary.string() + "'", dynamic), 0) << dynamic;
    EXPECT_NE(dynamic.find("GNU_RELRO"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
    ASSERT_EQ(Shell("readelf --dyn-syms -W '" + binary.string() + "'", symbols), 0) << symbols;
    if (VELMORANT_FORTIFIED) {  // a build that optimises (fortifying needs the optimiser)
      EXPECT_NE(symbols.find("_chk@"), std::string::npos) << "no fortified call";
    }
    EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos) << "no stack protection";
  }

  // lintian, where it is installed, finds no error in the package.
  if (Shell("command -v lintian", out) == 0) {
    std::string report;
    Shell("lintian --tag-display-limit 0 '" + deb.string() + "'", report);
    EXPECT_EQ(report.find("E: "), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace velmorant::testing
