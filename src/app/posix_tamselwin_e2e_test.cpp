// End-to-end on Linux: what only a POSIX system shows (working directories
// longer than Windows allows, trace lines on standard error).
#include <unistd.h>

#include "app/end_to_end_fixture.h"
#include "platform/instance_lock.h"

namespace tamsel {
namespace {

// A working directory longer than the records' 254-character texts: the
// driver service refuses binary paths of more than 260 characters, so the run
// ends through Cancel, and every record lands in that directory itself, not
// in the directory its cut name would give.
TEST_F(EndToEnd, WorkingDirectoryLongerThanTheTextFieldsKeepsItsRecordsInPlace) {
  UseDefaultMachine();
  std::filesystem::path deep = work.dir();
  while (deep.string().size() < 300) {
    deep /= "a-rather-long-directory-name-for-a-production-line";
  }
  std::filesystem::create_directories(deep);
  const TamselwinResult result = RunTamselwin({deep.string(), machine.dir(), {}});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_NE(result.err.find("LoadQorIODriver Error !!"), std::string::npos) << result.err;
  EXPECT_EQ(ScratchDirectory::ReadFile((deep / "result.log").string()), "Fail\r\n");
  for (const std::string& name : kCarriedFiles) {
    EXPECT_FALSE(std::filesystem::exists(deep / name)) << name;
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work.dir())) {
    if (entry.is_regular_file()) {
      files.push_back(std::filesystem::relative(entry.path(), deep).string());
    }
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"history.log", "result.log"}));  // the driver's failure, the verdict
}

TEST_F(EndToEnd, TraceLevel3WritesMessageLinesToStandardError) {
  UseDefaultMachine();
  const TamselwinResult result = Run({"/dbg:3"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(std::regex_search(result.err, std::regex(R"(MSG::CTamselDlg::InitDevProcess:\d+: Scan584Dev)")))
      << result.err;
  EXPECT_NE(result.err.find("MSG::CTamselDlg::OnInitDialog:"), std::string::npos);
}

// A driver that cannot load is traced as an error line on standard error.
TEST_F(EndToEnd, DriverThatCannotLoadIsTracedOnStandardError) {
  machine.Write("machine.json", "{\"controllers\": [ {\"location\": ");
  const TamselwinResult result = Run({"/DBG:1"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(
      std::regex_search(result.err, std::regex(R"(ERR::CTamselDlg::OnInitDialog:\d+: LoadQorIODriver)")))
      << result.err;
}

// A start refused because another instance holds the machine is an error trace.
TEST_F(EndToEnd, ASecondInstanceIsTracedAsAnErrorOnStandardError) {
  UseDefaultMachine();
  const InstanceLockAttempt held = TryLockInstance(MachineDirectoryLockName(machine.dir()));
  ASSERT_TRUE(held.lock) << held.error;
  const TamselwinResult result = Run({"/CMD", "/dbg:1"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("ERR::CTamselDlg::OnInitDialog:"), std::string::npos) << result.err;
}

// Without root the real bus's driver does not load, and the operator is told why.
TEST_F(EndToEnd, RealBusWithoutRootSaysTheDriverNeedsRoot) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root";
  }
  const TamselwinResult result = RunTamselwin({work.dir(), "", {}});
  ASSERT_FALSE(result.hung);
  if (result.err.find("LoadQorIODriver Error !!") == std::string::npos) {
    GTEST_SKIP() << "the driver loaded here";
  }
  EXPECT_NE(result.err.find("(the driver needs root)"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tamsel
