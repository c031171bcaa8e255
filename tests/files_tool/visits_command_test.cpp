// tarvex-files visits: the callers' last visits shown, one forgotten, the mistakes refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "catalogue/last_visits.h"
#include "files_tool/tool_main.h"
#include "harness/scenario.h"

namespace tarvex {
namespace {

TEST(VisitsCommandTest, ShowsAndForgetsLastVisitsWithTheToolsExitCodes) {
  Scenario scenario;
  scenario.WriteCatalogue({});
  scenario.WriteFile(kVisitsName,
                     "12/20/26 JOHN%20CALLER\n12/21/26 Evil%1B%5D0;x%07\ngarbage\n12/22/26 %8Eke\n");
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string out;
    std::string errors;  // the start of what goes to standard error
  };
  const Case cases[] = {
      {{"visits"}, 0,
       "12/20/26  JOHN CALLER\n12/21/26  Evil\xe2\x86\x90]0;x\xe2\x80\xa2\n12/22/26  \xc3\x84ke\n", ""},
      {{"visits", "--forget", "john caller"}, 0, "forgotten: john caller\n", ""},
      {{"visits", "--forget", "john caller"}, 1, "", "tarvex-files: no last visit of john caller"},
      {{"visits"}, 0, "12/21/26  Evil\xe2\x86\x90]0;x\xe2\x80\xa2\n12/22/26  \xc3\x84ke\n", ""},
      {{"visits", "extra"}, 2, "", "tarvex-files: visits takes no arguments"},
      {{"visits", "--forget"}, 2, "", "tarvex-files: visits --forget takes one name"},
      {{"visits", "--all"}, 2, "", "tarvex-files: visits: unknown option --all"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, errors;
    EXPECT_EQ(FilesToolMain(c.arguments, out, errors), c.code) << c.arguments.back();
    EXPECT_EQ(out.str(), c.out) << c.arguments.back();
    EXPECT_EQ(errors.str().substr(0, c.errors.size()), c.errors) << c.arguments.back();
  }
  // The bad line went with the rewrite; control bytes are shown as their code-page-437 glyphs.
  EXPECT_EQ(scenario.ReadFile(kVisitsName), "12/21/26 Evil%1B]0;x%07\n12/22/26 %8Eke\n");
}

}  // namespace
}  // namespace tarvex
