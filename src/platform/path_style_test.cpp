/*
 * Checks the two path styles case by case: which paths each treats as absolute, how JoinPath puts
 * exactly one separator between a directory and a name, and how ResolvePath keeps an absolute name
 * but joins a relative one under a start directory.
 */
#include "platform/path_style.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

TEST(PathStyle, AbsolutePathsAreRecognisedByEachStylesRules) {
  const struct {
    const char* path;
    bool posix;
    bool windows;
  } cases[] = {
      {"/var/log/copy.csv", true, true},  // rooted on the current drive under Windows
      {"C:\\logs\\copy.csv", false, true},
      {"c:/logs/copy.csv", false, true},
      {"\\\\server\\share\\copy.csv", false, true},
      {"\\\\.\\QorIO", false, true},
      {"C:copy.csv", false, false},  // relative to drive C's own directory
      {"SampleLog.csv", false, false},
      {"logs\\copy.csv", false, false},
      {"1:\\x", false, false},
      {"", false, false},
  };
  // Every path is checked under both styles, so a drive letter or a leading double backslash shows
  // the difference between them.
  for (const auto& c : cases) {
    EXPECT_EQ(kPosixPathStyle.isAbsolute(c.path), c.posix) << c.path;
    EXPECT_EQ(kWindowsPathStyle.isAbsolute(c.path), c.windows) << c.path;
  }
}

TEST(PathStyle, JoinUsesTheStylesSeparatorOnce) {
  const struct {
    const PathStyle& style;
    const char* directory;
    const char* joined;
  } cases[] = {
      {kPosixPathStyle, "/work", "/work/584upd.ini"},
      {kPosixPathStyle, "/", "/584upd.ini"},
      {kPosixPathStyle, "", "584upd.ini"},
      {kWindowsPathStyle, "C:\\Line", "C:\\Line\\584upd.ini"},
      {kWindowsPathStyle, "C:\\", "C:\\584upd.ini"},
      {kWindowsPathStyle, "C:/Line/", "C:/Line/584upd.ini"},
      {kWindowsPathStyle, "", "584upd.ini"},
  };
  for (const auto& c : cases) {
    // A directory that already ends in a separator gets none added, and an empty directory leaves
    // the name alone, so "C:/Line/" gives "C:/Line/584upd.ini" and "" gives "584upd.ini".
    EXPECT_EQ(JoinPath(c.style, c.directory, "584upd.ini"), c.joined) << c.directory;
  }
}

TEST(PathStyle, ResolveKeepsAbsolutePathsAndJoinsOthersUnderTheDirectory) {
  const std::string start = JoinPath("start", "dir");
  EXPECT_EQ(ResolvePath(start, "SampleLog.csv"), JoinPath(start, "SampleLog.csv"));
  // The absolute path is built on the native style's own root, "C:\\" where the separator is a
  // backslash and "/" otherwise, so the test holds on either platform.
  const std::string absolute = JoinPath(NativePathStyle().separator == '\\' ? "C:\\" : "/", "copy.csv");
  EXPECT_EQ(ResolvePath(start, absolute), absolute);
}

}  // namespace
}  // namespace tamsel
